// The dependence bit matrix: closure, compression, intermediates, and its
// dump, log and written forms.
#include "activity/square_matrix.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "unit/program/summary_file_support.h"

namespace korvex {
namespace {

SquareMatrix With(int n, const std::vector<std::pair<int, int>>& elements) {
  SquareMatrix m(n);
  for (const auto& [i, j] : elements) m.SetElementOn(i, j);
  return m;
}

std::vector<std::pair<int, int>> Elements(const SquareMatrix& m) {
  std::vector<std::pair<int, int>> set;
  for (int i = 1; i <= m.Size(); ++i) {
    for (int j = 1; j <= m.Size(); ++j) {
      if (m.Value(i, j)) set.emplace_back(i, j);
    }
  }
  return set;
}

using Pairs = std::vector<std::pair<int, int>>;

TEST(SquareMatrix, ClosureIsReflexiveTransitiveOnNonIsolatedIndicesOnly) {
  SquareMatrix m = With(4, {{1, 2}, {2, 3}});
  m.Closure();
  // 4 has neither row nor column: no diagonal element.
  EXPECT_EQ(Elements(m), (Pairs{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}));
}

TEST(SquareMatrix, ClosureFollowsCyclesAndChainsAcrossWords) {
  // A chain 1 -> 40 -> 70 -> 5 and a cycle 70 -> 5 -> 70, over three words.
  SquareMatrix m = With(90, {{1, 40}, {40, 70}, {70, 5}, {5, 70}, {89, 90}});
  m.Closure();
  for (int target : {40, 70, 5}) EXPECT_TRUE(m.Value(1, target)) << target;
  EXPECT_TRUE(m.Value(5, 5));
  EXPECT_TRUE(m.Value(70, 70));
  EXPECT_TRUE(m.Value(5, 70));
  EXPECT_FALSE(m.Value(70, 40));
  EXPECT_FALSE(m.Value(40, 1));
  EXPECT_FALSE(m.Value(1, 89));
  EXPECT_TRUE(m.Value(89, 90));
  EXPECT_FALSE(m.Value(2, 2));
}

TEST(SquareMatrix, ClosureOfALongChainReachesTheEnd) {
  const int n = 300;
  SquareMatrix m(n);
  for (int i = n; i > 1; --i) m.SetElementOn(i, i - 1);  // n -> n-1 -> ... -> 1
  m.Closure();
  EXPECT_TRUE(m.Value(n, 1));
  EXPECT_TRUE(m.Value(150, 1));
  EXPECT_FALSE(m.Value(1, 2));
}

TEST(SquareMatrix, CompressKeepsOnlyMaskedIndicesRenumbered) {
  const SquareMatrix m = With(4, {{1, 3}, {3, 4}, {2, 1}, {4, 4}});
  // 1 -> 2, 3 -> 1, 2 and 4 dropped.
  const SquareMatrix c = m.CompressUnderMask(2, {-1, 2, -1, 1, -1});
  EXPECT_EQ(Elements(c), (Pairs{{2, 1}}));
}

TEST(SquareMatrix, IntermediatesLieBetweenMarkedIndicesInOnePass) {
  // 1 -> 2 -> 3 -> 4 with 1 and 4 marked: 2 lies between 1 and 4, and 3
  // between 2 (marked earlier in the pass) and 4; 5 only feeds 1.
  const SquareMatrix chain = With(5, {{1, 2}, {2, 3}, {3, 4}, {2, 4}, {5, 1}});
  std::vector<bool> marks = {false, true, false, false, true, false};
  chain.IdentifyIntermediates(marks);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, true, true, true, false}));
  // 1 -> 3 -> 2 -> 4: when 2 is visited 3 is not marked yet, and 3 then
  // finds no marked target; one pass marks neither.
  const SquareMatrix backwards = With(4, {{1, 3}, {3, 2}, {2, 4}});
  std::vector<bool> backMarks = {false, true, false, false, true};
  backwards.IdentifyIntermediates(backMarks);
  EXPECT_EQ(backMarks, (std::vector<bool>{false, true, false, false, true}));
}

TEST(SquareMatrix, DumpShowsNonEmptyIndicesWithColumnNamesDownwards) {
  const SquareMatrix m = With(3, {{1, 3}});
  const std::vector<std::string> names = {"ab", "unused", "c"};
  const std::string row = std::string(28, ' ');
  const std::string blank = std::string(31, ' ');
  EXPECT_EQ(m.DumpText(&names), row + "ab 01\n" + std::string(29, ' ') + "c 00\n" + blank + "ac\n" +
                                    blank + "b \n" + blank + "  \n" + blank + "  \n" + blank +
                                    "  \n" + blank + "  \n");
  // Without names the indices stand in.
  EXPECT_EQ(m.DumpText(),
            std::string(29, ' ') + "1 01\n" + std::string(29, ' ') + "3 00\n" + blank + "13\n");
}

TEST(SquareMatrix, LogListsEachNonEmptyRow) {
  EXPECT_EQ(With(3, {{1, 2}, {1, 3}, {3, 1}}).LogText(), "  1 -> 2 3 \n  3 -> 1 \n");
  EXPECT_EQ(SquareMatrix(3).LogText(), "");
}

TEST(SquareMatrix, WrittenFormRoundTripsAndRejectsDamage) {
  const SquareMatrix m = With(40, {{1, 40}, {33, 2}, {40, 40}});
  SquareMatrix read;
  summary_testing::RoundTrip([&](FormattedFile& file) { return m.Write(file); },
                             [&](FormattedFile& file) { return read.Read(file, 40); });
  EXPECT_EQ(read, m);
  EXPECT_EQ(read.WordsPerRow(), 2);
  SquareMatrix empty(5);
  summary_testing::RoundTrip([&](FormattedFile& file) { return SquareMatrix(0).Write(file); },
                             [&](FormattedFile& file) { return empty.Read(file, 0); });
  EXPECT_EQ(empty.Size(), 0);
  // A row beyond the size, and a bit beyond the last column, are damage.
  SquareMatrix damaged;
  summary_testing::RoundTrip(
      [](FormattedFile& file) {
        return file.Write(2) | file.Write(1) | file.Write(5) | file.Write(1u);
      },
      [&](FormattedFile& file) { return damaged.Read(file, 2); }, -1);
  summary_testing::RoundTrip(
      [](FormattedFile& file) {
        return file.Write(2) | file.Write(1) | file.Write(0) | file.Write(4u);
      },
      [&](FormattedFile& file) { return damaged.Read(file, 2); }, -1);
  EXPECT_EQ(damaged.Size(), 0);
  // A stored size other than the names beside it allow is damage, refused
  // before a matrix of that size is made (the largest would not fit in
  // memory).
  for (const int stored : {3, 1, 2147483647}) {
    summary_testing::RoundTrip(
        [&](FormattedFile& file) { return file.Write(stored) | file.Write(0); },
        [&](FormattedFile& file) { return damaged.Read(file, 2); }, -1);
  }
  EXPECT_EQ(damaged.Size(), 0);
}

}  // namespace
}  // namespace korvex
