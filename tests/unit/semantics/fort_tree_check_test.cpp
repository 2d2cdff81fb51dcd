// The checked tree with the type checker: the interfaces a module provides
// and needs, the errors of uses and definitions that do not fit each other
// within one module, and the storage interval trees of its units.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fort_tree_test_support.h"
#include "language/semantic_errors.h"
#include "options/binding_opt.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_internal.h"
#include "semantics/fort_tree_type_check.h"
#include "util/interval_tree.h"

namespace korvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::SourceModule;

// Flat copy of one recorded argument. The defaulted equality is what lets ExpectInterface compare
// whole argument vectors in one step, so a field added here takes part in the comparison at once.
struct Arg {
  std::string name;
  int usage;
  int type;
  bool operator==(const Arg&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Arg; without it the mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Arg& arg) {
  return out << "(" << arg.name << " " << arg.usage << " " << arg.type << ")";
}

// The expected side of a comparison with a ProcInterface. The tests fill it by position, so the
// order of the fields matters.
struct Interface {
  std::string name;
  std::string scope;
  int kind;
  int result;
  // Compared with maxArgs; -1 stands for a procedure whose name is passed on but which is not
  // called, as with G in the small module.
  int count;
  std::vector<Arg> args;
};

// Returns nothing because the ASSERT macros leave the function with a plain return. They end this
// helper and not the calling test, which goes on to its next expectation.
void ExpectInterface(const NeedProvSet* set, const Interface& expected) {
  ASSERT_NE(set, nullptr);
  const ProcInterface* proc = set->GetEntry(expected.name);
  ASSERT_NE(proc, nullptr) << expected.name;
  EXPECT_EQ(proc->enclosingScopeName, expected.scope) << expected.name;
  EXPECT_EQ(proc->procType, expected.kind) << expected.name;
  EXPECT_EQ(proc->returnType, expected.result) << expected.name;
  EXPECT_EQ(proc->maxArgs, expected.count) << expected.name;
  // Copies the recorded arguments into the comparable form in their order, so a swap of two
  // arguments counts as a difference.
  std::vector<Arg> args;
  for (const ProcInterfaceArg& arg : proc->args) args.push_back({arg.name(), arg.usage, arg.type});
  EXPECT_EQ(args, expected.args) << expected.name;
}

std::vector<std::string> Names(const NeedProvSet* set) {
  std::vector<std::string> names;
  // A missing set gives an empty list, so a test that expects names fails on the comparison
  // instead of dereferencing null.
  if (set == nullptr) return names;
  for (NeedProvSetIterator it(*set); it.Current() != nullptr; ++it) {
    names.push_back(it.Current()->name());
  }
  return names;
}

// The semantic codes of the statements, in walk order.
std::vector<int> StatementCodes(FortTree& tree) {
  std::vector<int> codes;
  ft_WalkPreorder(tree.root, [&](AST_INDEX node) {
    // Expression nodes can carry a semantic code too, so they are skipped here; otherwise one
    // error could be counted twice. Zero means that the statement has no error.
    if (is_statement(node) && ft_GetSemanticErrorCode(tree, node) != 0) {
      codes.push_back(ft_GetSemanticErrorCode(tree, node));
    }
    return true;
  });
  return codes;
}

// Puts the harder cases into one module: an alternate return, an ENTRY, an external name that is
// passed but not called, implicitly typed names, and a function used before its definition.
constexpr const char* kSmallModule =
    "      SUBROUTINE S(A, N, *)\n"
    "      REAL A(N)\n"
    "      EXTERNAL G\n"
    "      CALL T(A, N, G, 1.5D0, *10)\n"
    "      Y = H(N) + F(A(1))\n"
    "   10 CONTINUE\n"
    "      RETURN\n"
    "      ENTRY E(N)\n"
    "      END\n"
    "      REAL FUNCTION F(X)\n"
    "      F = X * 2\n"
    "      END\n";

TEST(FortTreeInterfaces, SmallModule) {
  SourceModule module(kSmallModule, ft_TypeCheckerFactory());
  FortTree& tree = module.tree();
  // The sets are null for an erroneous module, so the test stops here and shows the listing as the
  // reason.
  ASSERT_EQ(ft_Check(tree), ft_CORRECT) << ::testing::PrintToString(module.Listing());
  const NeedProvSet* provs = ft_GetProvs(tree);
  const NeedProvSet* needs = ft_GetNeeds(tree);
  // An entry point is listed after the unit that contains it and before the next unit.
  EXPECT_THAT(Names(provs), ElementsAre("s", "e", "f"));
  // T comes before G although EXTERNAL G stands first: the call records its callee, then the names
  // it passes. F stays among the needs even though the module defines it.
  EXPECT_THAT(Names(needs), ElementsAre("t", "g", "h", "f"));
  // The result type is taken from the set itself, so this call compares the other fields. The
  // dummy * counts as the third argument, with an empty name and the label usage.
  ExpectInterface(provs, {"s",
                          "s",
                          PI_SUBROUTINE,
                          provs->GetEntry("s")->returnType,
                          3,
                          {{"a", PI_VARIABLE, 2}, {"n", PI_VARIABLE, 1}, {"", PI_LABEL, 7}}});
  // The entry point has its own name and argument list, but its scope is the subroutine S around
  // it.
  ExpectInterface(
      provs,
      {"e", "s", PI_SUBROUTINE, provs->GetEntry("e")->returnType, 1, {{"n", PI_VARIABLE, 1}}});
  ExpectInterface(provs, {"f", "f", PI_FUNCTION, 2, 1, {{"x", PI_VARIABLE, 2}}});
  // All five actual arguments count: A, N, G, 1.5D0 and *10. Variables and procedures keep their
  // names, while the constant and the label have none.
  ExpectInterface(needs, {"t",
                          "s",
                          PI_SUBROUTINE,
                          kNoResultType,
                          5,
                          {{"a", PI_VARIABLE, 2},
                           {"n", PI_VARIABLE, 1},
                           {"g", PI_PROCEDURE, 0},
                           {"", PI_EXPRESSION, 3},
                           {"", PI_LABEL, 7}}});
  // G is passed but not called, so nothing tells whether it is a function or a subroutine, nor how
  // many arguments it takes.
  ExpectInterface(needs, {"g", "s", PI_UNKNOWN_ROUTINE, 0, -1, {}});
  ExpectInterface(needs, {"h", "s", PI_FUNCTION, 2, 1, {{"n", PI_VARIABLE, 1}}});
  // The array element A(1) is recorded as a nameless expression of the element type, unlike the
  // whole array A in the call of T.
  ExpectInterface(needs, {"f", "s", PI_FUNCTION, 2, 1, {{"", PI_EXPRESSION, 2}}});
}

TEST(FortTreeInterfaces, UsesAndDefinitionsThatDoNotFit) {
  struct Case {
    const char* what;
    const char* source;
    // Codes expected on the statements in walk order; an empty list means that the module must
    // check correct.
    std::vector<int> codes;
  };
  // The conflict is reported at whichever of the two comes later in the source, so exchanging use
  // and definition changes the code. In S(I) the dummy is an integer by implicit typing, which is
  // why 1.0 does not fit.
  const Case cases[] = {
      {"two calls with different counts",
       "      SUBROUTINE A\n      CALL S(1, 2)\n      CALL S(1, 2, 3)\n      END\n",
       {SEM_USE_CONFLICTS_WITH_USE}},
      {"a real where the definition has an integer",
       "      SUBROUTINE S(I)\n      END\n      SUBROUTINE A\n      CALL S(1.0)\n      END\n",
       {SEM_USE_CONFLICTS_WITH_DEFINITION}},
      {"the definition after the use",
       "      SUBROUTINE A\n      CALL S(1.0)\n      END\n      SUBROUTINE S(I)\n      END\n",
       {SEM_DEFINITION_CONFLICTS_WITH_USE}},
      {"a function called as a subroutine",
       "      REAL FUNCTION S(X)\n      S = X\n      END\n      SUBROUTINE A\n      CALL S(1.0)\n"
       "      END\n",
       {SEM_USE_CONFLICTS_WITH_DEFINITION}},
      {"the same subroutine twice",
       "      SUBROUTINE S(X)\n      END\n      SUBROUTINE S(X)\n      END\n",
       {SEM_DUPLICATE_DECLARATION}},
      {"calls that agree", "      SUBROUTINE A\n      CALL S(1)\n      CALL S(2)\n      END\n", {}},
  };
  for (const Case& c : cases) {
    SourceModule module(c.source, ft_TypeCheckerFactory());
    FortTree& tree = module.tree();
    EXPECT_EQ(ft_Check(tree), c.codes.empty() ? ft_CORRECT : ft_ERRONEOUS) << c.what;
    EXPECT_EQ(StatementCodes(tree), c.codes) << c.what;
    // A module with errors offers no needs at all, not even those that agree.
    if (!c.codes.empty()) EXPECT_EQ(ft_GetNeeds(tree), nullptr) << c.what;
  }
}

// The first call sets the pattern and stays unmarked; the listing shows the second call, followed
// by its message line.
TEST(FortTreeInterfaces, ConflictIsListedOnTheSecondCall) {
  SourceModule module("      SUBROUTINE A\n      CALL S(1, 2)\n      CALL S(1, 2, 3)\n      END\n",
                      ft_TypeCheckerFactory());
  EXPECT_EQ(ft_Check(module.tree()), ft_ERRONEOUS);
  EXPECT_THAT(module.Listing(),
              ElementsAre("      CALL S(1, 2, 3)",
                          ">>> Use of procedure conflicts with a prior use in module"));
}

// Passing a name alone would record -1 arguments. Here CALL P(1) came earlier, and its count of 1
// must survive the later CALL Q(P).
TEST(FortTreeInterfaces, PassingANameKeepsTheArgumentsOfACall) {
  SourceModule module(
      "      SUBROUTINE A\n      EXTERNAL P\n      CALL P(1)\n      CALL Q(P)\n      END\n",
      ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT);
  EXPECT_EQ(ft_GetNeeds(module.tree())->GetEntry("p")->maxArgs, 1);
}

// Inside F the name F is the result variable, so the argument is a real variable and no need for a
// procedure F arises.
TEST(FortTreeInterfaces, FunctionPassingItsOwnNamePassesItsResult) {
  SourceModule module("      REAL FUNCTION F(X)\n      F = X\n      CALL S(F)\n      END\n",
                      ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT) << ::testing::PrintToString(module.Listing());
  EXPECT_THAT(Names(ft_GetNeeds(module.tree())), ElementsAre("s"));
  ExpectInterface(ft_GetNeeds(module.tree()),
                  {"s", "f", PI_SUBROUTINE, kNoResultType, 1, {{"f", PI_VARIABLE, 2}}});
}

// Runs the checker with the procedure T excluded. The option lives in a global object, so it is
// created before each test and dropped afterwards.
class ExcludedProcs : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_EXCLUDE_PROCS", "t");
    ::testing::internal::CaptureStderr();  // building a set echoes its words
    // The set is built from the binding, so the binding has to be added first.
    GlobalBindingOpt->BindingOptBuildSet("AD_EXCLUDE_PROCS");
    ::testing::internal::GetCapturedStderr();
  }
  // Without the reset, tests that run later in the same process would still see T as excluded.
  void TearDown() override { GlobalBindingOpt.reset(); }
};

// G appears nowhere but in the excluded call, so it must be absent from the needs; the call of U
// shows that other calls are still recorded.
TEST_F(ExcludedProcs, CallRecordsNothingNotEvenPassedNames) {
  SourceModule module(
      "      SUBROUTINE A\n      EXTERNAL G\n      CALL T(G, 1)\n      CALL U(2)\n      END\n",
      ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT);
  EXPECT_THAT(Names(ft_GetNeeds(module.tree())), ElementsAre("u"));
}

TEST(FortTreeInterfaces, ReadTreeIsCheckedAgainOnFirstUse) {
  SourceModule module(kSmallModule, ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT);
  testing_support::TempStream stream;
  ASSERT_EQ(ft_Write(module.tree(), stream.file()), 0);
  stream.Rewind();
  // The copy needs a type checker of its own, since a check without one leaves the needs empty.
  auto copy = ft_Create(ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Read(*copy, stream.file()), 0);
  EXPECT_EQ(ft_GetState(*copy), ft_CORRECT);
  // Has to come before ft_GetNeeds, which runs the check and fills the set.
  EXPECT_EQ(copy->needs, nullptr);
  EXPECT_THAT(Names(ft_GetNeeds(*copy)), ElementsAre("t", "g", "h", "f"));
  // The repeated check also builds the symbol tables of the units again.
  EXPECT_NE(ft_SymGetTable(*copy, "s"), nullptr);
  ft_Close(std::move(copy));
}

// The intervals of a tree, as "name:lo-hi" in walk order.
std::vector<std::string> Intervals(SymDescriptor& sd, const std::string& owner) {
  const fst_index_t row = fst_QueryIndex(sd, owner);
  EXPECT_GE(row, 0) << owner;
  // A name that is not in the table is reported above and then treated like one without a tree, so
  // no lookup is made with a negative row.
  const IntervalTree* tree = row >= 0 ? fst_GetIntervalTree(sd, row) : nullptr;
  std::vector<std::string> found;
  if (tree == nullptr) return found;
  // The range is far wider than the storage in these tests, so it catches every interval, also
  // those that begin below zero.
  for (const Interval& in : tree->Overlaps(-1000000, 1000000)) {
    // The tag of an interval is the symbol table row of the variable it belongs to.
    found.push_back(fst_GetName(sd, static_cast<fst_index_t>(in.tag)) + ":" +
                    std::to_string(in.lo) + "-" + std::to_string(in.hi));
  }
  return found;
}

TEST(FortTreeIntervals, OnePerCommonBlockAndEquivalenceLeader) {
  SourceModule module(
      "      SUBROUTINE S\n"
      "      REAL A, B(10), C\n"
      "      INTEGER I(2)\n"
      "      DOUBLE PRECISION D\n"
      "      COMMON /BLK/ A, B\n"
      "      EQUIVALENCE (C, I(2))\n"
      "      D = 1\n"
      "      END\n",
      ft_TypeCheckerFactory());
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT) << ::testing::PrintToString(module.Listing());
  SymDescriptor* sd = ft_SymGetTable(module.tree(), "s");
  ASSERT_NE(sd, nullptr);
  // The row of the common block is found by its object class, so the test does not depend on how
  // the table spells the block's name.
  fst_index_t block = -1;
  for (fst_index_t row = 0; row < sd->Table.RowCount(); ++row) {
    const auto oc = fst_GetFieldByIndex(*sd, row, SYMTAB_OBJECT_CLASS);
    if ((oc & OC_IS_COMMON_NAME) != 0) block = row;
  }
  ASSERT_GE(block, 0);
  // Offsets are bytes with both ends included: A takes 4 bytes, 0 to 3, and the ten reals of B
  // take 40 more, 4 to 43.
  EXPECT_THAT(Intervals(*sd, fst_GetName(*sd, block)), ElementsAre("a:0-3", "b:4-43"));
  // A variable outside any common block or equivalence has a tree with just itself, here the 8
  // bytes of a double precision value.
  EXPECT_THAT(Intervals(*sd, "d"), ElementsAre("d:0-7"));
  // C leads its class; I(2) lies on C, so I begins four bytes before it.
  EXPECT_THAT(Intervals(*sd, "c"), ElementsAre("i:-4-3", "c:0-3"));
  // A is a member of the block, so its interval is kept under the block and its own row has no
  // tree.
  EXPECT_EQ(fst_GetIntervalTree(*sd, fst_QueryIndex(*sd, "a")), nullptr);
}

}  // namespace
}  // namespace korvex
