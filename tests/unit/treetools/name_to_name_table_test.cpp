// The name-to-name table: replacement in place and the persisted form.
#include "treetools/name_to_name_table.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

// Fills tables of name pairs and checks them as one string of the form "b->z a->y ", which shows
// order and contents at once. Add either appends a pair or replaces the second name of an existing
// one, and Write and Read must keep the resulting order.
std::string InTableOrder(const NameToNameTable& table) {
  std::string text;
  for (NameToNameTableIterator it(table); it.Current() != nullptr; ++it) {
    text += it.Current()->name() + "->" + it.Current()->entry() + " ";
  }
  return text;
}

TEST(NameToNameTable, ReplacingANameKeepsItsPosition) {
  NameToNameTable table;
  table.Add("b", "x");
  table.Add("a", "y");
  table.Add("b", "z");
  EXPECT_EQ(InTableOrder(table), "b->z a->y ");
  EXPECT_STREQ(table.Query("b"), "z");
  EXPECT_EQ(table.Query("c"), nullptr);
}

TEST(NameToNameTable, RoundTripThroughThePersistedForm) {
  NameToNameTable table;
  table.Add("b", "x");
  table.Add("a", "");
  table.Add("q'", "r");
  ScratchFile scratch;
  ASSERT_EQ(table.Write(scratch.file()), 0);
  // A quote inside a name is doubled, so q' is stored as q'' before the closing quote. An empty
  // name keeps its pair of marks.
  EXPECT_EQ(scratch.Contents(), "3.`b'`x'`a'`'`q'''`r'");
  NameToNameTable back;
  ASSERT_EQ(back.Read(scratch.file()), 0);
  EXPECT_EQ(InTableOrder(back), InTableOrder(table));

  NameToNameTable copy(back);
  // Changing the source after the copy shows that the two tables share no entries.
  back.Add("a", "changed");
  EXPECT_EQ(InTableOrder(copy), InTableOrder(table));
}

TEST(NameToNameTable, ReadFailsWhenTheSecondNameIsMissing) {
  ScratchFile scratch("1.`b'");
  NameToNameTable table;
  EXPECT_NE(table.Read(scratch.file()), 0);
}

TEST(NameToNameTableDeathTest, ReadingIntoAFilledEntryIsAFailedAssertion) {
  ScratchFile scratch("`w'");
  // The entry already holds b and x, so reading into it must stop the program.
  NameInfo info("b", "x");
  EXPECT_EXIT(info.ReadUpCall(scratch.file()), ::testing::ExitedWithCode(255),
              "KORVEX failed assertion");
}

}  // namespace
}  // namespace korvex
