// Walks over a flow graph: its nodes in one of the traversal orders, and the
// out- or in-edges of one node, most recent first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interproc/flow_graph.h"

namespace korvex {

// The order is fixed when the iterator is made or reset. Unordered visits
// every node in slot order (creation order without deletions); the depth-first
// orders start at the root, follow out-edges in out-list order and skip nodes
// the root does not reach. A depth-first order on a graph without a root is an
// assertion report.
class FlowGraphNodeIterator {
 public:
  FlowGraphNodeIterator(const FlowGraph& graph, TraversalOrder order);
  FlowGraphNode* Current() const;
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  void Reset(TraversalOrder order);
  void Reset() { position_ = 0; }

 private:
  const FlowGraph& graph_;
  std::vector<std::int32_t> vertices_;
  std::size_t position_ = 0;
};

// The out-edges (in-edges) of a node, most recent first. The edge after the
// current one is noted when moving, so the current edge may be deleted before
// stepping on.
class FlowGraphNodeEdgeIterator {
 public:
  enum class Direction { Out, In };
  FlowGraphNodeEdgeIterator(const FlowGraphNode& node, Direction direction);
  FlowGraphEdge* Current() const;
  void operator++() { MoveTo(next_); }
  void operator++(int) { MoveTo(next_); }
  void Reset();

 private:
  void MoveTo(std::int32_t e);
  const FlowGraphNode& node_;
  Direction direction_;
  std::int32_t current_ = -1;
  std::int32_t next_ = -1;
};

class FlowGraphNodeOutEdgeIterator : public FlowGraphNodeEdgeIterator {
 public:
  explicit FlowGraphNodeOutEdgeIterator(const FlowGraphNode& node)
      : FlowGraphNodeEdgeIterator(node, Direction::Out) {}
};

class FlowGraphNodeInEdgeIterator : public FlowGraphNodeEdgeIterator {
 public:
  explicit FlowGraphNodeInEdgeIterator(const FlowGraphNode& node)
      : FlowGraphNodeEdgeIterator(node, Direction::In) {}
};

}  // namespace korvex
