// Node orders of a flow graph and the edge lists of a node.
#include "interproc/flow_graph_iterators.h"

#include <algorithm>
#include <utility>

#include "util/reports.h"

namespace korvex {

namespace {

// Free slots keep their index until they are reused, so the scan runs to vmax() and not to vcnt().
// With slots 0 to 2 in use and 1 deleted, the result is 0, 2.
std::vector<std::int32_t> LiveVertices(const Graph& graph) {
  std::vector<std::int32_t> order;
  order.reserve(static_cast<std::size_t>(graph.vcnt()));
  for (std::int32_t v = 0; v < graph.vmax(); ++v) {
    if (graph.IsVertex(v)) order.push_back(v);
  }
  return order;
}

// One walk fills both lists, and VerticesInOrder keeps the one it needs.
struct DepthFirstOrders {
  std::vector<std::int32_t> pre;
  std::vector<std::int32_t> post;
};

// An explicit stack of (vertex, next out-edge to follow), so that long call
// chains cannot exhaust the machine stack.
DepthFirstOrders DepthFirst(const Graph& graph) {
  KORVEX_ASSERT(graph.root() >= 0);
  DepthFirstOrders orders;
  std::vector<bool> seen(static_cast<std::size_t>(graph.vmax()), false);
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;
  // A vertex is marked when it is entered, not when it is left, so a cycle back to a vertex still
  // on the stack does not push it again.
  auto enter = [&](std::int32_t v) {
    seen[static_cast<std::size_t>(v)] = true;
    orders.pre.push_back(v);
    stack.emplace_back(v, graph.vertex(v).from);
  };
  enter(graph.root());
  while (!stack.empty()) {
    // The pair is copied, since enter may grow the stack and move its entries.
    const auto [v, e] = stack.back();
    // No out-edge is left, so everything first reached through v is finished and v takes its place
    // in post-order.
    if (e < 0) {
      orders.post.push_back(v);
      stack.pop_back();
      continue;
    }
    // The step to the next edge must come before enter, which makes another entry the top of the
    // stack. If the out-list of 0 leads to 1 then 2, and 1 leads to 2, pre is 0, 1, 2 and post is
    // 2, 1, 0.
    stack.back().second = graph.edge(e).nfrom;
    const std::int32_t sink = graph.edge(e).to;
    if (!seen[static_cast<std::size_t>(sink)]) enter(sink);
  }
  return orders;
}

std::vector<std::int32_t> VerticesInOrder(const Graph& graph, TraversalOrder order) {
  switch (order) {
    case Unordered:
      return LiveVertices(graph);
    case PreOrder:
      return DepthFirst(graph).pre;
    case PostOrder:
      return DepthFirst(graph).post;
    case ReversePreOrder: {
      std::vector<std::int32_t> vertices = DepthFirst(graph).pre;
      std::reverse(vertices.begin(), vertices.end());
      return vertices;
    }
    // In a graph without cycles this puts each reached node before its successors, which the
    // reversed pre-order does not promise.
    case ReversePostOrder: {
      std::vector<std::int32_t> vertices = DepthFirst(graph).post;
      std::reverse(vertices.begin(), vertices.end());
      return vertices;
    }
  }
  AssertionReport(__FILE__, __LINE__);
}

}  // namespace

// ---- FlowGraphNodeIterator ----

FlowGraphNodeIterator::FlowGraphNodeIterator(const FlowGraph& graph, TraversalOrder order)
    : graph_(graph) {
  Reset(order);
}

// This takes a new snapshot of the vertices, whereas the Reset without an order only rewinds the
// old one. Nodes added after the snapshot are not visited until the next call.
void FlowGraphNodeIterator::Reset(TraversalOrder order) {
  vertices_ = VerticesInOrder(graph_.hidden(), order);
  position_ = 0;
}

FlowGraphNode* FlowGraphNodeIterator::Current() const {
  if (position_ >= vertices_.size()) return nullptr;
  return graph_.NodeOfVertex(vertices_[position_]);
}

// ---- FlowGraphNodeEdgeIterator ----

FlowGraphNodeEdgeIterator::FlowGraphNodeEdgeIterator(const FlowGraphNode& node, Direction direction)
    : node_(node), direction_(direction) {
  Reset();
}

void FlowGraphNodeEdgeIterator::Reset() {
  // A node that belongs to no graph has no lists to read, so it is treated as having no edges.
  if (node_.graph() == nullptr) return MoveTo(-1);
  const GVertex& vertex = node_.graph()->hidden().vertex(node_.vid());
  MoveTo(direction_ == Direction::Out ? vertex.from : vertex.to);
}

// At the end both indices become -1, so stepping further stays at the end. Since next_ is noted
// early, the edge it names must not be deleted before the step.
void FlowGraphNodeEdgeIterator::MoveTo(std::int32_t e) {
  current_ = e;
  if (e < 0) {
    next_ = -1;
    return;
  }
  const GEdge& edge = node_.graph()->hidden().edge(e);
  next_ = direction_ == Direction::Out ? edge.nfrom : edge.nto;
}

FlowGraphEdge* FlowGraphNodeEdgeIterator::Current() const {
  return current_ < 0 ? nullptr : node_.graph()->EdgeOfSlot(current_);
}

}  // namespace korvex
