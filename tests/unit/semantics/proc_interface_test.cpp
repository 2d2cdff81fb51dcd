// Procedure interfaces: the type-match table, the comparisons of a use with
// a definition, copies and the persisted rows of an interface set.
#include "semantics/proc_interface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fort_tree_test_support.h"

namespace korvex {
namespace {

using testing_support::TempStream;

struct ArgSpec {
  ProcInterfaceArgUsage usage;
  int type;
};

// The default count of -2 means "as many as listed". A caller can pass -1 for an unknown number of
// arguments, or a number larger than the list to leave room unfilled. The arguments are all named
// "a", so a comparison can differ by usage, type and count but not by name.
ProcInterface Make(int return_type, std::vector<ArgSpec> args, int count = -2) {
  ProcInterface proc("caller", "p", PI_SUBROUTINE, return_type);
  proc.AllocateAllArgs(count == -2 ? static_cast<int>(args.size()) : count);
  for (const ArgSpec& arg : args) proc.InitNextArg(arg.usage, arg.type, "a");
  return proc;
}

TEST(TypeMatchTable, RepresentativePairs) {
  struct Case {
    int first, second, expected;
  };
  // An expected value of 0 is a match, 1 the milder mismatch and 2 an error. Equal codes are no
  // guarantee of a match: 9, 12, 13 and 14 fail against themselves, while 14 against 0 passes. The
  // order of the operands counts too, as 0 against 9 gives 0 but 9 against 0 gives 2.
  const Case cases[] = {
      {0, 9, 0},   {9, 0, 2},  // not symmetric: ERROR against UNKNOWN
      {1, 1, 0},   {1, 2, 1},   {2, 1, 1},   {2, 3, 1},  {1, 8, 1},  {8, 1, 1},
      {2, 8, 2},   {8, 2, 2},   {7, 7, 0},   {7, 1, 1},  {1, 7, 1},  {2, 7, 2},
      {10, 2, 1},  {2, 10, 1},  {10, 10, 0}, {6, 1, 1},  {9, 9, 2},  {11, 11, 0},
      {12, 12, 2}, {13, 13, 2}, {14, 14, 2}, {14, 0, 0}, {1, 11, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeMatch(c.first, c.second), c.expected) << c.first << " against " << c.second;
  }
}

TEST(TypeMatchTable, CodesOutsideTheTableNeverMatch) {
  // The table covers codes 0 to 14, so 15 is the first code past its end. Code 0 matches even 9,
  // yet 0 against 99 is still an error: the range check must come before any lenience for an
  // unknown type.
  EXPECT_EQ(TypeMatch(15, 1), TYPE_MATCH_ERROR);
  EXPECT_EQ(TypeMatch(1, -1), TYPE_MATCH_ERROR);
  EXPECT_EQ(TypeMatch(0, 99), TYPE_MATCH_ERROR);
}

TEST(ProcInterfaceComparison, ReturnTypesAndCounts) {
  struct Case {
    const char* what;
    ProcInterface a, b;
    int expected;
  };
  // The result is the worst finding. In "one error among warnings" the pairs 1 against 2 and 2
  // against 8 give 1 and 2, so the whole gives 2. Result types are judged more strictly than
  // arguments: 1 against 2 is 2 as a result but 1 as an argument. Usage counts apart from type, so
  // a procedure against a variable fails even when both have type 2.
  const Case cases[] = {
      {"both unknown results", Make(0, {}), Make(2, {}), 0},
      {"different results", Make(1, {}), Make(2, {}), 2},
      {"subroutine against function", Make(11, {}), Make(2, {}), 2},
      {"unknown count", Make(0, {}, -1), Make(0, {{PI_VARIABLE, 1}}), 0},
      {"different counts", Make(0, {{PI_VARIABLE, 1}}),
       Make(0, {{PI_VARIABLE, 1}, {PI_VARIABLE, 1}}), 2},
      {"integer against real", Make(0, {{PI_VARIABLE, 1}}), Make(0, {{PI_VARIABLE, 2}}), 1},
      {"one error among warnings", Make(0, {{PI_VARIABLE, 1}, {PI_VARIABLE, 2}}),
       Make(0, {{PI_VARIABLE, 2}, {PI_VARIABLE, 8}}), 2},
      {"label against label", Make(0, {{PI_LABEL, 7}}), Make(0, {{PI_LABEL, 7}}), 0},
      {"procedure against variable", Make(0, {{PI_PROCEDURE, 2}}), Make(0, {{PI_VARIABLE, 2}}), 2},
      {"untyped procedures", Make(0, {{PI_PROCEDURE, 0}}), Make(0, {{PI_PROCEDURE, 3}}), 0},
      {"typed procedures differ", Make(0, {{PI_PROCEDURE, 1}}), Make(0, {{PI_PROCEDURE, 2}}), 1},
      {"expression against variable", Make(0, {{PI_EXPRESSION, 3}}), Make(0, {{PI_VARIABLE, 3}}),
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(Consistent(c.a, c.b), c.expected) << c.what;
}

TEST(ProcInterfaceComparison, PartsOfTheComparison) {
  // A count of -1 means the arguments are unknown. There is then nothing to compare pair by pair,
  // and the count itself agrees with any other, here with 2. Argument positions start at 0, so
  // ArgPairConsistent with 1 looks at the untyped procedure.
  const ProcInterface unknown = Make(0, {}, -1);
  const ProcInterface two = Make(0, {{PI_VARIABLE, 1}, {PI_PROCEDURE, 0}});
  EXPECT_EQ(NumberArgsToTestForConsistency(unknown, unknown), 0);
  EXPECT_EQ(NumberArgsToTestForConsistency(two, two), 2);
  EXPECT_EQ(ArgCountConsistent(unknown, two), 0);
  EXPECT_EQ(ArgPairConsistent(two, two, 1), 0);
}

TEST(ProcInterface, CopyKeepsEveryFieldAndArgument) {
  ProcInterface proc("outer", "f", PI_FUNCTION, 3);
  proc.AllocateAllArgs(2);
  proc.InitNextArg(PI_VARIABLE, 2, "x");
  proc.InitNextArg(PI_LABEL, 7, "");
  const ProcInterface copy(proc);
  EXPECT_EQ(copy.name(), "f");
  EXPECT_EQ(copy.enclosingScopeName, "outer");
  EXPECT_EQ(copy.procType, PI_FUNCTION);
  EXPECT_EQ(copy.returnType, 3);
  ASSERT_EQ(copy.maxArgs, 2);
  EXPECT_EQ(copy.Arg(0)->name(), "x");
  EXPECT_EQ(copy.Arg(1)->usage, PI_LABEL);
  // Asking for an argument past the last one gives null and does not stop the program, unlike
  // adding one too many.
  EXPECT_EQ(copy.Arg(2), nullptr);
}

TEST(ProcInterfaceDeathTest, MoreArgumentsThanAllocated) {
  ProcInterface proc("u", "s", PI_SUBROUTINE, 11);
  proc.AllocateAllArgs(1);
  proc.InitNextArg(PI_VARIABLE, 1, "a");
  // The failing call runs in a child process, so the program's exit with code 1 does not end the
  // test, and the proc of the parent keeps its single argument.
  EXPECT_EXIT(proc.InitNextArg(PI_VARIABLE, 1, "b"), ::testing::ExitedWithCode(1),
              "Assertion failed");
  // Here there is room for one argument, so it is the null name that trips the assertion and not
  // the capacity.
  EXPECT_EXIT(Make(0, {}, 1).InitNextArg(PI_VARIABLE, 1, nullptr), ::testing::ExitedWithCode(1),
              "Assertion failed");
}

TEST(ProcInterface, DumpListsScopeKindAndArguments) {
  ProcInterface proc("main", "s", PI_SUBROUTINE, 11);
  proc.AllocateAllArgs(1);
  proc.InitNextArg(PI_VARIABLE, 2, "x");
  ::testing::internal::CaptureStderr();
  // Dump writes to the error stream, so the capture has to be open before this call. The text is
  // compared exactly, including the numeric values of the kind and usage codes.
  proc.Dump();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ProcInterface(name = s)\n"
            "ProcInterface: scope(main) procType(1) returnType(11)\n"
            "ProcInterfaceArg(x): type(2) usage(1)\n");
}

// The sample covers three argument usages, an argument with an empty name, and an interface that
// has no arguments allocated. "sub" goes in before "f", so a table that sorted its entries by name
// would be told apart from one that keeps insertion order.
NeedProvSet SampleSet() {
  NeedProvSet set;
  set.module_name = "mod.f";
  auto sub = std::make_unique<ProcInterface>("main", "sub", PI_SUBROUTINE, 11);
  sub->AllocateAllArgs(3);
  sub->InitNextArg(PI_VARIABLE, 2, "x");
  sub->InitNextArg(PI_LABEL, 7, "");
  sub->InitNextArg(PI_PROCEDURE, 0, "g");
  // The set takes ownership, so sub must not be used after the move.
  set.AddInterface(std::move(sub));
  set.AddInterface(std::make_unique<ProcInterface>("main", "f", PI_UNKNOWN_ROUTINE, 0));
  return set;
}

// Entries are paired by index, so a different order fails as well. The module name is left out,
// because it does not survive a write and a read. The assertion on maxArgs protects the loop below
// it: Arg gives null past the end, and a shorter second interface would be dereferenced there.
void ExpectSameSet(const NeedProvSet& a, const NeedProvSet& b) {
  ASSERT_EQ(a.NumberOfEntries(), b.NumberOfEntries());
  for (int i = 0; i < a.NumberOfEntries(); ++i) {
    const auto* x = static_cast<const ProcInterface*>(a.GetEntryByIndex(i));
    const auto* y = static_cast<const ProcInterface*>(b.GetEntryByIndex(i));
    EXPECT_EQ(x->name(), y->name());
    EXPECT_EQ(x->enclosingScopeName, y->enclosingScopeName);
    EXPECT_EQ(x->procType, y->procType);
    EXPECT_EQ(x->returnType, y->returnType);
    ASSERT_EQ(x->maxArgs, y->maxArgs);
    for (int k = 0; k < x->maxArgs; ++k) {
      EXPECT_EQ(x->Arg(k)->name(), y->Arg(k)->name());
      EXPECT_EQ(x->Arg(k)->usage, y->Arg(k)->usage);
      EXPECT_EQ(x->Arg(k)->type, y->Arg(k)->type);
    }
  }
}

TEST(NeedProvSet, CopyIsDeep) {
  NeedProvSet set = SampleSet();
  NeedProvSet copy(set);
  EXPECT_EQ(copy.module_name, "mod.f");
  ExpectSameSet(set, copy);
  // The original is changed after the copy was made. If the two sets shared their entries, the
  // copy would read 2 here instead of 11.
  set.GetEntry("sub")->returnType = 2;
  EXPECT_EQ(copy.GetEntry("sub")->returnType, 11);
}

TEST(NeedProvSet, WrittenAndReadBackInTableOrder) {
  const NeedProvSet set = SampleSet();
  TempStream stream;
  ASSERT_EQ(set.Write(stream.file()), 0);
  // Writing leaves the position at the end of the stream. Without the rewind the read would find
  // no data.
  stream.Rewind();
  NeedProvSet read;
  ASSERT_EQ(read.Read(stream.file()), 0);
  ExpectSameSet(set, read);
  EXPECT_EQ(read.module_name, "");  // not persisted
  NeedProvSetIterator it(read);
  EXPECT_EQ(it.Current()->name(), "sub");
  ++it;
  EXPECT_EQ(it.Current()->name(), "f");
  ++it;
  EXPECT_EQ(it.Current(), nullptr);
}

TEST(NeedProvSet, DamagedRowFailsTheRead) {
  TempStream stream;
  // The stream holds an entry count of 1 and then the fields of one row, well formed up to the
  // kind. The read therefore fails on the value 42 and not on a short stream.
  stream.file().Write(1u);
  stream.file().WriteString("p");
  stream.file().WriteString("scope");
  stream.file().Write(1);   // maxArgs
  stream.file().Write(0);   // returnType
  stream.file().Write(42);  // no such kind
  stream.Rewind();
  NeedProvSet read;
  EXPECT_NE(read.Read(stream.file()), 0);
  // The row that failed must not be left in the set half filled.
  EXPECT_EQ(read.NumberOfEntries(), 0);
}

TEST(NeedProvSet, NewEntryIsAnEmptyInterface) {
  const NeedProvSet set;
  // The set is const, so NewEntry cannot add to it; the caller owns the entry it returns. The -1
  // in maxArgs keeps "arguments unknown" apart from 0, a known empty list.
  const auto entry = set.NewEntry();
  const auto* proc = static_cast<const ProcInterface*>(entry.get());
  EXPECT_EQ(proc->procType, PI_ILLEGAL);
  EXPECT_EQ(proc->returnType, 0);
  EXPECT_EQ(proc->maxArgs, -1);
}

}  // namespace
}  // namespace korvex
