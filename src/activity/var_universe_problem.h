// The variable-universe problem: every procedure's computed variables -- its
// relevant variables, the pieces of its included common blocks and the saved
// locals of everything it calls -- each with the computed variables that
// share storage with it. Callees come first, so saved locals travel up
// through every level of calls.
#pragma once

#include <vector>

#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"
#include "program/local_global_ref.h"
#include "treetools/index_set.h"

namespace korvex {

class KorvexVarAnnot : public CallGraphAnnot {
 public:
  KorvexVarAnnot();
  const char* ClassName() const override { return "KorvexVarAnnot"; }
  // The map, num_elts, then num_elts overlap sets.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  int NumElts() const { return num_elts; }
  // Sizes the overlap sets to the variables mapped now.
  void AttachOverlaps();
  // 1 <= index <= NumElts(); anything else is an assertion report.
  IndexSet& Overlaps(int index);

  LocalGlobalRefMap map;
  int num_elts = -1;  // -1 until the overlap sets are attached

 private:
  std::vector<IndexSet> overlaps_;  // entry i-1 for computed index i
};

void SolveKorvexVarProblem(CallGraph& graph);

}  // namespace korvex
