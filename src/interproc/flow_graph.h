// FlowGraph: a directed graph with a root on which the interprocedural
// problems run, with its nodes and edges. The graph owns its nodes and edges;
// each node and edge owns a table of annotations. A graph writes itself with
// its annotations and reads itself back, creating nodes and edges of its own
// concrete kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "interproc/flow_graph_annot.h"
#include "interproc/graph.h"
// TraversalOrder: graphs are walked in the same orders as syntax trees.
#include "syntax/ast_iterator.h"

namespace korvex {

class FormattedFile;
class FlowGraph;
class FlowGraphAnnotMgr;

// What nodes and edges share: the graph that owns them, their annotations
// and the written form (annotation table, then the element's own fields).
class FlowGraphElement {
 public:
  FlowGraphElement() = default;
  virtual ~FlowGraphElement() = default;
  FlowGraphElement(const FlowGraphElement&) = delete;
  FlowGraphElement& operator=(const FlowGraphElement&) = delete;

  virtual const char* ClassName() const = 0;
  virtual int WriteUpCall(FormattedFile&) const { return 0; }
  virtual int ReadUpCall(FormattedFile&) { return 0; }
  virtual void DumpUpCall() const {}

  // The manager's operation for this kind of element: an empty annotation
  // (for reading) and the annotation computed on demand.
  virtual std::unique_ptr<FlowGraphAnnot> NewAnnotFrom(FlowGraphAnnotMgr& manager) = 0;
  virtual FlowGraphAnnot* DemandAnnotFrom(FlowGraphAnnotMgr& manager) = 0;

  // Adds the annotation; one of the same name is replaced and destroyed.
  void PutAnnotation(std::unique_ptr<FlowGraphAnnot> annot);
  // The annotation of that name; when absent and `demand` is set, what its
  // registered manager computes (a name without a manager is an assertion
  // report), else null.
  FlowGraphAnnot* GetAnnotation(std::string_view name, bool demand);
  // Destroys the annotation of that name, if any, so the next demand
  // computes it afresh.
  void RemoveAnnotation(std::string_view name) { annots_.DeleteEntry(name); }

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);
  // Class name, own fields, annotations; on standard error.
  void Dump() const;

  FlowGraph* graph() const { return graph_; }
  const FlowGraphAnnotTable& annotations() const { return annots_; }

 private:
  friend class FlowGraph;
  FlowGraphAnnotTable annots_;
  FlowGraph* graph_ = nullptr;
};

class FlowGraphNode : public FlowGraphElement {
 public:
  const char* ClassName() const override { return "FlowGraphNode"; }
  std::unique_ptr<FlowGraphAnnot> NewAnnotFrom(FlowGraphAnnotMgr& manager) override;
  FlowGraphAnnot* DemandAnnotFrom(FlowGraphAnnotMgr& manager) override;

  std::int32_t vid() const { return vid_; }

 private:
  friend class FlowGraph;
  std::int32_t vid_ = -1;
};

class FlowGraphEdge : public FlowGraphElement {
 public:
  const char* ClassName() const override { return "FlowGraphEdge"; }
  std::unique_ptr<FlowGraphAnnot> NewAnnotFrom(FlowGraphAnnotMgr& manager) override;
  FlowGraphAnnot* DemandAnnotFrom(FlowGraphAnnotMgr& manager) override;

  FlowGraphNode* src() const { return src_; }
  FlowGraphNode* sink() const { return sink_; }
  std::int32_t eid() const { return eid_; }

 private:
  friend class FlowGraph;
  std::int32_t eid_ = -1;
  FlowGraphNode* src_ = nullptr;
  FlowGraphNode* sink_ = nullptr;
};

class FlowGraph {
 public:
  FlowGraph() = default;
  virtual ~FlowGraph() = default;
  FlowGraph(const FlowGraph&) = delete;
  FlowGraph& operator=(const FlowGraph&) = delete;

  virtual const char* ClassName() const { return "FlowGraph"; }
  virtual int WriteUpCall(FormattedFile&) const { return 0; }
  virtual int ReadUpCall(FormattedFile&) { return 0; }
  virtual void DumpUpCall() const {}
  // An empty node (edge) of the graph's concrete kind, used when reading.
  virtual std::unique_ptr<FlowGraphNode> NewNode();
  virtual std::unique_ptr<FlowGraphEdge> NewEdge();

  // Takes ownership; the node gets the next free vertex slot.
  FlowGraphNode* AddNode(std::unique_ptr<FlowGraphNode> node);
  // Takes ownership; the edge goes first in src's out-edges and sink's in-edges.
  FlowGraphEdge* AddEdge(std::unique_ptr<FlowGraphEdge> edge, FlowGraphNode& src,
                         FlowGraphNode& sink);
  template <typename Node, typename... Args>
  Node* CreateNode(Args&&... args) {
    auto node = std::make_unique<Node>(std::forward<Args>(args)...);
    Node* result = node.get();
    AddNode(std::move(node));
    return result;
  }
  template <typename Edge, typename... Args>
  Edge* CreateEdge(FlowGraphNode& src, FlowGraphNode& sink, Args&&... args) {
    auto edge = std::make_unique<Edge>(std::forward<Args>(args)...);
    Edge* result = edge.get();
    AddEdge(std::move(edge), src, sink);
    return result;
  }
  // Destroys the edge (the node with all its edges); the slots are reused.
  void DeleteEdge(FlowGraphEdge& edge);
  void DeleteNode(FlowGraphNode& node);

  // Null clears the root.
  void SetRoot(FlowGraphNode* node);
  FlowGraphNode* GetRoot() const;

  std::uint32_t nodeCount() const { return nodeCount_; }
  std::uint32_t edgeCount() const { return edgeCount_; }

  // The node count, every node with its annotations, the root, the edge
  // count, then every out-list in turn with each edge's ends and annotations.
  int Write(FormattedFile& file) const;
  // Reads into an empty graph. Edges are added in file order, so each
  // out-list comes back reversed. The first failure ends reading with its
  // code, leaving what was read for the caller to discard.
  int Read(FormattedFile& file);
  void Dump() const;

  const Graph& hidden() const { return hidden_; }
  FlowGraphNode* NodeOfVertex(std::int32_t v) const { return hidden_.vertex(v).user.get(); }
  FlowGraphEdge* EdgeOfSlot(std::int32_t e) const { return hidden_.edge(e).user.get(); }

 private:
  // Node identities as written, mapped to the nodes read back.
  using IdentityMap = std::unordered_map<const void*, FlowGraphNode*>;
  int ReadNodes(FormattedFile& file, IdentityMap& identities);
  int ReadRoot(FormattedFile& file, const IdentityMap& identities);
  int ReadEdges(FormattedFile& file, const IdentityMap& identities);

  Graph hidden_;
  std::uint32_t nodeCount_ = 0;
  std::uint32_t edgeCount_ = 0;
};

}  // namespace korvex
