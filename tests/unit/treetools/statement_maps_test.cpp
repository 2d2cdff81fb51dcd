// The per-statement maps and the node-to-object map: table order (which
// orders the generated statements), replacement in place, use counts.
#include "treetools/statement_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "treetools/ast_to_generic_map.h"
#include "treetools/interface_desc.h"

namespace korvex {
namespace {

// Fills the maps by hand with names and small numbers standing for tree nodes, then checks
// lookups, table order and counters. Query returns a pointer into the map, or null for an unknown
// key, so a change made through it is seen by later lookups. Deleting an entry moves the last one
// into its place, as the walk over the remaining names shows.
TEST(NameToExprMap, KeepsLoadOrderAndStartsAvailable) {
  NameToExprMap map;
  map.Add("r2_v", 2, 20, 21);
  map.Add("r1_v", 2, 10, 11);
  map.Add("d1_v", 3, 30, 31);
  NameToExprInfo* info = map.Query("r1_v");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->available);
  EXPECT_EQ(info->def, 10u);
  EXPECT_EQ(info->expr, 11u);
  // Cleared so that the later Add of the same name visibly replaces the entry and makes it
  // available again.
  info->available = false;

  // A new definition of the same name takes the old one's place.
  map.Add("r1_v", 2, 12, 13);
  EXPECT_TRUE(map.Query("r1_v")->available);
  map.DeleteEntry("r2_v");
  std::string order;
  for (NameToExprMapIterator it(map); it.Current() != nullptr; ++it)
    order += it.Current()->name() + " ";
  EXPECT_EQ(order, "d1_v r1_v ");
}

TEST(VarToBarMap, TableOrderIsTheOrderBarsWereAllocated) {
  VarToBarMap map;
  // The names are out of alphabetical order on purpose: a walk sorted by name would give the
  // counters 2, 3, 1.
  map.Add("r4_v", 100, 2, 1);
  map.Add("r1_v", 101, 2, 2);
  map.Add("r3_v", 102, 2, 3);
  std::vector<int> counters;
  for (VarToBarMapIterator it(map); it.Current() != nullptr; ++it) {
    counters.push_back(it.Current()->counter);
  }
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(map.Query("r1_v")->bar, 101u);
  EXPECT_EQ(map.Query("r9_v"), nullptr);
}

TEST(IntToExprMap, FindsTheExpressionOfATemporary) {
  IntToExprMap map;
  map.Add(2, 55);
  map.Add(1, 44);
  EXPECT_EQ(map.Query(1)->expr, 44u);
  EXPECT_EQ(map.Query(3), nullptr);
  // Key 2 was added first and leads the table walk, while the sorted walk starts with 1.
  IntToExprMapIterator it(map);
  EXPECT_EQ(it.Current()->key(), 2);
  IntToExprMapSortedIterator sorted(map);
  EXPECT_EQ(sorted.Current()->key(), 1);
}

TEST(UseCountMaps, CountUsesAndDefinitions) {
  NameToUseCountMap uses;
  EXPECT_EQ(uses.UseCount("x"), 0);
  uses.AddUses("x", 1);
  uses.AddUses("y", 2);
  // Uses add up, 1 + 2 = 3, instead of replacing the earlier count.
  uses.AddUses("x", 2);
  EXPECT_EQ(uses.UseCount("x"), 3);
  // Query hands out the stored entry, so the count can be reset in place. UseCount then gives 0,
  // the same answer as for a name that was not added.
  uses.Query("x")->counter = 0;
  EXPECT_EQ(uses.UseCount("x"), 0);

  DefToUseCountMap defs;
  defs.Add(77, 3);
  EXPECT_EQ(defs.Query(77)->counter, 3);
  EXPECT_EQ(defs.Query(77)->def(), 77u);
  EXPECT_EQ(defs.Query(78), nullptr);
}

TEST(AstToGenericMap, MapsNodesToObjectsOwnedElsewhere) {
  InterfaceDescEntry entry(5, false, "s", IsCallSite, 0);
  AstToGenericMap map;
  map.Add(5, &entry);
  EXPECT_TRUE(map.Contains(5));
  EXPECT_FALSE(map.Contains(6));
  EXPECT_EQ(map.QueryAs<InterfaceDescEntry>(5), &entry);
  EXPECT_EQ(map.Query(6), nullptr);
  EXPECT_EQ(map.Delete(5), 0);
  EXPECT_EQ(map.Query(5), nullptr);
  EXPECT_EQ(entry.Name(), "s");  // the map never owned it
}

}  // namespace
}  // namespace korvex
