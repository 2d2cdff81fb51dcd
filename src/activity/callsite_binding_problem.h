// The call-site binding problem: for every call edge, which computed
// variables of the caller and of the callee denote the same storage or are
// passed to each other. A call through a procedure parameter is bound once
// per procedure it may legally reach.
#pragma once

#include "activity/activity_queries.h"
#include "activity/var_summary.h"
#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"
#include "util/reports.h"

namespace korvex {

class KorvexCSAnnot : public CallGraphAnnot {
 public:
  KorvexCSAnnot();
  const char* ClassName() const override { return "KorvexCSAnnot"; }
  int WriteUpCall(FormattedFile& file) const override { return map.Write(file); }
  int ReadUpCall(FormattedFile& file) override { return map.Read(file); }

  CallSiteBindingMap map;
};

void SolveKorvexCSProblem(CallGraph& graph);

// The call site `edge` stands for, looked up among the caller's call sites;
// a missing one is an assertion report.
const CallSiteInfo& CallSiteInfoOf(CallGraphNode& caller, const CallGraphEdge& edge);

// Calls `visit(edge, callee)` for every edge along which the caller's calls
// are followed: a direct call edge, or, below a procedure-parameter caller
// node, every binding edge whose call is a legal invocation of its target.
// Any other callee kind is an assertion report.
template <typename Visit>
void ForEachFollowedCall(CallGraphNode& caller, Visit visit) {
  for (CallGraphNodeOutEdgeIterator out(caller); out.Current() != nullptr; ++out) {
    CallGraphEdge& edge = *out.Current();
    CallGraphNode& callee = *edge.Callee();
    if (callee.type == CGNT_Procedure) {
      visit(edge, callee);
      continue;
    }
    KORVEX_ASSERT(callee.type == CGNT_ProcParCaller);
    for (CallGraphNodeOutEdgeIterator bound(callee); bound.Current() != nullptr; ++bound) {
      CallGraphEdge& binding = *bound.Current();
      CallGraphNode& target = *binding.Callee();
      KORVEX_ASSERT(target.type == CGNT_Procedure);
      if (LegalInvocation(CallSiteInfoOf(caller, binding), target)) visit(binding, target);
    }
  }
}

}  // namespace korvex
