// Interval trees: walk order, overlaps that touch at one point, containment,
// extreme bounds, balance, the iterator, the dump and the persisted form.
#include "util/interval_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;
using Intervals = std::vector<Interval>;

// Inserts in the order of the list, which decides the walk among intervals with equal lo. Each
// triple is tag, lo, hi.
IntervalTree TreeOf(const Intervals& intervals) {
  IntervalTree tree;
  for (const Interval& i : intervals) tree.Insert(i.tag, i.lo, i.hi);
  return tree;
}

// Both ends of a query are inclusive, so the full int range meets every interval and gives the
// whole tree in walk order.
Intervals All(const IntervalTree& tree) { return tree.Overlaps(INT_MIN, INT_MAX); }

// What the walk must yield: ascending lo, the latest inserted first among
// equal lo, and exactly the intervals that share a point with the query.
Intervals Expected(const Intervals& inserted, int lo, int hi) {
  // Reversing puts later insertions first, and the stable sort keeps that order among equal lo.
  // Tags 1 and 2, both on [0,3], come out as 2, 1.
  Intervals reversed(inserted.rbegin(), inserted.rend());
  std::stable_sort(reversed.begin(), reversed.end(),
                   [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  Intervals result;
  for (const Interval& i : reversed) {
    // Two closed intervals share a point when each begins no later than the other ends. For [0,3]
    // and the query [3,10], 0 <= 10 and 3 <= 3 both hold.
    if (i.lo <= hi && lo <= i.hi) result.push_back(i);
  }
  return result;
}

TEST(IntervalTree, WalkIsInAscendingLo) {
  const IntervalTree tree = TreeOf({{1, 8, 11}, {2, 0, 3}, {3, 4, 7}});
  EXPECT_EQ(tree.Overlaps(0, 11), (Intervals{{2, 0, 3}, {3, 4, 7}, {1, 8, 11}}));
}

TEST(IntervalTree, AmongEqualLoTheLatestComesFirst) {
  const IntervalTree tree = TreeOf({{1, 0, 3}, {2, 0, 3}, {3, 0, 7}});
  // Only lo and the insertion order count: hi does not break the tie.
  EXPECT_EQ(All(tree), (Intervals{{3, 0, 7}, {2, 0, 3}, {1, 0, 3}}));
}

TEST(IntervalTree, IntervalsSharingOneEndPointOverlap) {
  // [0,3] ends where the query begins and sits left of the root; [10,12]
  // begins where the query ends and is the root.
  const IntervalTree left = TreeOf({{1, 10, 12}, {2, 0, 3}, {3, 0, 2}});
  // [0,2] ends one short of the query and must stay out, although it has the same lo as a match.
  EXPECT_EQ(left.Overlaps(3, 10), (Intervals{{2, 0, 3}, {1, 10, 12}}));
  // [5,9] begins at the query's last point and lies in a right subtree.
  const IntervalTree right = TreeOf({{1, 0, 1}, {2, 5, 9}});
  EXPECT_EQ(right.Overlaps(2, 5), (Intervals{{2, 5, 9}}));
  EXPECT_EQ(right.Overlaps(1, 1), (Intervals{{1, 0, 1}}));
  EXPECT_EQ(right.Overlaps(2, 4), Intervals{});
  EXPECT_EQ(right.Overlaps(10, 20), Intervals{});
}

// ContainedInterval asks whether a single stored interval covers the query, ContainsInterval
// whether exactly that interval is stored. With [0,11] in the tree, [4,7] is contained but not
// stored, and [5,12] fails both because it runs one past the end.
TEST(IntervalTree, ContainmentAndEquality) {
  const IntervalTree block = TreeOf({{1, 0, 11}});
  EXPECT_TRUE(block.ContainedInterval(4, 7));
  EXPECT_FALSE(block.ContainsInterval(4, 7));
  EXPECT_TRUE(block.ContainsInterval(0, 11));
  EXPECT_TRUE(block.ContainedInterval(0, 11));
  EXPECT_FALSE(block.ContainedInterval(-1, 5));
  EXPECT_FALSE(block.ContainedInterval(5, 12));

  // The holder of [7,8] lies left of a root that begins before 7.
  const IntervalTree nested = TreeOf({{1, 5, 6}, {2, 0, 100}, {3, 10, 12}});
  EXPECT_TRUE(nested.ContainedInterval(7, 8));
  EXPECT_FALSE(nested.ContainsInterval(7, 8));
  EXPECT_TRUE(nested.ContainsInterval(10, 12));
  EXPECT_FALSE(nested.ContainedInterval(50, 101));

  const IntervalTree empty;
  EXPECT_FALSE(empty.ContainedInterval(0, 0));
  EXPECT_FALSE(empty.ContainsInterval(0, 0));
  EXPECT_EQ(empty.Overlaps(INT_MIN, INT_MAX), Intervals{});
}

// A bound at INT_MIN or INT_MAX leaves no room for stepping one below or above it, so searches
// have to compare the bounds as they are.
TEST(IntervalTree, WholeRangeIntervalWorksAtTheExtremes) {
  const IntervalTree tree = TreeOf({{1, 4, 7}, {9, INT_MIN, INT_MAX}, {2, INT_MAX, INT_MAX}});
  EXPECT_EQ(tree.Overlaps(INT_MIN, INT_MIN), (Intervals{{9, INT_MIN, INT_MAX}}));
  EXPECT_EQ(tree.Overlaps(INT_MAX, INT_MAX),
            (Intervals{{9, INT_MIN, INT_MAX}, {2, INT_MAX, INT_MAX}}));
  EXPECT_EQ(tree.Overlaps(5, 5), (Intervals{{9, INT_MIN, INT_MAX}, {1, 4, 7}}));
  EXPECT_TRUE(tree.ContainsInterval(INT_MIN, INT_MAX));
  EXPECT_TRUE(tree.ContainedInterval(INT_MIN, INT_MAX));
  EXPECT_TRUE(tree.ContainedInterval(-5, 100));
}

TEST(IntervalTree, RandomTreesAgreeWithABruteForceSearch) {
  // The fixed seed repeats the same engine sequence on each run. How the distributions map it to
  // integers is up to the standard library, so another library may build other trees.
  std::mt19937 random(12345);
  // There are 121 possible values of lo, and the last round inserts 286 intervals, so equal lo are
  // certain to occur and the tie order is tested too.
  std::uniform_int_distribution<int> point(-60, 60);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20; ++round) {
    Intervals inserted;
    IntervalTree tree;
    const int count = 1 + round * 15;
    for (int i = 0; i < count; ++i) {
      const int lo = point(random);
      // The tag is the insertion number, so two intervals with the same bounds still differ and a
      // wrong order between them fails the comparison.
      inserted.push_back({i, lo, lo + length(random)});
      tree.Insert(i, inserted.back().lo, inserted.back().hi);
    }
    for (int query = 0; query < 200; ++query) {
      const int lo = point(random);
      const int hi = lo + length(random);
      ASSERT_EQ(tree.Overlaps(lo, hi), Expected(inserted, lo, hi)) << lo << ' ' << hi;
      const bool contains = std::any_of(inserted.begin(), inserted.end(), [&](const Interval& i) {
        return i.lo == lo && i.hi == hi;
      });
      const bool contained = std::any_of(inserted.begin(), inserted.end(), [&](const Interval& i) {
        return i.lo <= lo && i.hi >= hi;
      });
      ASSERT_EQ(tree.ContainsInterval(lo, hi), contains) << lo << ' ' << hi;
      ASSERT_EQ(tree.ContainedInterval(lo, hi), contained) << lo << ' ' << hi;
    }
  }
}

TEST(IntervalTree, SortedInsertionsStayBalanced) {
  for (const bool ascending : {true, false}) {
    IntervalTree tree;
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
      // Both directions are worst cases for a tree without rebalancing, which would become a chain
      // of 100000 nodes.
      const int lo = ascending ? i : kCount - i;
      tree.Insert(i, lo, lo + 1);
    }
    // The bound comes to about 33.2, so a height of 33 is the most that passes.
    EXPECT_LE(tree.Height(), 2 * std::log2(kCount + 1.0));
    // Just [499,500] and [500,501] touch the point 500. Both are present in either direction.
    EXPECT_EQ(tree.Overlaps(500, 500).size(), 2u);
  }
  IntervalTree same;  // all equal lo go left
  for (int i = 0; i < 1000; ++i) same.Insert(i, 3, 4);
  EXPECT_LE(same.Height(), 2 * std::log2(1001.0));
  // The query touches each [3,4] at its first point, and the latest insertion must lead.
  EXPECT_EQ(same.Overlaps(0, 3).front().tag, 999);
}

TEST(IntervalTree, IteratorYieldsTheWalkAndStartsOver) {
  const IntervalTree tree = TreeOf({{1, 8, 11}, {2, 0, 3}, {3, 4, 7}});
  IntervalOverlapIterator it(tree, 3, 8);
  Intervals seen;
  IntervalTag tag = 0;
  int lo = 0;
  int hi = 0;
  while (it.Next(tag, lo, hi)) seen.push_back({tag, lo, hi});
  EXPECT_EQ(seen, (Intervals{{2, 0, 3}, {3, 4, 7}, {1, 8, 11}}));
  // A finished iterator keeps returning false until Reset puts it back at the first overlap.
  EXPECT_FALSE(it.Next(tag, lo, hi));
  it.Reset();
  ASSERT_TRUE(it.Next(tag, lo, hi));
  EXPECT_EQ(tag, 2);
}

TEST(IntervalTree, ApplyToOverlapsAndDumpText) {
  const IntervalTree tree = TreeOf({{7, 0, 3}, {-1, 4, 7}});
  int calls = 0;
  tree.ApplyToOverlaps(2, 2, [&calls](IntervalTag tag, int lo, int hi) {
    ++calls;
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
  });
  EXPECT_EQ(calls, 1);

  ::testing::internal::CaptureStderr();
  tree.DumpOverlaps(3, 10);
  tree.DumpOverlaps(20, 30);
  // Each interval is followed by a blank, the last one included, so a query without overlaps also
  // ends its line with a blank.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[3,10] overlaps 7:[0,3] -1:[4,7] \n[20,30] overlaps \n");
}

TEST(IntervalTree, WriteAndReadBackKeepsTheWalk) {
  const IntervalTree tree =
      TreeOf({{1, 0, 3}, {2, 0, 3}, {3, INT_MIN, INT_MAX}, {LONG_MAX, 4, 4}, {-9, 2, 8}});
  ScratchFile scratch;
  ASSERT_EQ(tree.Write(scratch.file()), 0);
  const std::string contents = scratch.Contents();
  // The count comes first, then tag, lo and hi of each interval in walk order. Tag 2 therefore
  // precedes tag 1, although it was inserted later.
  EXPECT_EQ(contents,
            "5.3.-2147483648.2147483647.2.0.3.1.0.3.-9.2.8." + std::to_string(LONG_MAX) + ".4.4.");

  IntervalTree read = TreeOf({{42, 1, 1}});  // emptied by Read
  ASSERT_EQ(read.Read(scratch.file()), 0);
  EXPECT_EQ(All(read), All(tree));
  EXPECT_EQ(read.Overlaps(0, 0), tree.Overlaps(0, 0));
}

// Plain insertion in file order would turn equal lo round and give 3, 2, 4, 1. Read has to keep
// them as they stand in the file, or each write and read would reverse them.
TEST(IntervalTree, ReadingKeepsTheFileOrderAmongEqualLo) {
  ScratchFile scratch("4.1.5.6.2.0.9.3.0.1.4.5.6.");
  IntervalTree tree;
  ASSERT_EQ(tree.Read(scratch.file()), 0);
  EXPECT_EQ(All(tree), (Intervals{{2, 0, 9}, {3, 0, 1}, {1, 5, 6}, {4, 5, 6}}));
}

TEST(IntervalTree, DamagedFilesFailKeepingTheIntervalsRead) {
  // An interval counts only when tag, lo and hi have all been read. In the second case 6 and 4 are
  // there but hi is missing, so [0,3] alone is kept.
  const struct {
    const char* contents;
    Intervals kept;
  } cases[] = {
      {"", {}},
      {"2.5.0.3.6.4.", {{5, 0, 3}}},
      {"2.5.0.3.6.4.x.", {{5, 0, 3}}},
      {"3.5.0.3.6.0.4.7.", {{5, 0, 3}, {6, 0, 4}}},  // equal lo keep the file order
      {"-1.", {}},
  };
  for (const auto& c : cases) {
    ScratchFile scratch(c.contents);
    IntervalTree tree;
    // Read reports the failure but does not empty the tree, so a caller must go by the result and
    // not by what the tree holds.
    EXPECT_EQ(tree.Read(scratch.file()), -1) << c.contents;
    EXPECT_EQ(All(tree), c.kept) << c.contents;
  }
}

}  // namespace
}  // namespace korvex
