// The per-tree string table: indices, reference counts, free list, growth.
#include <gtest/gtest.h>

#include "syntax/string_table.h"

namespace korvex {
namespace {

// Checks how the string table hands out, counts, releases and reuses its entries. The string
// functions take no table argument and work on the selected table, so SetUp selects a new table of
// two slots and TearDown closes it and puts the earlier selection back.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = str_open(2);
    previous_ = str_select(table_.get());
  }
  void TearDown() override {
    str_close(std::move(table_));
    str_restore_selection(previous_);
  }
  std::unique_ptr<Strtab> table_;
  Strtab* previous_ = nullptr;
};

TEST_F(StringTableTest, StartsWithTheEmptyString) {
  const Str_stats& stats = table_->stats;
  EXPECT_EQ(stats.size, 2u);
  EXPECT_EQ(stats.high_water_mark, 1u);
  EXPECT_EQ(stats.bytes_used, 1u);
  EXPECT_STREQ(string_table_get_text(0), "");
  EXPECT_EQ(str_get_type(0), 1);
  EXPECT_EQ(str_get_count(0), 1);
}

TEST_F(StringTableTest, EveryStoreMakesANewEntryAndTheTableDoubles) {
  const STR_INDEX a = string_table_put_text("x", 13);
  // Slot 0 holds the empty string and the first store took slot 1, so this one finds the two slots
  // full and the size goes to 4.
  const STR_INDEX b = string_table_put_text("x", 13);
  const STR_INDEX c = string_table_put_text("longer", 2);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(table_->stats.size, 4u);
  // Sizes include the terminating null: 1 for the empty string, 2 for each "x" and 7 for "longer",
  // 12 in all.
  EXPECT_EQ(table_->stats.bytes_used, 1u + 2 + 2 + 7);
  EXPECT_EQ(table_->stats.total_allocs, 3u);
  EXPECT_STREQ(string_table_get_text(c), "longer");
  EXPECT_EQ(str_get_type(c), 2);
  str_put_type(c, 12);
  EXPECT_EQ(str_get_type(c), 12);
  EXPECT_STREQ(string_table_get_text(99), "");
}

TEST_F(StringTableTest, LastReferenceReleasesTheEntryForReuse) {
  const STR_INDEX a = string_table_put_text("abc", 13);
  str_reuse_symbol(a);
  str_reuse_symbol(a);
  // Storing leaves the count at 0 and the two reuse calls bring it to 2, so this call only lowers
  // it to 1 and the text stays.
  string_table_free_symbol(a);
  EXPECT_EQ(str_get_count(a), 1);
  EXPECT_STREQ(string_table_get_text(a), "abc");
  const std::uint32_t bytes = table_->stats.bytes_used;
  string_table_free_symbol(a);
  EXPECT_STREQ(string_table_get_text(a), "");
  EXPECT_EQ(str_get_type(a), 0);
  EXPECT_EQ(table_->stats.bytes_used, bytes - 4);
  EXPECT_EQ(table_->str_free_list, a);
  EXPECT_EQ(table_->stats.total_frees, 1u);
  EXPECT_EQ(string_table_put_text("new", 13), a);  // taken from the free list
  EXPECT_EQ(table_->str_free_list, 0u);
}

TEST_F(StringTableTest, SetTextReplacesAndKeepsTheByteCount) {
  const STR_INDEX a = string_table_put_text("abc", 13);
  string_table_set_text(a, "abcdef");
  EXPECT_STREQ(string_table_get_text(a), "abcdef");
  // The 4 bytes of "abc" are given back before the 7 of "abcdef" count.
  EXPECT_EQ(table_->stats.bytes_used, 1u + 7);
}

TEST_F(StringTableTest, FreeingAFreedStringAborts) {
  const STR_INDEX a = string_table_put_text("abc", 13);
  // A stored string that was never referenced has count 0, which is already taken as freed.
  EXPECT_DEATH(string_table_free_symbol(a),
               "oops..freeing a freed string....\n    1:  13 \\[count = 0\\] 'abc'");
}

}  // namespace
}  // namespace korvex
