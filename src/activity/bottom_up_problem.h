// The bottom-up dependence problem: for every procedure reachable from the
// top, which of its computed variables may flow into which, across every
// call below it, with the independent and dependent variables that the
// items of AD_IVARS and AD_OVARS name for it tied to the two pseudo blocks.
#pragma once

#include <optional>

#include "activity/square_matrix.h"
#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"
#include "treetools/index_set.h"

namespace korvex {

class KorvexActivityBUAnnot : public TransientAnnot<CallGraphAnnot> {
 public:
  KorvexActivityBUAnnot();
  const char* ClassName() const override { return "KorvexActivityBUAnnot"; }

  // Each part is attached once; a second attach is an assertion report.
  void AttachComputedDepMatrix(SquareMatrix matrix);
  void AttachIVars(IndexSet set);
  void AttachOVars(IndexSet set);
  // Null until attached (nodes the problem skipped).
  const SquareMatrix* ComputedDepMatrix() const { return Get(computedDepMatrix); }
  const IndexSet* IVars() const { return Get(ivars); }
  const IndexSet* OVars() const { return Get(ovars); }

 private:
  template <typename T>
  static const T* Get(const std::optional<T>& part) {
    return part ? &*part : nullptr;
  }

  std::optional<SquareMatrix> computedDepMatrix;
  std::optional<IndexSet> ivars;
  std::optional<IndexSet> ovars;
};

void SolveKorvexActivityBUProblem(CallGraph& graph);

}  // namespace korvex
