// Vertex and edge slots, list linking and slot reuse of the flow-graph index.
#include "interproc/graph.h"

#include <utility>

#include "interproc/flow_graph.h"
#include "util/reports.h"

namespace korvex {

Graph::Graph() = default;

// Edges go first: a node may still be named by an edge's ends while the
// edge's annotations are destroyed.
Graph::~Graph() {
  for (GEdge& edge : edges_) edge.user.reset();
  for (GVertex& vertex : vertices_) vertex.user.reset();
}

bool Graph::IsVertex(std::int32_t v) const {
  return v >= 0 && v < vmax() && vertex(v).user != nullptr;
}

bool Graph::IsEdge(std::int32_t e) const { return e >= 0 && e < emax() && edge(e).user != nullptr; }

std::int32_t Graph::AddVertex(std::unique_ptr<FlowGraphNode> user) {
  KORVEX_ASSERT(user != nullptr);
  std::int32_t v = vfree_;
  if (v >= 0) {
    vfree_ = vertex(v).from;
    mutable_vertex(v) = GVertex{};
  } else {
    v = vmax();
    vertices_.emplace_back();
  }
  mutable_vertex(v).user = std::move(user);
  ++vcnt_;
  return v;
}

std::int32_t Graph::AddEdge(std::unique_ptr<FlowGraphEdge> user, std::int32_t from,
                            std::int32_t to) {
  KORVEX_ASSERT(user != nullptr && IsVertex(from) && IsVertex(to));
  std::int32_t e = efree_;
  if (e >= 0) {
    efree_ = edge(e).nfrom;
  } else {
    e = emax();
    edges_.emplace_back();
  }
  GVertex& source = mutable_vertex(from);
  GVertex& sink = mutable_vertex(to);
  mutable_edge(e) = GEdge{std::move(user), from, to, source.from, sink.to};
  source.from = e;
  ++source.fcnt;
  sink.to = e;
  ++sink.tcnt;
  ++ecnt_;
  return e;
}

// Removes edge e from the list that starts at `head` and is chained through
// the edge field `next`.
void Graph::Unlink(std::int32_t& head, std::int32_t GEdge::*next, std::int32_t e) {
  std::int32_t* link = &head;
  while (*link != e) {
    KORVEX_ASSERT(*link >= 0);
    link = &(mutable_edge(*link).*next);
  }
  *link = edge(e).*next;
}

void Graph::DeleteEdge(std::int32_t e) {
  KORVEX_ASSERT(IsEdge(e));
  GVertex& source = mutable_vertex(edge(e).from);
  GVertex& sink = mutable_vertex(edge(e).to);
  Unlink(source.from, &GEdge::nfrom, e);
  --source.fcnt;
  Unlink(sink.to, &GEdge::nto, e);
  --sink.tcnt;
  // The user dies after the lists are consistent again.
  std::unique_ptr<FlowGraphEdge> doomed = std::move(mutable_edge(e).user);
  mutable_edge(e) = GEdge{nullptr, -1, -1, efree_, -1};
  efree_ = e;
  --ecnt_;
}

void Graph::DeleteVertex(std::int32_t v) {
  KORVEX_ASSERT(IsVertex(v));
  while (vertex(v).from >= 0) DeleteEdge(vertex(v).from);
  while (vertex(v).to >= 0) DeleteEdge(vertex(v).to);
  if (root_ == v) root_ = -1;
  std::unique_ptr<FlowGraphNode> doomed = std::move(mutable_vertex(v).user);
  mutable_vertex(v) = GVertex{nullptr, vfree_, -1, 0, 0};
  vfree_ = v;
  --vcnt_;
}

}  // namespace korvex
