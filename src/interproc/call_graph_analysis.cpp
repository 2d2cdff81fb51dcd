// Whole-graph questions asked of the call graph before any analysis runs:
// which procedures are recursive, a topological order, and the call tree.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "interproc/call_graph.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Finds the recursive procedures, a topological order and the printable call tree by walking a
// finished call graph without changing it. FinishOrder is the shared depth-first walk: recursion
// detection runs it forward and then backward, and the dump uses its reversed result to put
// callers first. The marks and counts of these walks live in vectors indexed by a node's vertex
// number and sized by vmax, so the graph must not gain nodes while one runs. Self-calls are found
// separately, and the topological order works by counting incoming edges.
std::vector<CallGraphNode*> NodesInCreationOrder(const CallGraph& graph) {
  std::vector<CallGraphNode*> nodes;
  for (CallGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    nodes.push_back(it.Current());
  }
  return nodes;
}

std::size_t Slot(const FlowGraphNode& node) { return static_cast<std::size_t>(node.vid()); }

// Depth-first walk from `start` along out-edges (in-edges), appending every
// node to `finished` when its walk ends. An explicit stack keeps deep call
// chains off the process stack.
void FinishOrder(CallGraphNode& start, bool forward, std::vector<bool>& visited,
                 std::vector<CallGraphNode*>& finished) {
  struct Frame {
    CallGraphNode* node;
    FlowGraphNodeEdgeIterator edges;
  };
  using Direction = FlowGraphNodeEdgeIterator::Direction;
  const Direction direction = forward ? Direction::Out : Direction::In;
  std::vector<Frame> stack;
  // Marked when pushed, not when finished, so a node reached again over a cycle or a second path
  // is never stacked twice.
  visited[Slot(start)] = true;
  stack.push_back({&start, FlowGraphNodeEdgeIterator(start, direction)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    FlowGraphEdge* edge = top.edges.Current();
    if (edge == nullptr) {
      finished.push_back(top.node);
      stack.pop_back();
      continue;
    }
    // The edge iterator moves on before the push below, because push_back may reallocate the stack
    // and leave `top` dangling.
    ++top.edges;
    auto* next = static_cast<CallGraphNode*>(forward ? edge->sink() : edge->src());
    if (visited[Slot(*next)]) continue;
    visited[Slot(*next)] = true;
    stack.push_back({next, FlowGraphNodeEdgeIterator(*next, direction)});
  }
}

void AppendRecursiveSets(const CallGraph& graph, const std::vector<CallGraphNode*>& nodes,
                         StringBuffer& report) {
  const auto slots = static_cast<std::size_t>(graph.hidden().vmax());
  std::vector<bool> visited(slots, false);
  std::vector<CallGraphNode*> finished;
  // First pass of Kosaraju's algorithm for strongly connected components. With edges a to b, b to
  // a and b to c, a walk from a finishes c, b, a.
  for (CallGraphNode* node : nodes) {
    if (!visited[Slot(*node)]) FinishOrder(*node, true, visited, finished);
  }
  std::vector<bool> assigned(slots, false);
  // Second pass, against the edges and from the last finished node. In the example the walk from a
  // collects b and a; c is then alone, since its caller b is already assigned.
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
    if (assigned[Slot(**it)]) continue;
    std::vector<CallGraphNode*> component;
    FinishOrder(**it, false, assigned, component);
    // A single node is a component too, but it is recursive only if it calls itself, which
    // AppendSelfCalls checks.
    if (component.size() < 2) continue;
    report.Append("Recursive procedure set:\n");
    for (const CallGraphNode* member : component) report.Append("\t%s\n", member->procName.c_str());
    report.Append("\n");
  }
}

void AppendSelfCalls(const std::vector<CallGraphNode*>& nodes, StringBuffer& report) {
  for (const CallGraphNode* node : nodes) {
    for (CallGraphNodeOutEdgeIterator out(*node); out.Current() != nullptr; ++out) {
      if (out.Current()->Callee() == node) {
        report.Append("Procedure %s is recursive.\n", node->procName.c_str());
      }
    }
  }
}

// The nodes a dump starts from: the root, or for a graph without root every
// node that nobody calls, in reverse post-order of the walks from them; then
// whatever those walks miss (procedures that only call each other).
std::vector<CallGraphNode*> DumpOrder(const CallGraph& graph) {
  std::vector<CallGraphNode*> order;
  if (graph.Root() != nullptr) {
    for (CallGraphNodeIterator it(graph, ReversePostOrder); it.Current() != nullptr; ++it) {
      order.push_back(it.Current());
    }
    return order;
  }
  const std::vector<CallGraphNode*> nodes = NodesInCreationOrder(graph);
  std::vector<bool> visited(static_cast<std::size_t>(graph.hidden().vmax()), false);
  // The first pass starts only from nodes without incoming edges. If p and q call only each other,
  // both have one, so neither is reached until the second pass starts from whichever was created
  // first.
  for (const bool uncalledOnly : {true, false}) {
    std::vector<CallGraphNode*> finished;
    for (CallGraphNode* node : nodes) {
      const bool uncalled = graph.hidden().vertex(node->vid()).tcnt == 0;
      if ((uncalled || !uncalledOnly) && !visited[Slot(*node)]) {
        FinishOrder(*node, true, visited, finished);
      }
    }
    // Reversed for each pass on its own, so that nodes found only by the second pass come after
    // all those of the first.
    order.insert(order.end(), finished.rbegin(), finished.rend());
  }
  return order;
}

class CallTreePrinter {
 public:
  explicit CallTreePrinter(const CallGraph& graph)
      : printed_(static_cast<std::size_t>(graph.hidden().vmax()), false) {}

  void PrintTree(const CallGraphNode& node, int depth) {
    PrintLine(node, depth, "");
    // Set before the callees are visited: a recursive call then prints a starred line instead of
    // descending forever.
    printed_[Slot(node)] = true;
    std::vector<const CallGraphNode*> seen;
    for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
      const CallGraphNode* callee = out.Current()->Callee();
      // Several calls from one procedure to the same callee show as one line.
      if (std::find(seen.begin(), seen.end(), callee) != seen.end()) continue;
      seen.push_back(callee);
      if (printed_[Slot(*callee)]) {
        PrintLine(*callee, depth + 1, "*");
      } else {
        PrintTree(*callee, depth + 1);
      }
    }
  }

  bool Printed(const CallGraphNode& node) const { return printed_[Slot(node)]; }
  std::string Text() const { return text_.str(); }
  void Separator() { text_.Append("--------------------------------\n"); }

 private:
  void PrintLine(const CallGraphNode& node, int depth, const char* mark) {
    for (int i = 0; i < depth; ++i) text_.Append("   ");
    text_.Append("%s%s", mark, node.procName.c_str());
    if (node.containingProcName.has_value()) {
      text_.Append("(entry in %s)", node.containingProcName->c_str());
    }
    text_.Append("\n");
  }

  std::vector<bool> printed_;
  StringBuffer text_;
};

}  // namespace

std::optional<std::string> RecursiveCallGraph(const CallGraph& graph) {
  const std::vector<CallGraphNode*> nodes = NodesInCreationOrder(graph);
  StringBuffer report;
  AppendRecursiveSets(graph, nodes, report);
  AppendSelfCalls(nodes, report);
  if (report.str().empty()) return std::nullopt;
  return report.str();
}

OrderedSetOfStrings TopoSortCallGraph(const CallGraph& graph) {
  const std::vector<CallGraphNode*> nodes = NodesInCreationOrder(graph);
  std::vector<int> incoming(static_cast<std::size_t>(graph.hidden().vmax()), 0);
  std::deque<const CallGraphNode*> ready;
  for (const CallGraphNode* node : nodes) {
    // Counts edges, not callers: a procedure called twice from one place starts at 2, and the loop
    // below takes off one for each edge.
    incoming[Slot(*node)] = graph.hidden().vertex(node->vid()).tcnt;
    if (incoming[Slot(*node)] == 0) ready.push_back(node);
  }
  OrderedSetOfStrings order;
  while (!ready.empty()) {
    const CallGraphNode* node = ready.front();
    ready.pop_front();
    order.Append(node->procName);
    for (CallGraphNodeOutEdgeIterator out(*node); out.Current() != nullptr; ++out) {
      const CallGraphNode* callee = out.Current()->Callee();
      // Nodes on a cycle never reach zero, and neither do those called from one, directly or
      // through others. The result can therefore be shorter than the node list.
      if (--incoming[Slot(*callee)] == 0) ready.push_back(callee);
    }
  }
  return order;
}

std::string CallGraphDumpText(const CallGraph& graph) {
  CallTreePrinter printer(graph);
  for (const CallGraphNode* node : DumpOrder(graph)) {
    // The order lists callees too, and most likely they were printed inside a caller's tree; only
    // nodes not yet shown open a new one.
    if (printer.Printed(*node)) continue;
    printer.Separator();
    printer.PrintTree(*node, 1);
  }
  return printer.Text();
}

// fputs writes the text as it is, so a percent sign in a name is not taken for a format.
void DumpCallGraph(const CallGraph& graph) { std::fputs(CallGraphDumpText(graph).c_str(), stderr); }

}  // namespace korvex
