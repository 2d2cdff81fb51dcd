// The one convention every analysis problem follows: its annotation manager
// solves the problem over the whole call graph on the first demand that
// reaches it, notes that under AD_TRACE_IP, and answers the node's fresh
// annotation. Also the trace switch and the typed lookup of an annotation.
#pragma once

#include <cstdio>
#include <memory>

#include "interproc/call_graph.h"
#include "options/binding_opt.h"

namespace korvex {

// AD_TRACE_IP: every problem writes its progress and results to standard
// error.
inline bool TraceIP() { return OptIsTrue("AD_TRACE_IP"); }
inline void TraceIPLine(const char* line) {
  if (TraceIP()) std::fputs(line, stderr);
}

// The annotation of that name as its class, computed on demand or not.
template <typename Annot>
Annot* NodeAnnot(CallGraphNode& node, const char* name, bool demand) {
  return static_cast<Annot*>(node.GetAnnotation(name, demand));
}

enum class SolveWhen {
  EveryDemand,  // every demand that reaches the manager solves again
  Once,         // solved only while the root has no annotation yet
};

// Annot is default-constructible with its registered name; Solve covers the
// whole graph.
template <typename Annot, void (*Solve)(CallGraph&), SolveWhen kWhen = SolveWhen::EveryDemand>
class ProblemAnnotMgr : public CallGraphAnnotMgr {
 public:
  explicit ProblemAnnotMgr(const char* name) : name_(name) {}

  std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphNode&) override {
    return std::make_unique<Annot>();
  }
  FlowGraphAnnot* DemandCallGraphAnnot(CallGraphNode& node) override {
    CallGraph& graph = *node.GetCallGraph();
    if (kWhen == SolveWhen::EveryDemand || graph.Root() == nullptr ||
        graph.Root()->GetAnnotation(name_, false) == nullptr) {
      Solve(graph);
      TraceAnnotComputationCompleted(name_);
    }
    return node.GetAnnotation(name_, false);
  }

 private:
  const char* name_;
};

}  // namespace korvex
