// The common-block, variable-universe and reachability problems on small
// programs: which blocks are included where, their pieces, the computed
// variables with their overlaps, and the written forms of the annotations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "activity/activity_queries.h"
#include "activity/common_problem.h"
#include "activity/problem_manager.h"
#include "activity/reach_problem.h"
#include "activity/var_universe_problem.h"
#include "interproc/annotation_names.h"
#include "treetools/index_set.h"
#include "unit/activity/problem_test_support.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

using problem_testing::AnalysedSource;
using problem_testing::BindAnalysisOptions;
using summary_testing::ScopedOptions;

// The tests turn the solved annotations of a call graph node into short strings, so that one
// comparison checks both content and order. Each test binds the options first, because the
// AnalysedSource constructor reads AD_TOP, AD_IVARS and AD_OVARS while it builds the graph and
// puts the initial annotations; asking a node for its map, pieces, names or overlaps afterwards is
// what solves the problem. The last tests need less: one sends annotations through a file and
// back, and one checks the length arithmetic alone.
int Counter(CallGraphNode& node, const char* block) {
  const auto* annot = NodeAnnot<CommonAnnot>(node, kCommonAnnotName, true);
  const CommonMapEntry* entry = annot->map.Lookup(block);
  // A block missing from the map gives -1, which keeps it apart from a block that is present with
  // any counter of zero or more.
  return entry == nullptr ? -1 : entry->counter;
}

// Querying the full int range returns every piece of the block. Both ends are inclusive, so two
// neighbouring 4-byte variables read as [0,3][4,7].
std::string Pieces(CallGraphNode& node, const char* block) {
  std::string text;
  for (const Interval& piece :
       getIntervalTreeForCommon(node, block).Overlaps(INT32_MIN, INT32_MAX)) {
    text += "[" + std::to_string(piece.lo) + "," + std::to_string(piece.hi) + "]";
  }
  return text;
}

std::string Computed(CallGraphNode& node) {
  const LocalGlobalRefMap& map = getComputedInternalNames(node);
  std::string text;
  // Indices start at 1 and MaxIndex is itself valid, so the position of a name in the text is the
  // index that getOverlaps takes.
  for (int i = 1; i <= map.MaxIndex(); ++i) text += map.FromIndex(i)->PrintName() + " ";
  return text;
}

// The sorted iterator makes the text independent of the order in which members were inserted.
std::string Members(const IndexSet& set) {
  std::string text;
  for (IndexSetSortedIterator it(set); it.Current() != nullptr; ++it) {
    text += std::to_string(it.Current()->key()) + " ";
  }
  return text;
}

class CommonAndVariableProblems : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so bindings added in one body do not carry over to
  // the next.
  ScopedOptions options_;
};

TEST_F(CommonAndVariableProblems, BlockCarriedThroughAProcedureThatDoesNotDeclareIt) {
  BindAnalysisOptions("t", "x", "y");
  AnalysedSource program("problem_commons.f");
  EXPECT_EQ(Counter(program.Node("l"), "/b/"), 2);
  EXPECT_EQ(Counter(program.Node("s"), "/b/"), 2);  // 1 from below, raised by t
  EXPECT_EQ(Counter(program.Node("t"), "/b/"), 2);
  EXPECT_EQ(Pieces(program.Node("l"), "/b/"), "[0,3][4,7]");
  EXPECT_EQ(Pieces(program.Node("s"), "/b/"), "[-2147483648,2147483647]");
  // The whole-block piece does not absorb the finer ones: all three stay in the tree, the one with
  // the lowest start first.
  EXPECT_EQ(Pieces(program.Node("t"), "/b/"), "[-2147483648,2147483647][0,3][4,7]");
  // Unreachable from t: no included block there.
  EXPECT_EQ(Counter(program.Node("p2"), "/c/"), -1);
}

TEST_F(CommonAndVariableProblems, BlockOfTwoCalleesIsWholeInTheirCaller) {
  BindAnalysisOptions("p2", "", "");
  AnalysedSource program("problem_commons.f");
  EXPECT_EQ(Counter(program.Node("p2"), "/c/"), 2);
  EXPECT_EQ(Pieces(program.Node("p2"), "/c/"), "[-2147483648,2147483647]");
  // A name reads block, offset, length. The whole block would need 4294967296 bytes, which does
  // not fit in 32 bits, so its length is 4294967295.
  EXPECT_EQ(Computed(program.Node("p2")), "/c/.-2147483648.4294967295 ");
}

TEST_F(CommonAndVariableProblems, CallerKeepsCalleePiecesThatItsOwnDoNotHold) {
  BindAnalysisOptions("p3", "", "");
  AnalysedSource program("problem_commons.f");
  CallGraphNode& p3 = program.Node("p3");
  EXPECT_EQ(Pieces(p3, "/d/"), "[0,7][4,11][16,23]");
  // a, b and c are relevant (in common); b, unused here, is no piece: it
  // shares storage with the callee's piece only.
  EXPECT_EQ(Computed(p3), "/d/.0.8 /d/.8.8 /d/.16.8 /d/.4.8 ");
  EXPECT_EQ(Members(getOverlaps(p3, 1)), "1 4 ");
  // Index 2 covers bytes 8 to 15 and meets only the piece [4,11]. It does not list itself, since
  // no piece [8,15] exists.
  EXPECT_EQ(Members(getOverlaps(p3, 2)), "4 ");
  EXPECT_EQ(Members(getOverlaps(p3, 3)), "3 ");
  // The relation is therefore not symmetric: index 4 shares bytes 8 to 11 with index 2 but lists
  // only indices that are pieces.
  EXPECT_EQ(Members(getOverlaps(p3, 4)), "1 4 ");
}

TEST_F(CommonAndVariableProblems, SavedLocalTravelsUpEveryLevel) {
  BindAnalysisOptions("t4", "x", "x");
  AnalysedSource program("problem_commons.f");
  for (const char* name : {"l4", "m4", "t4"}) {
    EXPECT_NE(Computed(program.Node(name)).find("l4+s.0.4"), std::string::npos) << name;
  }
  // As the top, t4 receives both pseudo blocks, which take indices 2 and 3 and leave index 4 to
  // the saved local.
  EXPECT_EQ(Computed(program.Node("t4")),
            "x.0.4 /$$ivarcommon/.-2147483648.4294967295 "
            "/$$ovarcommon/.-2147483648.4294967295 l4+s.0.4 ");
  EXPECT_EQ(Members(getOverlaps(program.Node("t4"), 4)), "4 ");
}

TEST_F(CommonAndVariableProblems, ReachabilityFollowsCallsFromTheTop) {
  BindAnalysisOptions("t", "x", "y");
  AnalysedSource program("problem_commons.f");
  EXPECT_TRUE(isReachableFromTop(program.Node("l")));
  EXPECT_TRUE(isReachableFromRoot(program.Node("s")));
  // Nodes outside the calls made from t are still in the graph; they are only marked as not
  // reached.
  EXPECT_FALSE(isReachableFromTop(program.Node("p2")));
  EXPECT_FALSE(isReachableFromRoot(program.Node("q3")));
}

// Writes the annotation and reads it into a fresh one of the same kind.
template <typename Annot>
std::unique_ptr<Annot> RoundTrip(const Annot& annot) {
  const std::string path = ::testing::TempDir() + "/problem_annot.txt";
  FormattedFile out;
  EXPECT_EQ(out.Open(path.c_str(), "w"), 0);
  EXPECT_EQ(annot.WriteUpCall(out), 0);
  // The writer is closed before the same path is opened for reading, so that the reader finds the
  // complete text.
  out.Close();
  FormattedFile in;
  EXPECT_EQ(in.Open(path.c_str(), "r"), 0);
  auto read = std::make_unique<Annot>();
  EXPECT_EQ(read->ReadUpCall(in), 0);
  std::remove(path.c_str());
  return read;
}

TEST_F(CommonAndVariableProblems, AnnotationsReadBackAsWritten) {
  BindAnalysisOptions("p3", "", "");
  AnalysedSource program("problem_commons.f");
  CallGraphNode& p3 = program.Node("p3");
  // The result is dropped: the call is there to have the annotations computed before they are
  // fetched from the node below.
  getOverlaps(p3, 1);
  const auto& common = *NodeAnnot<CommonAnnot>(p3, kCommonAnnotName, false);
  const auto commonRead = RoundTrip(common);
  const CommonMapEntry* d = commonRead->map.Lookup("/d/");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->counter, 2);
  // The last piece is [16,23], so the block is 23 + 1 = 24 bytes long.
  EXPECT_EQ(d->size, 24u);
  EXPECT_EQ(d->it.Overlaps(INT32_MIN, INT32_MAX),
            common.map.Lookup("/d/")->it.Overlaps(INT32_MIN, INT32_MAX));

  auto& vars = *NodeAnnot<KorvexVarAnnot>(p3, kVarAnnotName, false);
  auto varsRead = RoundTrip(vars);
  ASSERT_EQ(varsRead->NumElts(), 4);
  EXPECT_EQ(varsRead->map.FromIndex(4)->PrintName(), "/d/.4.8");
  EXPECT_EQ(Members(varsRead->Overlaps(1)), "1 4 ");

  // Only one of the two flags is set, so a reader that mixed them up would be noticed.
  KorvexReachAnnot reach;
  reach.reachable_from_top = true;
  const auto reachRead = RoundTrip(reach);
  EXPECT_FALSE(reachRead->reachable_from_root);
  EXPECT_TRUE(reachRead->reachable_from_top);
}

TEST(LengthCompute, WholeBlockAndPseudoBlockHaveTheLargestLength) {
  // The full range holds one byte more than an unsigned 32-bit length can express, so it gets the
  // same length as the range one byte shorter. Going back from that length yields the shorter end:
  // -2147483648 + 4294967295 - 1 = 2147483646.
  EXPECT_EQ(LengthCompute(INT32_MIN, INT32_MAX), 0xFFFFFFFFu);
  EXPECT_EQ(LengthCompute(INT32_MIN, INT32_MAX - 1), 0xFFFFFFFFu);
  EXPECT_EQ(PieceEnd(INT32_MIN, 0xFFFFFFFFu), INT32_MAX - 1);
  EXPECT_EQ(LengthCompute(4, 11), 8u);
}

}  // namespace
}  // namespace korvex
