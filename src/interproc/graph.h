// The index structure under every flow graph: growable arrays of vertices and
// edges linked into per-vertex out- and in-lists, with free lists so that
// deleted slots are reused. The graph owns the node and edge objects that its
// slots carry; a slot with no user is free.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace korvex {

class FlowGraphNode;
class FlowGraphEdge;

struct GVertex {
  std::unique_ptr<FlowGraphNode> user;  // null while the slot is free
  std::int32_t from = -1;               // first out-edge; next free slot when free
  std::int32_t to = -1;                 // first in-edge
  std::int32_t fcnt = 0;                // out-degree
  std::int32_t tcnt = 0;                // in-degree
};

struct GEdge {
  std::unique_ptr<FlowGraphEdge> user;  // null while the slot is free
  std::int32_t from = -1;               // source vertex
  std::int32_t to = -1;                 // sink vertex
  std::int32_t nfrom = -1;              // next out-edge of the source; next free slot when free
  std::int32_t nto = -1;                // next in-edge of the sink
};

class Graph {
 public:
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Takes the first free slot, or a new one at the end, and returns its index.
  std::int32_t AddVertex(std::unique_ptr<FlowGraphNode> user);
  // Puts the edge at the head of the source's out-list and the sink's in-list.
  std::int32_t AddEdge(std::unique_ptr<FlowGraphEdge> user, std::int32_t from, std::int32_t to);
  // Unlinks the edge, frees its slot and destroys its user.
  void DeleteEdge(std::int32_t e);
  // Deletes the vertex's edges first; clears the root when it was the root.
  void DeleteVertex(std::int32_t v);

  bool IsVertex(std::int32_t v) const;
  bool IsEdge(std::int32_t e) const;
  const GVertex& vertex(std::int32_t v) const { return vertices_[static_cast<std::size_t>(v)]; }
  const GEdge& edge(std::int32_t e) const { return edges_[static_cast<std::size_t>(e)]; }

  std::int32_t vcnt() const { return vcnt_; }
  std::int32_t ecnt() const { return ecnt_; }
  std::int32_t vmax() const { return static_cast<std::int32_t>(vertices_.size()); }
  std::int32_t emax() const { return static_cast<std::int32_t>(edges_.size()); }
  std::int32_t root() const { return root_; }
  void set_root(std::int32_t v) { root_ = v; }

 private:
  GVertex& mutable_vertex(std::int32_t v) { return vertices_[static_cast<std::size_t>(v)]; }
  GEdge& mutable_edge(std::int32_t e) { return edges_[static_cast<std::size_t>(e)]; }
  void Unlink(std::int32_t& head, std::int32_t GEdge::*next, std::int32_t e);

  std::vector<GVertex> vertices_;
  std::vector<GEdge> edges_;
  std::int32_t vcnt_ = 0;
  std::int32_t ecnt_ = 0;
  std::int32_t vfree_ = -1;
  std::int32_t efree_ = -1;
  std::int32_t root_ = -1;
};

}  // namespace korvex
