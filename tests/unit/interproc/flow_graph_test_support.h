// Labelled flow graphs for the interproc tests: nodes and edges that carry a
// label in their written form, builders for small graphs, and the orders and
// edge lists of a graph spelled as text.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "interproc/flow_graph.h"
#include "interproc/flow_graph_iterators.h"
#include "util/formatted_file.h"

namespace korvex::testing {

// A node or edge whose written form is its label.
template <typename Base>
class Labelled : public Base {
 public:
  Labelled() = default;
  explicit Labelled(std::string label) : label_(std::move(label)) {}
  int WriteUpCall(FormattedFile& file) const override { return file.WriteString(label_); }
  int ReadUpCall(FormattedFile& file) override { return file.ReadString(label_); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

using LabelledNode = Labelled<FlowGraphNode>;
using LabelledEdge = Labelled<FlowGraphEdge>;

class LabelledGraph : public FlowGraph {
 public:
  std::unique_ptr<FlowGraphNode> NewNode() override { return std::make_unique<LabelledNode>(); }
  std::unique_ptr<FlowGraphEdge> NewEdge() override { return std::make_unique<LabelledEdge>(); }

  // Nodes are made as the edge list first names them; the first is the root.
  // An edge "ab" runs from a to b and is labelled "a>b".
  static std::unique_ptr<LabelledGraph> Make(std::initializer_list<const char*> nodes,
                                             std::initializer_list<const char*> edges) {
    auto graph = std::make_unique<LabelledGraph>();
    for (const char* name : nodes) graph->Node(name);
    for (const char* edge : edges) {
      const std::string text(edge);
      graph->Edge(text.substr(0, 1), text.substr(1, 1));
    }
    if (!graph->nodes_.empty()) graph->SetRoot(graph->Node(*nodes.begin()));
    return graph;
  }

  LabelledNode* Node(const std::string& name) {
    auto found = nodes_.find(name);
    if (found != nodes_.end()) return found->second;
    return nodes_[name] = CreateNode<LabelledNode>(name);
  }
  LabelledEdge* Edge(const std::string& from, const std::string& to) {
    return CreateEdge<LabelledEdge>(*Node(from), *Node(to), from + ">" + to);
  }
  void Forget(const std::string& name) { nodes_.erase(name); }

 private:
  std::map<std::string, LabelledNode*> nodes_;
};

inline const std::string& LabelOf(const FlowGraphNode* node) {
  return static_cast<const LabelledNode*>(node)->label();
}

inline const std::string& LabelOf(const FlowGraphEdge* edge) {
  return static_cast<const LabelledEdge*>(edge)->label();
}

// The node labels in the order, separated by blanks.
inline std::string Visit(const FlowGraph& graph, TraversalOrder order) {
  std::string text;
  for (FlowGraphNodeIterator it(graph, order); it.Current() != nullptr; ++it) {
    if (!text.empty()) text += ' ';
    text += LabelOf(it.Current());
  }
  return text;
}

template <typename EdgeIterator>
std::string EdgeLabels(const FlowGraphNode& node) {
  std::string text;
  for (EdgeIterator it(node); it.Current() != nullptr; ++it) {
    if (!text.empty()) text += ' ';
    text += LabelOf(it.Current());
  }
  return text;
}

inline std::string OutEdges(const FlowGraphNode& node) {
  return EdgeLabels<FlowGraphNodeOutEdgeIterator>(node);
}

inline std::string InEdges(const FlowGraphNode& node) {
  return EdgeLabels<FlowGraphNodeInEdgeIterator>(node);
}

// Every node's out-list, "node: edges; ..." in Unordered order.
inline std::string AllOutEdges(const FlowGraph& graph) {
  std::string text;
  for (FlowGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    text += LabelOf(it.Current()) + ": " + OutEdges(*it.Current()) + "; ";
  }
  return text;
}

}  // namespace korvex::testing
