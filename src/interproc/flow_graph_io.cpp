// The written form of a flow graph and its dump. A node is identified in the
// file by its address, which is unique among the nodes written together.
#include <cstdio>

#include "interproc/flow_graph.h"
#include "interproc/flow_graph_iterators.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Walking only out-edges writes an edge once, under its source, even when both its ends are in the
// graph or are the same node. A failed file write gives -1, while a nonzero code from the edge's
// own Write is passed on unchanged.
int WriteEdgesOf(const FlowGraphNode& node, FormattedFile& file) {
  for (FlowGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
    const FlowGraphEdge& edge = *out.Current();
    if (file.Write(static_cast<const void*>(edge.src())) != 0) return -1;
    if (file.Write(static_cast<const void*>(edge.sink())) != 0) return -1;
    if (const int code = edge.Write(file); code != 0) return code;
  }
  return 0;
}

}  // namespace

// The order written is node count, each node's address and content, root address, edge count, each
// edge's two ends and content, then the WriteUpCall part. Read consumes the same sequence with no
// markers between the parts, so a change here needs the matching change there.
int FlowGraph::Write(FormattedFile& file) const {
  if (file.Write(static_cast<unsigned>(nodeCount_)) != 0) return -1;
  for (FlowGraphNodeIterator it(*this, Unordered); it.Current() != nullptr; ++it) {
    if (file.Write(static_cast<const void*>(it.Current())) != 0) return -1;
    if (const int code = it.Current()->Write(file); code != 0) return code;
  }
  if (file.Write(static_cast<const void*>(GetRoot())) != 0) return -1;
  // ReadEdges takes exactly this many edges, so the count must equal the number that the loop
  // below writes.
  if (file.Write(static_cast<unsigned>(edgeCount_)) != 0) return -1;
  for (FlowGraphNodeIterator it(*this, Unordered); it.Current() != nullptr; ++it) {
    if (const int code = WriteEdgesOf(*it.Current(), file); code != 0) return code;
  }
  return WriteUpCall(file);
}

// Reading starts from an empty graph and only adds to it. Nodes come first because the root and
// the edge ends are resolved through the identities collected with them. A failing step returns at
// once, and whatever was added before it stays in the graph.
int FlowGraph::Read(FormattedFile& file) {
  KORVEX_ASSERT(hidden_.vcnt() == 0);
  IdentityMap identities;
  if (const int code = ReadNodes(file, identities); code != 0) return code;
  if (const int code = ReadRoot(file, identities); code != 0) return code;
  if (const int code = ReadEdges(file, identities); code != 0) return code;
  return ReadUpCall(file);
}

// A null or repeated identity cannot come from Write: the file is damaged.
int FlowGraph::ReadNodes(FormattedFile& file, IdentityMap& identities) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    void* identity = nullptr;
    if (file.Read(identity) != 0) return -1;
    if (identity == nullptr || identities.contains(identity)) return -1;
    std::unique_ptr<FlowGraphNode> made = NewNode();
    if (made == nullptr) return -1;
    // AddNode takes over the ownership, so the pointer it returns is the one to use from here on.
    // The written address serves only as a key and is never followed.
    FlowGraphNode* node = AddNode(std::move(made));
    identities.emplace(identity, node);
    if (const int code = node->Read(file); code != 0) return code;
  }
  return 0;
}

int FlowGraph::ReadRoot(FormattedFile& file, const IdentityMap& identities) {
  void* identity = nullptr;
  if (file.Read(identity) != 0) return -1;
  // Null is a valid root here and means the graph had none. A non-null address that matches no
  // node read is an error instead.
  if (identity == nullptr) {
    SetRoot(nullptr);
    return 0;
  }
  const auto found = identities.find(identity);
  if (found == identities.end()) return -1;
  SetRoot(found->second);
  return 0;
}

// Ends naming no node read are refused rather than followed.
int FlowGraph::ReadEdges(FormattedFile& file, const IdentityMap& identities) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    void* src = nullptr;
    void* sink = nullptr;
    if (file.Read(src) != 0 || file.Read(sink) != 0) return -1;
    // Both ends are resolved before an edge is made, so a bad end leaves no half-connected edge
    // behind. A null end fails as well, because ReadNodes never records a null identity.
    const auto src_node = identities.find(src);
    const auto sink_node = identities.find(sink);
    if (src_node == identities.end() || sink_node == identities.end()) return -1;
    std::unique_ptr<FlowGraphEdge> made = NewEdge();
    if (made == nullptr) return -1;
    FlowGraphEdge* edge = AddEdge(std::move(made), *src_node->second, *sink_node->second);
    if (const int code = edge->Read(file); code != 0) return code;
  }
  return 0;
}

// Out-edges are dumped right after their source node, so an edge appears once and in-edges are not
// repeated at the sink.
void FlowGraph::Dump() const {
  std::fprintf(stderr, "%s\n", ClassName());
  DumpUpCall();
  for (FlowGraphNodeIterator it(*this, Unordered); it.Current() != nullptr; ++it) {
    it.Current()->Dump();
    for (FlowGraphNodeOutEdgeIterator out(*it.Current()); out.Current() != nullptr; ++out) {
      out.Current()->Dump();
    }
  }
}

}  // namespace korvex
