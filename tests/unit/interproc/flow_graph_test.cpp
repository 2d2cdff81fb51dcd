// Flow graphs: edge lists most recent first, the traversal orders on small
// graphs, deletion with slot reuse, and destruction order.
#include "interproc/flow_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_graph_test_support.h"
#include "interproc/flow_graph_iterators.h"

namespace korvex {
namespace {

using testing::InEdges;
using testing::LabelledEdge;
using testing::LabelledGraph;
using testing::LabelledNode;
using testing::LabelOf;
using testing::OutEdges;
using testing::Visit;

// Checks the flow graph through LabelledGraph, whose nodes and edges carry text labels, so edge
// lists and visiting orders can be compared as plain strings. Most tests build a small graph with
// Make, where "ab" is an edge from a to b labelled "a>b" and the first listed node becomes the
// root, then change it and check lists, counts and slot numbers. The expected strings depend on
// the order of creation: edge lists run from the newest edge back, while Unordered follows node
// slots.
TEST(FlowGraph, EdgesAreListedMostRecentFirstParallelEdgesIncluded) {
  LabelledGraph graph;
  LabelledNode* a = graph.Node("a");
  LabelledNode* b = graph.Node("b");
  LabelledNode* c = graph.Node("c");
  // Explicit labels tell the two a to b edges apart; the "a>b" form that LabelledGraph::Edge
  // writes would print them alike and hide their order.
  graph.CreateEdge<LabelledEdge>(*a, *b, "1");
  graph.CreateEdge<LabelledEdge>(*a, *c, "2");
  graph.CreateEdge<LabelledEdge>(*a, *b, "3");
  graph.CreateEdge<LabelledEdge>(*c, *b, "4");

  EXPECT_EQ(OutEdges(*a), "3 2 1");
  EXPECT_EQ(InEdges(*b), "4 3 1");
  EXPECT_EQ(InEdges(*c), "2");
  EXPECT_EQ(OutEdges(*b), "");
  // fcnt matches the out-degree of a (edges 1, 2, 3) and tcnt the in-degree of b (edges 1, 3, 4);
  // parallel edges each count.
  EXPECT_EQ(graph.hidden().vertex(a->vid()).fcnt, 3);
  EXPECT_EQ(graph.hidden().vertex(b->vid()).tcnt, 3);
  EXPECT_EQ(graph.nodeCount(), 3u);
  EXPECT_EQ(graph.edgeCount(), 4u);
}

struct OrderCase {
  const char* title;
  // An initializer_list only points at its elements. Brace-initialising the table at namespace
  // scope extends the life of those arrays to that of the table; a case returned from a function
  // would not keep them.
  std::initializer_list<const char*> nodes;  // the first is the root
  // Make splits each entry into its first and second character, so node names here must be one
  // character long.
  std::initializer_list<const char*> edges;
  const char* unordered;
  const char* pre;
  const char* post;
  // The reverse orders are the same walks read backwards, not walks along in-edges. In the diamond
  // the newest edge of a is ac, so the walk goes a, c, d and then b, whose target d is already
  // seen: pre is "a c d b" and reverse pre "b d c a".
  const char* reverse_pre;
  const char* reverse_post;
};

// Depth-first walks follow each out-list most recent first.
const OrderCase kOrderCases[] = {
    {"diamond",
     {"a", "b", "c", "d"},
     {"ab", "ac", "bd", "cd"},
     "a b c d",
     "a c d b",
     "d c b a",
     "b d c a",
     "a b c d"},
    {"fan with a grandchild",
     {"a", "b", "c", "d", "e"},
     {"ab", "ac", "ad", "be"},
     "a b c d e",
     "a d c b e",
     "d c e b a",
     "e b c d a",
     "a b e c d"},
    {"cycle, self loop and a node the root does not reach",
     {"a", "b", "c", "u"},
     {"ab", "bc", "ca", "cc", "ub"},
     "a b c u",
     "a b c",
     "c b a",
     "c b a",
     "a b c"},
    {"root alone", {"r", "x"}, {"xr"}, "r x", "r", "r", "r", "r"},
};

TEST(FlowGraphNodeIterator, OrdersOfSmallGraphs) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.title);
    auto graph = LabelledGraph::Make(c.nodes, c.edges);
    // All five orders run on one graph, so a walk that left marks behind would spoil the next.
    // Unordered also lists nodes the root does not reach, such as u in the cycle case.
    EXPECT_EQ(Visit(*graph, Unordered), c.unordered);
    EXPECT_EQ(Visit(*graph, PreOrder), c.pre);
    EXPECT_EQ(Visit(*graph, PostOrder), c.post);
    EXPECT_EQ(Visit(*graph, ReversePreOrder), c.reverse_pre);
    EXPECT_EQ(Visit(*graph, ReversePostOrder), c.reverse_post);
  }
}

TEST(FlowGraphNodeIterator, ResetTakesANewOrderAndSeesNewNodes) {
  auto graph = LabelledGraph::Make({"a", "b"}, {"ab"});
  FlowGraphNodeIterator it(*graph, PostOrder);
  EXPECT_EQ(LabelOf(it.Current()), "b");
  // Edge creates c on first mention, after the iterator was built; Reset has to walk the graph
  // again for c to turn up in "abc".
  graph->Edge("b", "c");
  it.Reset(PreOrder);
  std::string seen;
  for (; it.Current() != nullptr; ++it) seen += LabelOf(it.Current());
  EXPECT_EQ(seen, "abc");
}

// A call chain far deeper than any machine stack would allow a recursive walk.
TEST(FlowGraphNodeIterator, DeepChainIsWalkedWithoutRecursion) {
  constexpr int kLength = 300000;
  FlowGraph graph;
  FlowGraphNode* previous = graph.CreateNode<FlowGraphNode>();
  graph.SetRoot(previous);
  for (int i = 1; i < kLength; ++i) {
    FlowGraphNode* next = graph.CreateNode<FlowGraphNode>();
    graph.CreateEdge<FlowGraphEdge>(*previous, *next);
    previous = next;
  }
  // Post-order ends a node after its targets, so its first node is the far end of the chain, and
  // finding it takes the full depth. Reverse post-order starts with the root, which finishes last,
  // so it needs the whole walk as well.
  FlowGraphNodeIterator post(graph, PostOrder);
  EXPECT_EQ(post.Current(), previous);
  FlowGraphNodeIterator reverse_post(graph, ReversePostOrder);
  EXPECT_EQ(reverse_post.Current(), graph.GetRoot());
}

TEST(FlowGraphNodeIteratorDeathTest, DepthFirstOrdersNeedARoot) {
  for (TraversalOrder order : {PreOrder, PostOrder, ReversePostOrder}) {
    auto graph = LabelledGraph::Make({"a", "b"}, {"ab"});
    graph->SetRoot(nullptr);
    EXPECT_EQ(Visit(*graph, Unordered), "a b");
    // The exit happens in a child process, so the loop carries on with the next order. The pattern
    // spans the whole error output but leaves the line number open, so edits to the iterator
    // source do not break it.
    EXPECT_EXIT(FlowGraphNodeIterator(*graph, order), ::testing::ExitedWithCode(1),
                "^Assertion failed: file \"flow_graph_iterators.cpp\", line [0-9]+\n$");
  }
}

TEST(FlowGraph, DeletingANodeTakesItsEdgesAndItsSlotIsReused) {
  auto graph =
      LabelledGraph::Make({"a", "b", "c", "d"}, {"ab", "ac", "bc", "cb", "bd", "ca", "bb"});
  LabelledNode* a = graph->Node("a");
  LabelledNode* c = graph->Node("c");
  LabelledNode* d = graph->Node("d");
  // Read before the deletion, because the node is gone when the slot is compared.
  const std::int32_t b_slot = graph->Node("b")->vid();

  graph->DeleteNode(*graph->Node("b"));
  // DeleteNode knows nothing of the label map; without this, Node("b") would hand back the deleted
  // node.
  graph->Forget("b");
  EXPECT_EQ(OutEdges(*a), "a>c");
  EXPECT_EQ(OutEdges(*c), "c>a");
  EXPECT_EQ(InEdges(*c), "a>c");
  EXPECT_EQ(InEdges(*d), "");
  EXPECT_EQ(graph->nodeCount(), 3u);
  // Five of the seven edges touch b: ab, bc, cb, bd and the self loop bb, which sits in both lists
  // of b but counts once. That leaves ac and ca.
  EXPECT_EQ(graph->edgeCount(), 2u);
  EXPECT_EQ(graph->hidden().vertex(c->vid()).tcnt, 1);
  EXPECT_EQ(Visit(*graph, Unordered), "a c d");
  EXPECT_EQ(Visit(*graph, PreOrder), "a c");

  LabelledNode* e = graph->Node("e");
  EXPECT_EQ(e->vid(), b_slot);
  // e shows up second because it took the slot of b, so slot order is not creation order once a
  // node has been deleted. vmax stays at 4 since no new slot was needed.
  EXPECT_EQ(Visit(*graph, Unordered), "a e c d");
  EXPECT_EQ(graph->hidden().vmax(), 4);
}

TEST(FlowGraph, DeletedEdgeSlotsAreReusedMostRecentlyFreedFirst) {
  auto graph = LabelledGraph::Make({"a", "b", "c"}, {"ab", "ac", "bc"});
  FlowGraphEdge* bc = FlowGraphNodeOutEdgeIterator(*graph->Node("b")).Current();
  const std::int32_t first_freed = bc->eid();
  graph->DeleteEdge(*bc);
  FlowGraphEdge* ac = FlowGraphNodeOutEdgeIterator(*graph->Node("a")).Current();
  const std::int32_t second_freed = ac->eid();
  graph->DeleteEdge(*ac);

  // Freed slots work as a stack: bc went first and ac second, so the next edge takes the slot of
  // ac and the one after it that of bc. emax stays at 3.
  EXPECT_EQ(graph->Edge("c", "a")->eid(), second_freed);
  EXPECT_EQ(graph->Edge("c", "b")->eid(), first_freed);
  EXPECT_EQ(graph->hidden().emax(), 3);
  EXPECT_EQ(OutEdges(*graph->Node("c")), "c>b c>a");
  EXPECT_EQ(Visit(*graph, PreOrder), "a b");
}

TEST(FlowGraph, CurrentEdgeMayBeDeletedWhileWalkingAList) {
  auto graph = LabelledGraph::Make({"a", "b", "c"}, {"ab", "ac", "ab", "ba"});
  LabelledNode* a = graph->Node("a");
  for (FlowGraphNodeOutEdgeIterator it(*a); it.Current() != nullptr; ++it) {
    // The step to the next edge comes after the current one is deleted, so the iterator must be
    // able to advance without it.
    graph->DeleteEdge(*it.Current());
  }
  EXPECT_EQ(OutEdges(*a), "");
  EXPECT_EQ(InEdges(*a), "b>a");
  EXPECT_EQ(graph->edgeCount(), 1u);
}

TEST(FlowGraph, DeletingTheRootClearsIt) {
  auto graph = LabelledGraph::Make({"a", "b"}, {"ab"});
  graph->DeleteNode(*graph->Node("a"));
  // A root left in place would point at a deleted node.
  EXPECT_EQ(graph->GetRoot(), nullptr);
  graph->SetRoot(graph->Node("b"));
  EXPECT_EQ(LabelOf(graph->GetRoot()), "b");
}

// Records its destruction, so the order in which a graph frees its parts shows.
class LoggingAnnot : public FlowGraphAnnot {
 public:
  LoggingAnnot(std::string who, std::vector<std::string>& log)
      : FlowGraphAnnot("Logging"), who_(std::move(who)), log_(log) {}
  ~LoggingAnnot() override { log_.push_back(who_); }

 private:
  std::string who_;
  // Held by reference and written from the destructor, so the vector must outlive every annotation
  // that logs to it.
  std::vector<std::string>& log_;
};

TEST(FlowGraph, DestructionFreesEdgesBeforeNodesWithTheirAnnotations) {
  std::vector<std::string> log;
  {
    auto graph = LabelledGraph::Make({"a", "b"}, {"ab", "ba"});
    graph->Node("a")->PutAnnotation(std::make_unique<LoggingAnnot>("node a", log));
    for (FlowGraphNodeIterator it(*graph, Unordered); it.Current() != nullptr; ++it) {
      for (FlowGraphNodeOutEdgeIterator out(*it.Current()); out.Current() != nullptr; ++out) {
        out.Current()->PutAnnotation(
            std::make_unique<LoggingAnnot>("edge " + LabelOf(out.Current()), log));
      }
    }
    // Node a is annotated before the edges and node b after them, so the expected order, both
    // edges and then both nodes, cannot come from the order of attachment.
    graph->Node("b")->PutAnnotation(std::make_unique<LoggingAnnot>("node b", log));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"edge a>b", "edge b>a", "node a", "node b"}));
}

}  // namespace
}  // namespace korvex
