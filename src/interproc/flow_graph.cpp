// Building and changing a flow graph, and the annotation access of its nodes
// and edges.
#include "interproc/flow_graph.h"

#include <cstdio>

#include "interproc/flow_graph_annot_mgr.h"
#include "util/reports.h"

namespace korvex {

// ---- FlowGraphElement ----

void FlowGraphElement::PutAnnotation(std::unique_ptr<FlowGraphAnnot> annot) {
  annots_.Put(std::move(annot));
}

// An annotation already in the table is returned whatever `demand` says, so a stale one has to be
// removed before a demand can recompute it.
FlowGraphAnnot* FlowGraphElement::GetAnnotation(std::string_view name, bool demand) {
  if (FlowGraphAnnot* annot = annots_.Query(name)) return annot;
  if (!demand) return nullptr;
  FlowGraphAnnotMgr* manager = FlowGraphAnnotMgrLookUp(name);
  KORVEX_ASSERT(manager != nullptr);
  // The virtual call leads to the node or edge version, which passes the manager an element of its
  // concrete kind.
  return DemandAnnotFrom(*manager);
}

// Annotations come before the element's own fields, and Read keeps that order. A nonzero code from
// the table is passed on unchanged and the fields are then not written.
int FlowGraphElement::Write(FormattedFile& file) const {
  if (const int code = annots_.Write(file); code != 0) return code;
  return WriteUpCall(file);
}

int FlowGraphElement::Read(FormattedFile& file) {
  // The table needs the owner to have its manager make empty annotations of the right kind, for a
  // node or for an edge.
  if (const int code = annots_.Read(file, *this); code != 0) return code;
  return ReadUpCall(file);
}

void FlowGraphElement::Dump() const {
  std::fprintf(stderr, "%s\n", ClassName());
  DumpUpCall();
  annots_.Dump();
}

// ---- FlowGraphNode, FlowGraphEdge ----

std::unique_ptr<FlowGraphAnnot> FlowGraphNode::NewAnnotFrom(FlowGraphAnnotMgr& manager) {
  return manager.NewAnnot(*this);
}

FlowGraphAnnot* FlowGraphNode::DemandAnnotFrom(FlowGraphAnnotMgr& manager) {
  return manager.DemandAnnot(*this);
}

std::unique_ptr<FlowGraphAnnot> FlowGraphEdge::NewAnnotFrom(FlowGraphAnnotMgr& manager) {
  return manager.NewAnnot(*this);
}

FlowGraphAnnot* FlowGraphEdge::DemandAnnotFrom(FlowGraphAnnotMgr& manager) {
  return manager.DemandAnnot(*this);
}

// ---- FlowGraph ----

std::unique_ptr<FlowGraphNode> FlowGraph::NewNode() { return std::make_unique<FlowGraphNode>(); }

std::unique_ptr<FlowGraphEdge> FlowGraph::NewEdge() { return std::make_unique<FlowGraphEdge>(); }

FlowGraphNode* FlowGraph::AddNode(std::unique_ptr<FlowGraphNode> node) {
  KORVEX_ASSERT(node != nullptr && node->graph_ == nullptr);
  // The plain pointer is taken before the move below empties `node`. The vertex number is known
  // only after ownership has passed to hidden_, so it is filled in through this pointer.
  FlowGraphNode* result = node.get();
  result->graph_ = this;
  result->vid_ = hidden_.AddVertex(std::move(node));
  ++nodeCount_;
  return result;
}

FlowGraphEdge* FlowGraph::AddEdge(std::unique_ptr<FlowGraphEdge> edge, FlowGraphNode& src,
                                  FlowGraphNode& sink) {
  KORVEX_ASSERT(edge != nullptr && edge->graph_ == nullptr);
  // Both ends must belong to this graph because their vids are used below as vertex numbers in its
  // own hidden_; a vid from another graph would name an unrelated vertex.
  KORVEX_ASSERT(src.graph_ == this && sink.graph_ == this);
  FlowGraphEdge* result = edge.get();
  result->graph_ = this;
  result->src_ = &src;
  result->sink_ = &sink;
  result->eid_ = hidden_.AddEdge(std::move(edge), src.vid(), sink.vid());
  ++edgeCount_;
  return result;
}

// The counts follow deletions so that a written graph announces exactly the
// nodes and edges that follow.
void FlowGraph::DeleteEdge(FlowGraphEdge& edge) {
  KORVEX_ASSERT(edge.graph_ == this);
  // This destroys the edge, so the caller's reference is dead afterwards.
  hidden_.DeleteEdge(edge.eid());
  --edgeCount_;
}

void FlowGraph::DeleteNode(FlowGraphNode& node) {
  KORVEX_ASSERT(node.graph_ == this);
  // The loops below look up the head of each edge list afresh, since every deletion changes it.
  // Going through DeleteEdge keeps edgeCount_ right: a node with two edges on one list and one on
  // the other lowers it by 3, and nodeCount_ by 1. The vertex goes last, once no edge refers to
  // it.
  const std::int32_t v = node.vid();
  while (hidden_.vertex(v).from >= 0) DeleteEdge(*EdgeOfSlot(hidden_.vertex(v).from));
  while (hidden_.vertex(v).to >= 0) DeleteEdge(*EdgeOfSlot(hidden_.vertex(v).to));
  hidden_.DeleteVertex(v);
  --nodeCount_;
}

void FlowGraph::SetRoot(FlowGraphNode* node) {
  KORVEX_ASSERT(node == nullptr || node->graph_ == this);
  // A root of -1 means none, and GetRoot takes any negative value that way, so vertex 0 can be a
  // root.
  hidden_.set_root(node == nullptr ? -1 : node->vid());
}

FlowGraphNode* FlowGraph::GetRoot() const {
  return hidden_.root() < 0 ? nullptr : NodeOfVertex(hidden_.root());
}

}  // namespace korvex
