// Dense numbering of names: indices from 1, lookups both ways, copies and
// read-back that keep every index, and the persisted form.
#include "treetools/name_ref_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

using Pairs = std::vector<std::pair<std::string, int>>;

// Numbers names through AddIndex and checks that the numbering stays dense and survives writing,
// reading, copying, assigning and moving. InTableOrder turns a map into name and index pairs, so
// comparing two results covers names, indices and positions together; MakeMap gives the names the
// indices 1, 2, 3 in list order. Lookups run from name to index with QueryIndex and back with
// FromIndex, and the two must agree after each of these operations.
Pairs InTableOrder(const NameRefMap& map) {
  Pairs pairs;
  for (NameRefMapIterator it(map); it.Current() != nullptr; ++it) {
    pairs.emplace_back(it.Current()->name(), it.Current()->index());
  }
  return pairs;
}

NameRefMap MakeMap(const std::vector<std::string>& names) {
  NameRefMap map;
  for (const auto& name : names) map.AddIndex(name);
  return map;
}

TEST(NameRefMap, NumbersNamesFromOneInOrderOfAddition) {
  NameRefMap map;
  EXPECT_EQ(map.MaxIndex(), 0);
  EXPECT_EQ(map.AddIndex("y"), 1);
  // The overload that takes an object draws from the same numbering as the one that takes a
  // string.
  EXPECT_EQ(map.AddIndex(std::make_unique<NameRef>("x")), 2);
  EXPECT_EQ(map.AddIndex("a"), 3);
  EXPECT_EQ(map.MaxIndex(), 3);
  EXPECT_EQ(map.QueryIndex("x"), 2);
  EXPECT_EQ(map.QueryIndex(NameRef("a")), 3);
  // An unknown name yields -1, which cannot be mistaken for an index because indices start at 1.
  EXPECT_EQ(map.QueryIndex("z"), -1);
  EXPECT_EQ(map.FromIndex(1)->name(), "y");
  EXPECT_EQ(map.FromIndex(3)->name(), "a");
  EXPECT_EQ(map.FromIndex(2)->index(), 2);

  // The names were added as y, x, a, so the sorted walk differs from both the table order and the
  // index order.
  NameRefMapSortedIterator sorted(map);
  std::string order;
  for (; sorted.Current() != nullptr; ++sorted) order += sorted.Current()->name();
  EXPECT_EQ(order, "axy");
}

TEST(NameRefMap, ANameAddedAgainKeepsItsIndex) {
  NameRefMap map = MakeMap({"u", "v"});
  EXPECT_EQ(map.AddIndex("u"), 1);
  EXPECT_EQ(map.MaxIndex(), 2);
  EXPECT_EQ(map.FromIndex(1)->name(), "u");
  // The repeated u used up no number, so the next new name gets 3 and not 4.
  EXPECT_EQ(map.AddIndex("w"), 3);
}

TEST(NameRefMapDeathTest, IndexOutsideTheNumberingIsAFailedAssertion) {
  const NameRefMap map = MakeMap({"u", "v"});
  const char* report =
      "KORVEX failed assertion:.*\n\\*{10}\nOut-of-range access to element of "
      "NameRefMap\\.\n\\*{10}\n";
  // Two names make 1 and 2 valid; 0 and 3 are the nearest indices outside, and an empty map has no
  // valid index at all.
  EXPECT_EXIT(map.FromIndex(0), ::testing::ExitedWithCode(255), report);
  EXPECT_EXIT(map.FromIndex(3), ::testing::ExitedWithCode(255), report);
  EXPECT_EXIT(NameRefMap().FromIndex(1), ::testing::ExitedWithCode(255), report);
}

TEST(NameRefMap, PersistedAsCountThenNameAndIndex) {
  const NameRefMap map = MakeMap({"y", "x"});
  ScratchFile scratch;
  ASSERT_EQ(map.Write(scratch.file()), 0);
  EXPECT_EQ(scratch.Contents(), "2.`y'1.`x'2.");
}

TEST(NameRefMap, ReadBackGivesTheSamePairsInTheSameOrder) {
  const NameRefMap map = MakeMap({"t", "b", "zz", "a"});
  ScratchFile scratch;
  ASSERT_EQ(map.Write(scratch.file()), 0);
  scratch.Rewind();
  NameRefMap back;
  ASSERT_EQ(back.Read(scratch.file()), 0);
  EXPECT_EQ(InTableOrder(back), InTableOrder(map));
  EXPECT_TRUE(NameRefMapEqual(back, map));
  EXPECT_EQ(back.FromIndex(3)->name(), "zz");
  // Numbering continues behind the indices that were read: four names came back, so the next one
  // gets 5.
  EXPECT_EQ(back.AddIndex("next"), 5);
}

TEST(NameRefMap, ReadRejectsIndicesThatWouldNotComeBack) {
  // An index must equal the position at which its name would be numbered. In the first text x is
  // second but claims 3; in the second, the repeated y would keep 1 and leave 2 without a name.
  const struct {
    const char* why;
    const char* text;
  } cases[] = {
      {"gap in the numbering", "2.`y'1.`x'3."},
      {"name listed twice", "2.`y'1.`y'2."},
      {"cut short", "2.`y'1."},
  };
  for (const auto& c : cases) {
    ScratchFile scratch(c.text);
    NameRefMap map;
    EXPECT_NE(map.Read(scratch.file()), 0) << c.why;
  }
}

TEST(NameRefMap, CopyKeepsIndicesAndIsIndependent) {
  NameRefMap original = MakeMap({"p", "q", "r"});
  NameRefMap copy(original);
  EXPECT_EQ(InTableOrder(copy), InTableOrder(original));
  EXPECT_EQ(copy.FromIndex(2)->name(), "q");
  // The pointers are compared, not the names: the copy must hold its own NameRef objects.
  EXPECT_NE(copy.FromIndex(2), original.FromIndex(2));
  copy.AddIndex("s");
  EXPECT_EQ(original.MaxIndex(), 3);

  NameRefMap assigned = MakeMap({"old"});
  assigned = original;
  EXPECT_EQ(InTableOrder(assigned), InTableOrder(original));
  EXPECT_EQ(assigned.QueryIndex("old"), -1);
}

TEST(NameRefMap, EqualMeansSameNamesWithSameIndices) {
  EXPECT_TRUE(NameRefMapEqual(MakeMap({"a", "b"}), MakeMap({"a", "b"})));
  EXPECT_TRUE(NameRefMapEqual(NameRefMap(), NameRefMap()));
  // Both maps hold a and b, but a is 1 in one and 2 in the other, which is enough to make them
  // differ.
  EXPECT_FALSE(NameRefMapEqual(MakeMap({"a", "b"}), MakeMap({"b", "a"})));
  EXPECT_FALSE(NameRefMapEqual(MakeMap({"a", "b"}), MakeMap({"a", "c"})));
  EXPECT_FALSE(NameRefMapEqual(MakeMap({"a", "b"}), MakeMap({"a"})));
}

TEST(NameRefMap, MovedMapStillFindsByIndex) {
  NameRefMap original = MakeMap({"p", "q"});
  NameRefMap moved(std::move(original));
  // Whatever leads from an index to its entry has to move along with the entries.
  EXPECT_EQ(moved.FromIndex(2)->name(), "q");
}

TEST(NameRefMap, ClearStartsTheNumberingAgain) {
  NameRefMap map = MakeMap({"p", "q"});
  map.Clear();
  EXPECT_EQ(map.MaxIndex(), 0);
  // q had index 2 before the map was cleared and now gets 1.
  EXPECT_EQ(map.AddIndex("q"), 1);
}

}  // namespace
}  // namespace korvex
