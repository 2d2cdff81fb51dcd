// The written form of flow graphs: round trips with out-lists reversed,
// persistent and transient annotations, reading codes of annotations, and
// damaged or foreign files.
#include <gtest/gtest.h>

#include <string>

#include "flow_graph_test_support.h"
#include "interproc/flow_graph.h"
#include "options/binding_opt.h"
#include "test_annotations.h"
#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::AllOutEdges;
using testing::CodedAnnot;
using testing::CountAnnot;
using testing::DependentAnnot;
using testing::kCountAnnot;
using testing::kDependentAnnot;
using testing::LabelledEdge;
using testing::LabelledGraph;
using testing::LabelOf;
using testing::ScratchFile;
using testing::ValueOf;
using testing::Visit;

// Writes labelled graphs to scratch files, reads the text into fresh graphs and compares the two
// through their labels. Written and ReadBack are the two halves of each round trip; the
// two-argument ReadBack hands the result code to tests that expect a failure. Other tests work on
// a single annotation table, or assemble a file item by item to reach identities that a real graph
// would not write. The fixture supplies the options and zeroes the solve counters, which tell a
// value that was read from one that was computed again.
std::string Written(const FlowGraph& graph) {
  ScratchFile scratch;
  EXPECT_EQ(graph.Write(scratch.file()), 0);
  return scratch.Contents();
}

// Reads the text into a fresh graph; the code Read returned goes to `code`.
std::unique_ptr<LabelledGraph> ReadBack(const std::string& text, int& code) {
  ScratchFile scratch(text);
  auto graph = std::make_unique<LabelledGraph>();
  code = graph->Read(scratch.file());
  return graph;
}

// For text that must read without error; a nonzero code is reported as a failure, but the graph is
// still returned.
std::unique_ptr<LabelledGraph> ReadBack(const std::string& text) {
  int code = 0;
  auto graph = ReadBack(text, code);
  EXPECT_EQ(code, 0);
  return graph;
}

// The unordered walk also visits nodes that the root does not reach, such as u. The result is null
// when no node has the label, so callers that dereference it must ask for one that exists.
FlowGraphNode* NodeLabelled(const FlowGraph& graph, const std::string& label) {
  for (FlowGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    if (LabelOf(it.Current()) == label) return it.Current();
  }
  return nullptr;
}

// Root a; u is not reachable from it; a has a self loop and two edges to b.
std::unique_ptr<LabelledGraph> SampleGraph() {
  auto graph = LabelledGraph::Make({"a", "b", "c", "d", "u"},
                                   {"ab", "ac", "ad", "bd", "cd", "ca", "aa", "ub"});
  // The second edge gets a label of its own, because two edges both called "a>b" could not be told
  // apart in the out-lists.
  graph->CreateEdge<LabelledEdge>(*graph->Node("a"), *graph->Node("b"), "second a>b");
  return graph;
}

class GraphFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    testing::ResetSolveCounts();
  }
  void TearDown() override { GlobalBindingOpt.reset(); }
};

TEST_F(GraphFiles, RoundTripKeepsNodesAndRootAndReversesEachOutList) {
  auto graph = SampleGraph();
  auto copy = ReadBack(Written(*graph));

  EXPECT_EQ(Visit(*copy, Unordered), "a b c d u");
  EXPECT_EQ(LabelOf(copy->GetRoot()), "a");
  EXPECT_EQ(copy->nodeCount(), 5u);
  // Eight edges come from the list in SampleGraph and the ninth is the extra one from a to b.
  EXPECT_EQ(copy->edgeCount(), 9u);
  EXPECT_EQ(AllOutEdges(*graph),
            "a: second a>b a>a a>d a>c a>b; b: b>d; c: c>a c>d; d: ; u: u>b; ");
  EXPECT_EQ(AllOutEdges(*copy), "a: a>b a>c a>d a>a second a>b; b: b>d; c: c>d c>a; d: ; u: u>b; ");

  // The depth-first orders of a graph read back follow the reversed lists.
  auto fork = LabelledGraph::Make({"r", "x", "y"}, {"rx", "ry"});
  // The edge to y was created last and heads the list of r, so y is visited first; after one round
  // trip x heads it.
  EXPECT_EQ(Visit(*fork, PreOrder), "r y x");
  EXPECT_EQ(Visit(*ReadBack(Written(*fork)), PreOrder), "r x y");

  // Reversed twice: the original order again.
  EXPECT_EQ(AllOutEdges(*ReadBack(Written(*copy))), AllOutEdges(*graph));
}

TEST_F(GraphFiles, GraphWithoutRootOrNodesReadsBack) {
  auto rootless = LabelledGraph::Make({"a", "b"}, {"ab"});
  // Takes away the root that Make set, so the file has to record that there is none.
  rootless->SetRoot(nullptr);
  auto copy = ReadBack(Written(*rootless));
  EXPECT_EQ(copy->GetRoot(), nullptr);
  EXPECT_EQ(Visit(*copy, Unordered), "a b");

  LabelledGraph empty;
  auto empty_copy = ReadBack(Written(empty));
  EXPECT_EQ(empty_copy->nodeCount(), 0u);
  EXPECT_EQ(empty_copy->GetRoot(), nullptr);
}

TEST_F(GraphFiles, GraphWithDeletedPartsWritesWhatIsLeft) {
  auto graph = SampleGraph();
  // Takes the edges a>c, c>d and c>a along. With the edge of u deleted next, nine edges become
  // five. The nodes d and u after the gap must still be found by the edges that name them.
  graph->DeleteNode(*graph->Node("c"));
  graph->DeleteEdge(*FlowGraphNodeOutEdgeIterator(*graph->Node("u")).Current());
  auto copy = ReadBack(Written(*graph));
  EXPECT_EQ(Visit(*copy, Unordered), "a b d u");
  EXPECT_EQ(copy->edgeCount(), 5u);
  EXPECT_EQ(AllOutEdges(*copy), "a: a>b a>d a>a second a>b; b: b>d; d: ; u: ; ");
}

TEST_F(GraphFiles, PersistentAnnotationsComeBackAndTransientOnesAreRecomputed) {
  auto graph = SampleGraph();
  // Count on every node and edge; dependent (transient) on every node.
  graph->Node("c")->GetAnnotation(kDependentAnnot, true);
  // The dependent annotation rests on the count, so the single demand above has filled in both
  // kinds, with one solve of the count.
  ASSERT_EQ(testing::CountSolves(), 1);
  const int count_of_d = ValueOf<CountAnnot>(*graph->Node("d"), kCountAnnot);
  FlowGraphEdge& bd = *FlowGraphNodeOutEdgeIterator(*graph->Node("b")).Current();
  const int count_of_bd = ValueOf<CountAnnot>(bd, kCountAnnot);

  auto copy = ReadBack(Written(*graph));
  FlowGraphNode& d = *NodeLabelled(*copy, "d");
  EXPECT_EQ(ValueOf<CountAnnot>(d, kCountAnnot), count_of_d);
  // The count alone came back; -1 below is what ValueOf gives for an annotation that is not there.
  EXPECT_EQ(d.annotations().NumberOfEntries(), 1);
  EXPECT_EQ(ValueOf<DependentAnnot>(d, kDependentAnnot), -1);
  FlowGraphEdge& copied_bd = *FlowGraphNodeOutEdgeIterator(*NodeLabelled(*copy, "b")).Current();
  EXPECT_EQ(LabelOf(&copied_bd), "b>d");
  EXPECT_EQ(ValueOf<CountAnnot>(copied_bd, kCountAnnot), count_of_bd);

  // Demand recomputes the transient one from the persistent one read back.
  auto* dependent = static_cast<DependentAnnot*>(d.GetAnnotation(kDependentAnnot, true));
  ASSERT_NE(dependent, nullptr);
  // The root's count of 100 plus one, taken from the value that was read: the count solver still
  // stands at one run, while the dependent one has run once for each graph.
  EXPECT_EQ(dependent->value(), 101);
  EXPECT_EQ(testing::CountSolves(), 1);
  EXPECT_EQ(testing::DependentSolves(), 2);
}

// The expected text is built item by item: the number of annotations, the two names in the order
// they were put, and the 7 of the count. The 5 of the dependent annotation must not appear, but
// its name and its share in the number do.
TEST_F(GraphFiles, TransientAnnotationIsWrittenAsItsNameAlone) {
  auto graph = LabelledGraph::Make({"a"}, {});
  FlowGraphNode& a = *graph->Node("a");
  a.PutAnnotation(std::make_unique<DependentAnnot>(5));
  a.PutAnnotation(std::make_unique<CountAnnot>(7));

  ScratchFile written;
  ASSERT_EQ(a.annotations().Write(written.file()), 0);
  ScratchFile expected;
  expected.file().Write(2u);
  expected.file().WriteString(kDependentAnnot);
  expected.file().WriteString(kCountAnnot);
  expected.file().Write(7);
  EXPECT_EQ(written.Contents(), expected.Contents());
}

// The annotation with the code is put first and a plain count second, so `count_kept` tells
// whether reading went on after the code.
struct ReadCodeCase {
  int code;         // what the first annotation's ReadUpCall answers
  int result;       // what reading the table answers
  int kept;         // annotations kept
  bool count_kept;  // the second annotation was read
};

// 0 keeps, 1 drops silently, any other code drops and ends reading.
const ReadCodeCase kReadCodeCases[] = {
    {0, 0, 2, true},
    {1, 0, 1, true},
    {2, 2, 0, false},
    {-1, -1, 0, false},
};

TEST_F(GraphFiles, AnnotationReadCodesDecideWhatIsKept) {
  for (const ReadCodeCase& c : kReadCodeCases) {
    SCOPED_TRACE(c.code);
    auto graph = LabelledGraph::Make({"a", "b"}, {});
    graph->Node("a")->PutAnnotation(std::make_unique<CodedAnnot>(c.code));
    graph->Node("a")->PutAnnotation(std::make_unique<CountAnnot>(7));
    ScratchFile scratch;
    ASSERT_EQ(graph->Node("a")->annotations().Write(scratch.file()), 0);
    scratch.Rewind();

    FlowGraphAnnotTable table;
    // With code 1 the first annotation is dropped and the count still read, so one is kept and the
    // result is 0. With code 2 reading stops at once: nothing is kept and the 2 is passed on as
    // the result.
    EXPECT_EQ(table.Read(scratch.file(), *graph->Node("b")), c.result);
    EXPECT_EQ(table.NumberOfEntries(), c.kept);
    EXPECT_EQ(table.Query(kCountAnnot) != nullptr, c.count_kept);
  }
}

// Writing needs no manager, so Written succeeds; reading has to find one by name to make the
// annotation. In a file an unknown name gives an error code, where a demand for it would end the
// process.
TEST_F(GraphFiles, AnnotationWithoutRegisteredManagerFailsTheRead) {
  auto graph = LabelledGraph::Make({"a", "b"}, {"ab"});
  graph->Node("b")->PutAnnotation(std::make_unique<FlowGraphAnnot>("KorvexRetiredAnnot"));
  int code = 0;
  auto copy = ReadBack(Written(*graph), code);
  EXPECT_EQ(code, -1);
}

TEST_F(GraphFiles, EveryTruncationOfAWrittenGraphFailsToRead) {
  auto graph = SampleGraph();
  // Puts annotations on the graph, so that some of the cuts fall inside annotation tables.
  graph->Node("b")->GetAnnotation(kDependentAnnot, true);
  const std::string text = Written(*graph);
  // Starts with the empty text and stops one character short of the whole, so even the loss of the
  // last character has to be noticed.
  for (std::size_t length = 0; length < text.size(); ++length) {
    int code = 0;
    ReadBack(text.substr(0, length), code);
    EXPECT_NE(code, 0) << "read succeeded with the first " << length << " characters";
  }
}

// Files assembled item by item: one node "a" known as 16, node "b" as 32.
struct CraftedGraph {
  const char* title;
  long second_identity;
  long root;
  long edge_src;
  long edge_sink;
  int result;
};

// Each bad row breaks one rule and keeps the rest valid. 48 belongs to neither node, and 0 is the
// null identity. In the fifth row both nodes claim 16, so the root and the edge do name a node and
// the duplicate alone must cause the refusal.
const CraftedGraph kCraftedGraphs[] = {
    {"well formed", 32, 16, 16, 32, 0},
    {"root names no node", 32, 48, 16, 32, -1},
    {"edge source names no node", 32, 16, 48, 32, -1},
    {"edge sink is null", 32, 16, 16, 0, -1},
    {"two nodes share an identity", 16, 16, 16, 16, -1},
    {"a node without identity", 0, 16, 16, 16, -1},
};

TEST_F(GraphFiles, IdentitiesThatNameNoNodeAreRefused) {
  for (const CraftedGraph& c : kCraftedGraphs) {
    SCOPED_TRACE(c.title);
    ScratchFile scratch;
    FormattedFile& file = scratch.file();
    // The layout is the node count, then identity, annotation count and label for each node, then
    // the root, the edge count, and source, sink, annotation count and label for the edge. A
    // change to the written form has to be repeated here.
    file.Write(2u);
    file.Write(16L);
    file.Write(0u);
    file.WriteString("a");
    file.Write(c.second_identity);
    file.Write(0u);
    file.WriteString("b");
    file.Write(c.root);
    file.Write(1u);
    file.Write(c.edge_src);
    file.Write(c.edge_sink);
    file.Write(0u);
    file.WriteString("a>b");
    int code = 0;
    auto graph = ReadBack(scratch.Contents(), code);
    EXPECT_EQ(code, c.result);
    if (c.result == 0) {
      EXPECT_EQ(LabelOf(graph->GetRoot()), "a");
      EXPECT_EQ(testing::AllOutEdges(*graph), "a: a>b; b: ; ");
    }
  }
}

}  // namespace
}  // namespace korvex
