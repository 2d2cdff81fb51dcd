// Storage references, their numbering, and the persisted forms of procedure
// and common-block summaries: a written table reads back with the same
// order, content and indices; damaged files fail to read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program/common_summary.h"
#include "program/local_global_ref.h"
#include "program/proc_summary.h"
#include "semantics/symbol_table.h"
#include "summary_file_support.h"

namespace korvex {
namespace {

using summary_testing::RoundTrip;

// Checks storage references and their numbering in memory first, then what survives a trip through
// a file. RoundTrip writes one table and reads it into a second, empty one, and the tests compare
// the two item by item. ReadText goes the other way and feeds hand-written or shortened text to a
// Read method, where 0 means success and -1 damaged input. SampleFunction supplies a summary with
// most of its parts filled in, and ExpectSameSummary compares two summaries in depth.
TEST(LocalGlobalRefTest, PrintNameAndIdentity) {
  LocalGlobalRef ref(LGrefIsGlobal, "/blk/", -8, 16);
  EXPECT_EQ(ref.PrintName(), "/blk/.-8.16");
  EXPECT_EQ(ref.GetIndex(), -1);
  ref.SetIndex(7);
  auto clone = ref.Clone();
  EXPECT_EQ(clone->PrintName(), ref.PrintName());
  EXPECT_EQ(clone->Type(), LGrefIsGlobal);
  EXPECT_EQ(clone->GetIndex(), -1);
  EXPECT_STREQ(LGrefTypeToString(LGrefIsLocalStatic), "LocalStatic");
  EXPECT_STREQ(LGrefTypeToString(LGrefIsOther), "Other");
  EXPECT_STREQ(LGrefTypeToString(9), "Unknown");
}

// The rows pin down which flag wins when several are set: formal comes before global, and global
// before static. A function counts as an entry only together with the current-procedure or entry
// flag.
TEST(LocalGlobalRefTest, KindOfASymbol) {
  struct Case {
    int objectClass;
    int storageClass;
    LGrefType expected;
  };
  const Case cases[] = {
      {OC_IS_DATA | OC_IS_FORMAL_PAR, SC_LOCAL, LGrefIsFormal},
      {OC_IS_DATA | OC_IS_ENTRY_FORMAL, SC_GLOBAL, LGrefIsFormal},
      {OC_IS_DATA, SC_GLOBAL, LGrefIsGlobal},
      {OC_IS_DATA, SC_GLOBAL | SC_STATIC, LGrefIsGlobal},  // blank common is static too
      {OC_IS_DATA, SC_STATIC, LGrefIsLocalStatic},
      {OC_IS_EXECUTABLE | OC_IS_DATA, SC_FUNCTION | SC_CURRENT_PROC | SC_LOCAL, LGrefIsFuncEntry},
      {OC_IS_EXECUTABLE | OC_IS_DATA, SC_FUNCTION | SC_ENTRY | SC_LOCAL, LGrefIsFuncEntry},
      {OC_IS_EXECUTABLE | OC_IS_DATA, SC_FUNCTION, LGrefIsOther},  // a function called
      {OC_IS_EXECUTABLE, SC_SUBROUTINE | SC_CURRENT_PROC, LGrefIsOther},
      {OC_IS_DATA, SC_LOCAL, LGrefIsOther},
  };
  for (const Case& c : cases) {
    // The flags are printed in hexadecimal on failure, so that the single bits of the failing row
    // can be read.
    EXPECT_EQ(OCandSCToType(c.objectClass, c.storageClass), c.expected)
        << std::hex << c.objectClass << " " << c.storageClass;
  }
}

// Name, offset and size together identify a reference; its kind does not take part. Adding "/a/"
// at 0 with size 4 again under another kind therefore returns 1, and the stored kind stays global.
TEST(LocalGlobalRefMapTest, DenseIndicesFromOne) {
  LocalGlobalRefMap map;
  EXPECT_EQ(map.MaxIndex(), 0);
  EXPECT_EQ(map.AddIndex(LGrefIsGlobal, "/a/", 0, 4), 1);
  EXPECT_EQ(map.AddIndex(LGrefIsLocalStatic, "x", 0, 8), 2);
  // Same storage, other kind: the first reference and index stay.
  EXPECT_EQ(map.AddIndex(LGrefIsOther, "/a/", 0, 4), 1);
  EXPECT_EQ(map.FromIndex(1)->Type(), LGrefIsGlobal);
  EXPECT_EQ(map.QueryIndex("x", 0, 8), 2);
  // The same name and offset with another size is different storage, so the query finds nothing
  // and answers -1 without adding an entry.
  EXPECT_EQ(map.QueryIndex("x", 0, 4), -1);
  // A query by reference ignores the kind as well: a formal finds the entry that was added as
  // global.
  EXPECT_EQ(map.QueryIndex(LocalGlobalRef(LGrefIsFormal, "/a/", 0, 4)), 1);
  EXPECT_EQ(map.MaxIndex(), 2);
  EXPECT_EQ(map.FromIndex(2)->GetIndex(), 2);
}

TEST(LocalGlobalRefMapTest, AddingAPresentReferenceKeepsEarlierOnesValid) {
  LocalGlobalRefMap map;
  EXPECT_EQ(map.AddIndex(std::make_unique<LocalGlobalRef>(LGrefIsGlobal, "/a/", 0, 4)), 1);
  EXPECT_EQ(map.AddIndex(std::make_unique<LocalGlobalRef>(LGrefIsGlobal, "/a/", 4, 4)), 2);
  // The map takes ownership of the passed object even when the storage is already present. The
  // duplicate gets the old index, and the references at 1 and 2 must remain usable afterwards.
  EXPECT_EQ(map.AddIndex(std::make_unique<LocalGlobalRef>(LGrefIsOther, "/a/", 0, 4)), 1);
  EXPECT_EQ(map.MaxIndex(), 2);
  EXPECT_EQ(map.FromIndex(1)->Type(), LGrefIsGlobal);
  EXPECT_EQ(map.FromIndex(2)->PrintName(), "/a/.4.4");
}

TEST(LocalGlobalRefMapTest, RoundTripKeepsIndicesAndKinds) {
  LocalGlobalRefMap map;
  map.AddIndex(LGrefIsFormal, "z", 0, 4);
  // This size is one more than the largest signed 32-bit value, 2147483647, so it comes back
  // intact only if it is written and read as unsigned.
  map.AddIndex(LGrefIsGlobal, "/a/", 12, 0x80000000u);  // 2 GiB and more
  // In the file a string runs from a backquote to a single quote, so a quote inside the name must
  // not be taken for its end. The offset is negative to cover the sign as well.
  map.AddIndex(LGrefIsFuncEntry, "it's", -4, 8);        // a quote in a name
  LocalGlobalRefMap back;
  RoundTrip([&](FormattedFile& file) { return map.Write(file); },
            [&](FormattedFile& file) { return back.Read(file); });
  // Fatal, since the loop would otherwise ask for indices that were never read.
  ASSERT_EQ(back.MaxIndex(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(back.FromIndex(i)->PrintName(), map.FromIndex(i)->PrintName());
    EXPECT_EQ(back.FromIndex(i)->Type(), map.FromIndex(i)->Type());
    EXPECT_EQ(back.FromIndex(i)->LeaderName(), map.FromIndex(i)->LeaderName());
    EXPECT_EQ(back.FromIndex(i)->Offset(), map.FromIndex(i)->Offset());
    EXPECT_EQ(back.FromIndex(i)->Size(), map.FromIndex(i)->Size());
  }
}

// Writes `text` to a file and reads a table of type T from it.
template <class T>
int ReadText(const std::string& text, T& into) {
  const std::string path = summary_testing::SummaryScratchPath("damaged.dat");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading.
  std::ofstream(path, std::ios::binary) << text;
  FormattedFile file;
  // -2 keeps a file that could not be opened apart from the -1 of a failed read, so a test
  // expecting -1 does not pass by accident.
  if (file.Open(path.c_str(), "r") != 0) return -2;
  // The result is held back so that the scratch file is closed and removed on failure as well.
  const int result = into.Read(file);
  file.Close();
  std::filesystem::remove(path);
  return result;
}

TEST(LocalGlobalRefMapTest, DamagedEntriesFailToRead) {
  struct Case {
    const char* text;
    const char* what;
  };
  // Each row spoils one thing in the valid text used at the end of this test. That text reads: one
  // entry, key "x.0.4", kind 0, name "x", offset 0, size 4. The key repeats name, offset and size,
  // so in the third row a key ending in 8 contradicts the stored size 4.
  const Case cases[] = {
      {"1.`x.0.4'0.`x'0.", "ends before the size"},
      {"1.`x.0.4'7.`x'0.4.", "kind out of range"},
      {"1.`x.0.8'0.`x'0.4.", "name does not match the storage"},
      {"1.`x.0.4'0.`x'0.-4.", "negative size"},
      {"2.`x.0.4'0.`x'0.4.", "fewer entries than counted"},
  };
  for (const Case& c : cases) {
    LocalGlobalRefMap map;
    EXPECT_EQ(ReadText(c.text, map), -1) << c.what;
  }
  // The undamaged text must read, which shows that the rows above fail for their defect and not
  // for their general form.
  LocalGlobalRefMap good;
  EXPECT_EQ(ReadText("1.`x.0.4'0.`x'0.4.", good), 0);
  EXPECT_EQ(good.QueryIndex("x", 0, 4), 1);
}

// Builds an ENTRY "e" of function "f", so that the optional parent and the result storage are both
// present. The formals cover an array, an alternate return and a procedure.
std::unique_ptr<ProcSummary> SampleFunction() {
  auto summary = std::make_unique<ProcSummary>("e", ProcType_FUN, 12, "f");
  summary->set_entry_ref(std::make_unique<LocalGlobalRef>(LGrefIsFuncEntry, "f", 0, 8));
  summary->formalParamList().Append({PARAM_FORMAL | PARAM_ARRAY, "a", 3});
  summary->formalParamList().Append({PARAM_RETURN, "*2*", 0});
  summary->formalParamList().Append({PARAM_FORMAL | PARAM_PROC, "p", 11});
  CallSite first("s", 14, false, false);
  first.GetActuals().Append({"/c/", PARAM_GLOBAL, 8, 4});
  // The size -1 of a formal checks that a negative field survives being written and read.
  first.GetActuals().Append({"a", PARAM_FORMAL, 0, -1});
  first.GetActuals().Append({"compiler_temp", PARAM_TEMP, 0, 0});
  first.GetActuals().Append({"*", PARAM_RETURN, 0, 0});
  // The call is moved into the list, so its actuals have to be added before this line.
  summary->calls().Append(std::move(first));
  // The second call has no actuals and both flags set, the opposite of the first.
  summary->calls().Append(CallSite("p", 15, true, true));
  return summary;
}

// Counts are asserted before each loop, so a shorter list ends the comparison instead of being
// read past its end.
void ExpectSameSummary(const ProcSummary& a, const ProcSummary& b) {
  EXPECT_EQ(a.name(), b.name());
  EXPECT_EQ(a.procType(), b.procType());
  EXPECT_EQ(a.entry_id(), b.entry_id());
  EXPECT_EQ(a.parent_name(), b.parent_name());
  // Both must have result storage or both must lack it; after this, testing one pointer is enough
  // to use the two.
  ASSERT_EQ(a.entry_ref() == nullptr, b.entry_ref() == nullptr);
  if (a.entry_ref() != nullptr) {
    EXPECT_EQ(a.entry_ref()->PrintName(), b.entry_ref()->PrintName());
    EXPECT_EQ(a.entry_ref()->Type(), b.entry_ref()->Type());
  }
  ASSERT_EQ(a.formalParamList().Count(), b.formalParamList().Count());
  for (int i = 0; i < a.formalParamList().Count(); ++i) {
    EXPECT_EQ(a.formalParamList()[i].name(), b.formalParamList()[i].name());
    EXPECT_EQ(a.formalParamList()[i].type(), b.formalParamList()[i].type());
    EXPECT_EQ(a.formalParamList()[i].argtype(), b.formalParamList()[i].argtype());
  }
  ASSERT_EQ(a.calls().Count(), b.calls().Count());
  for (int i = 0; i < a.calls().Count(); ++i) {
    const CallSite& x = a.calls()[i];
    const CallSite& y = b.calls()[i];
    EXPECT_EQ(x.Name(), y.Name());
    EXPECT_EQ(x.Id(), y.Id());
    EXPECT_EQ(x.CalleeIsFunction(), y.CalleeIsFunction());
    EXPECT_EQ(x.CalleeIsProcParameter(), y.CalleeIsProcParameter());
    ASSERT_EQ(x.GetActuals().Count(), y.GetActuals().Count());
    for (int j = 0; j < x.GetActuals().Count(); ++j) {
      EXPECT_EQ(x.GetActuals()[j].Name(), y.GetActuals()[j].Name());
      EXPECT_EQ(x.GetActuals()[j].Type(), y.GetActuals()[j].Type());
      EXPECT_EQ(x.GetActuals()[j].GetField(0), y.GetActuals()[j].GetField(0));
      EXPECT_EQ(x.GetActuals()[j].GetField(1), y.GetActuals()[j].GetField(1));
    }
  }
}

TEST(ProcSummaryPersistTest, TableRoundTripKeepsOrderAndContent) {
  ModuleProcSummaries table;
  // Names out of alphabetical order, so that order is the table's own.
  table.AddEntry(std::make_unique<ProcSummary>("zeta", ProcType_SUB, 0, std::nullopt));
  // Placed between two summaries without parent or result storage, so a reader that loses its
  // place in the optional parts would spoil the entry that follows.
  table.AddEntry(SampleFunction());
  table.AddEntry(std::make_unique<ProcSummary>("alpha", ProcType_PGM, 20, std::nullopt));
  ModuleProcSummaries back;
  RoundTrip([&](FormattedFile& file) { return table.Write(file); },
            [&](FormattedFile& file) { return back.Read(file); });
  ASSERT_EQ(back.NumberOfEntries(), 3);
  for (int i = 0; i < 3; ++i) {
    // The table hands out its entries as the common base type. The cast is valid because only
    // ProcSummary objects were added.
    ExpectSameSummary(*static_cast<ProcSummary*>(table.GetEntryByIndex(i)),
                      *static_cast<ProcSummary*>(back.GetEntryByIndex(i)));
  }
  // Optional parts that were absent must come back absent, as a null pointer or an empty optional,
  // and not as blank values.
  EXPECT_EQ(back.Lookup("alpha")->entry_ref(), nullptr);
  EXPECT_FALSE(back.Lookup("zeta")->parent_name().has_value());
}

// A default-made summary has the illegal kind and the id -1, so it cannot be mistaken for a real
// procedure, whose id may be 0.
TEST(ProcSummaryPersistTest, EmptySummaryReadsAsIllegal) {
  ProcSummary empty;
  EXPECT_EQ(empty.procType(), ProcType_ILLEGAL);
  EXPECT_EQ(empty.entry_id(), -1);
  EXPECT_EQ(empty.calls().Count(), 0);
  EXPECT_EQ(empty.calls().First(), nullptr);
}

TEST(ProcSummaryPersistTest, ListsWalkWithFirstAndNext) {
  auto summary = SampleFunction();
  std::string names;
  // Next takes no argument, so the position is remembered outside the loop. A second walk over the
  // same list inside this one would therefore disturb it.
  for (const ParameterListEntry* e = summary->formalParamList().First(); e != nullptr;
       e = summary->formalParamList().Next()) {
    names += e->name() + " ";
  }
  EXPECT_EQ(names, "a *2* p ");
}

TEST(ProcSummaryPersistTest, TruncatedOrDamagedTableFailsToRead) {
  ModuleProcSummaries table;
  table.AddEntry(SampleFunction());
  const std::string path = summary_testing::SummaryScratchPath("summary.dat");
  {
    // The inner block ends the writer's life before the text is read back, so the file is finished
    // by then.
    FormattedFile file;
    ASSERT_EQ(file.Open(path.c_str(), "w"), 0);
    ASSERT_EQ(table.Write(file), 0);
  }
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  ModuleProcSummaries whole;
  // The full text has to read first; otherwise the failures of the shortened texts would prove
  // nothing.
  EXPECT_EQ(ReadText(text, whole), 0);
  // Cut at every item boundary short of the end: no prefix reads as a table.
  for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
    // Numbers end with a dot and strings with a quote, so each prefix stops just after such a
    // mark. The reader must notice that items are missing, not merely that one is broken off.
    if (text[cut] != '.' && text[cut] != '\'') continue;
    ModuleProcSummaries part;
    EXPECT_EQ(ReadText(text.substr(0, cut + 1), part), -1) << text.substr(0, cut + 1);
  }
  ModuleProcSummaries badType;
  // After the entry count and the name come the kind, the parent flag and the entry id. Here the
  // kind is 9; the texts below spoil the flag and a list count in the same way.
  EXPECT_EQ(ReadText("1.`s'9.0.0.0.0.0.", badType), -1) << "kind beyond ProcType_ILLEGAL";
  ModuleProcSummaries badFlag;
  EXPECT_EQ(ReadText("1.`s'0.2.0.0.0.0.", badFlag), -1) << "parent flag other than 0 or 1";
  ModuleProcSummaries badCount;
  EXPECT_EQ(ReadText("1.`s'0.0.0.0.-1.0.", badCount), -1) << "negative list count";
  ModuleProcSummaries minimal;
  // The shortest valid form: kind 0, no parent, entry id 5 and nothing further. The lookup then
  // shows that the third number is the id.
  EXPECT_EQ(ReadText("1.`s'0.0.5.0.0.0.", minimal), 0);
  EXPECT_EQ(minimal.Lookup("s")->entry_id(), 5);
}

TEST(CommonSummaryPersistTest, RoundTripKeepsBlocksSizesAndPieces) {
  ModuleCommonSummaries table;
  auto first = std::make_unique<ProcCommonSummary>("s1");
  auto block = std::make_unique<ProcCommonSummariesEntry>("/one/", 24);
  // The later offset is mentioned first and then repeated. The expected numbering is thus 1 for
  // offset 8 and 2 for offset 0, which a table sorted by offset would get wrong.
  block->Mentioned("/one/", 8, 16);
  block->Mentioned("/one/", 0, 4);
  block->Mentioned("/one/", 8, 16);
  // Ownership passes to the table here, so the pieces had to be recorded through the pointer
  // beforehand.
  first->GetSummaries().AddEntry(std::move(block));
  first->GetSummaries().AddEntry(std::make_unique<ProcCommonSummariesEntry>("//", 4));
  table.AddEntry(std::move(first));
  // A procedure without blocks checks that an empty inner table is written and read without
  // shifting what surrounds it.
  table.AddEntry(std::make_unique<ProcCommonSummary>("s2"));
  ModuleCommonSummaries back;
  RoundTrip([&](FormattedFile& file) { return table.Write(file); },
            [&](FormattedFile& file) { return back.Read(file); });
  ASSERT_EQ(back.NumberOfEntries(), 2);
  EXPECT_EQ(back.GetEntryByIndex(0)->name(), "s1");
  EXPECT_EQ(back.GetEntryByIndex(1)->name(), "s2");
  const ProcCommonSummary* s1 = back.Lookup("s1");
  ASSERT_EQ(s1->GetSummaries().NumberOfEntries(), 2);
  EXPECT_EQ(s1->GetSummaries().GetEntryByIndex(0)->name(), "/one/");
  const ProcCommonSummariesEntry* one = s1->GetEntryForCommon("/one/");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Size(), 24u);
  ASSERT_EQ(one->GetGlobalInfo().MaxIndex(), 2);
  EXPECT_EQ(one->GetGlobalInfo().FromIndex(1)->PrintName(), "/one/.8.16");
  EXPECT_EQ(one->GetGlobalInfo().FromIndex(2)->PrintName(), "/one/.0.4");
  EXPECT_TRUE(one->IsMentioned("/one/", 0, 4));
  // Bytes 4 to 7 lie between the two recorded pieces. Being inside the 24-byte block does not make
  // them mentioned.
  EXPECT_FALSE(one->IsMentioned("/one/", 4, 4));
  EXPECT_EQ(s1->GetEntryForCommon("//")->Size(), 4u);
  // An unknown block gives a null pointer, whereas a known block without pieces gives an entry, as
  // "//" does above.
  EXPECT_EQ(s1->GetEntryForCommon("/two/"), nullptr);
  EXPECT_EQ(back.Lookup("s2")->GetSummaries().NumberOfEntries(), 0);
}

}  // namespace
}  // namespace korvex
