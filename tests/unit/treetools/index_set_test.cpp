// Integer sets: table order (insertion, a deletion moving the last member
// into the hole), sorted walks, copies and the persisted form.
#include "treetools/index_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

// Builds small sets from literal lists and compares them through two walks that copy the keys into
// vectors. MakeSet supplies the input, InTableOrder exposes the stored order and Sorted the
// increasing one, so a single expected vector pins both membership and position. Both walks end
// when Current() returns null.
std::vector<int> InTableOrder(const IndexSet& set) {
  std::vector<int> members;
  for (IndexSetIterator it(set); it.Current() != nullptr; ++it)
    members.push_back(it.Current()->key());
  return members;
}

std::vector<int> Sorted(const IndexSet& set) {
  std::vector<int> members;
  for (IndexSetSortedIterator it(set); it.Current() != nullptr; ++it) {
    members.push_back(it.Current()->key());
  }
  return members;
}

IndexSet MakeSet(const std::vector<int>& members) {
  IndexSet set;
  for (int member : members) set.Add(member);
  return set;
}

TEST(IndexSet, TableOrderIsInsertionOrderAndDeletionFillsTheHoleWithTheLast) {
  // The second 3 is dropped, so five additions leave four members.
  IndexSet set = MakeSet({7, 3, 11, 3, 5});
  EXPECT_EQ(InTableOrder(set), (std::vector<int>{7, 3, 11, 5}));
  EXPECT_EQ(set.Size(), 4);
  // Slot 0 becomes free and the last member, 5, moves into it: {7, 3, 11, 5} turns into {5, 3,
  // 11}.
  EXPECT_EQ(set.Delete(7), 0);
  EXPECT_EQ(InTableOrder(set), (std::vector<int>{5, 3, 11}));
  EXPECT_EQ(set.Delete(7), -1);
  EXPECT_FALSE(set.IsMember(7));
  EXPECT_TRUE(set.IsMember(11));
  EXPECT_EQ(Sorted(set), (std::vector<int>{3, 5, 11}));
}

TEST(IndexSet, PersistedAsCountThenMembersInTableOrder) {
  const IndexSet set = MakeSet({4, -2, 9});
  ScratchFile scratch;
  ASSERT_EQ(set.Write(scratch.file()), 0);
  EXPECT_EQ(scratch.Contents(), "3.4.-2.9.");
  IndexSet back;
  ASSERT_EQ(back.Read(scratch.file()), 0);
  EXPECT_EQ(InTableOrder(back), (std::vector<int>{4, -2, 9}));

  ScratchFile empty;
  ASSERT_EQ(IndexSet().Write(empty.file()), 0);
  EXPECT_EQ(empty.Contents(), "0.");
}

TEST(IndexSet, ReadFailsWhenMembersAreMissing) {
  // Three members are announced but two follow, so the read has to report failure.
  ScratchFile scratch("3.4.-2.");
  IndexSet set;
  EXPECT_NE(set.Read(scratch.file()), 0);
}

TEST(IndexSet, CopyKeepsOrderAndIsIndependent) {
  const IndexSet original = MakeSet({8, 1, 6});
  IndexSet copy(original);
  EXPECT_EQ(InTableOrder(copy), (std::vector<int>{8, 1, 6}));
  copy.Add(2);
  EXPECT_FALSE(original.IsMember(2));
  // Equality looks at membership, not position: {1, 6, 8} matches the table order {8, 1, 6}.
  EXPECT_TRUE(MakeSet({1, 6, 8}) == original);
  EXPECT_FALSE(copy == original);
}

}  // namespace
}  // namespace korvex
