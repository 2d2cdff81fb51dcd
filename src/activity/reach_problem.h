// The reachability problem: which procedures the root and the top procedure
// (AD_TOP) reach along call edges.
#pragma once

#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"

namespace korvex {

class KorvexReachAnnot : public CallGraphAnnot {
 public:
  KorvexReachAnnot();
  const char* ClassName() const override { return "KorvexReachAnnot"; }
  // Two integers, 1 or 0; reading takes any non-zero value as true.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  bool reachable_from_root = false;
  bool reachable_from_top = false;
};

void SolveKorvexReachProblem(CallGraph& graph);

}  // namespace korvex
