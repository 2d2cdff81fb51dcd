// The generic HashTable: value entries, a key policy of the caller's own,
// the name hash, and both iterators.
#include "util/hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

struct Symbol {
  std::string name_;
  int slot = 0;
  const std::string& name() const { return name_; }
};

using SymbolTable = HashTable<Symbol>;

std::vector<std::string> Names(const SymbolTable& table) {
  std::vector<std::string> names;
  for (const Symbol& symbol : table) names.push_back(symbol.name());
  return names;
}

TEST(HashString, RotatesTheSumOfLowSixBits) {
  // 'a' & 0x3f = 33, rotated by five: 1056; then + ('b' & 0x3f = 34), rotated.
  EXPECT_EQ(HashStringValue(""), 0u);
  EXPECT_EQ(HashStringValue("a"), 1056u);
  EXPECT_EQ(HashStringValue("ab"), 34880u);
  EXPECT_EQ(hash_string("ab", 31), 34880u % 31);
  // Upper and lower case differ only above the low six bits here.
  EXPECT_EQ(HashStringValue("A"), HashStringValue("\x01"));
  // Seven characters rotate past 32 bits: the top bits come back at the bottom.
  EXPECT_EQ(HashStringValue("abcdefg"), 3360890352u);
}

TEST(HashTable, ValueEntriesKeepTableOrder) {
  SymbolTable table;
  EXPECT_EQ(table.AddEntry({"x", 1}), 0);
  EXPECT_EQ(table.AddEntry({"y", 2}), 1);
  EXPECT_EQ(table.AddEntry({"z", 3}), 2);
  EXPECT_EQ(table.AddEntry({"x", 4}), 0);  // replaced in place
  EXPECT_EQ(table.QueryEntry("x")->slot, 4);
  EXPECT_EQ(table.DeleteEntry("x"), 0);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"z", "y"}));
  EXPECT_EQ(table.QueryEntry("x"), nullptr);
  EXPECT_EQ(table.GetEntryByIndex(0)->slot, 3);

  SymbolTable moved = std::move(table);
  EXPECT_EQ(Names(moved), (std::vector<std::string>{"z", "y"}));
  EXPECT_TRUE(table.Empty());  // NOLINT: a moved-from table is empty and usable
  table.AddEntry({"w", 0});
  EXPECT_EQ(table.GetEntryIndex("w"), 0);

  moved.Clear();
  EXPECT_EQ(moved.NumberOfEntries(), 0);
  EXPECT_EQ(moved.QueryEntry("z"), nullptr);
}

// Keys compared without regard to case, as a caller may want for Fortran names.
struct CaseBlindKey {
  using Key = std::string_view;
  static Key KeyOf(const Symbol& symbol) { return symbol.name(); }
  static std::uint32_t Hash(Key key) {
    std::uint32_t sum = 0;
    for (const char c : key) sum = sum * 31 + static_cast<unsigned char>(c | 0x20);
    return sum;
  }
  static bool Equal(Key a, Key b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
  }
};

TEST(HashTable, CallersMayBringTheirOwnKeyPolicy) {
  HashTable<Symbol, CaseBlindKey> table;
  table.AddEntry({"Alpha", 1});
  table.AddEntry({"ALPHA", 2});
  EXPECT_EQ(table.NumberOfEntries(), 1);
  EXPECT_EQ(table.QueryEntry("alpha")->slot, 2);
  EXPECT_EQ(table.QueryEntry("alpha")->name(), "ALPHA");
}

TEST(HashTable, IteratorsInTableOrderAndSorted) {
  SymbolTable table;
  for (const char* name : {"m", "c", "x", "a"}) table.AddEntry({name, 0});
  std::vector<std::string> in_order;
  for (HashTableIterator<SymbolTable> it(table); it.Current() != nullptr; ++it) {
    in_order.push_back(it.Current()->name());
  }
  EXPECT_EQ(in_order, (std::vector<std::string>{"m", "c", "x", "a"}));

  HashTableSortedIterator<Symbol> sorted(
      table, [](const Symbol& a, const Symbol& b) { return a.name() > b.name(); });
  std::vector<std::string> descending;
  for (; sorted.Current() != nullptr; ++sorted) descending.push_back(sorted.Current()->name());
  EXPECT_EQ(descending, (std::vector<std::string>{"x", "m", "c", "a"}));
}

TEST(HashTable, HeavyDeletionReusesTheIndex) {
  // Many rounds of add and delete leave deleted cells behind; lookups must
  // stay right and the table must not lose entries while it cleans them up.
  SymbolTable table;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 200; ++i) table.AddEntry({std::to_string(round * 1000 + i), i});
    for (int i = 0; i < 200; i += 2) {
      ASSERT_EQ(table.DeleteEntry(std::to_string(round * 1000 + i)), 0);
    }
  }
  ASSERT_EQ(table.NumberOfEntries(), 50 * 100);
  for (int round = 0; round < 50; ++round) {
    for (int i = 1; i < 200; i += 2) {
      const Symbol* symbol = table.QueryEntry(std::to_string(round * 1000 + i));
      ASSERT_NE(symbol, nullptr);
      ASSERT_EQ(symbol->slot, i);
    }
  }
}

}  // namespace
}  // namespace korvex
