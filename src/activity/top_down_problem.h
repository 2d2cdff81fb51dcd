// The top-down activity problem: which computed variables of each procedure
// are active -- reached from the independent variables and reaching the
// dependent ones. The top procedure is seeded with the two pseudo blocks,
// every procedure with the items named for it; each procedure then marks
// the variables that lie between active ones and passes activity to its
// callees through the call-site bindings, callers first.
#pragma once

#include <vector>

#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"

namespace korvex {

class KorvexActivityTDAnnot : public TransientAnnot<CallGraphAnnot> {
 public:
  explicit KorvexActivityTDAnnot(int numVars = 0);
  const char* ClassName() const override { return "KorvexActivityTDAnnot"; }
  // "KorvexActivityTDAnnot:\n", then "active_vars = " with "%d " per
  // active index and "\n".
  void TraceDump() const;

  int NumVars() const { return num_vars; }
  bool IsActive(int index) const { return active_vars[static_cast<std::size_t>(index)]; }
  void SetActive(int index) { active_vars[static_cast<std::size_t>(index)] = true; }
  bool AnyActive() const;

  int num_vars;
  std::vector<bool> active_vars;  // entries 1..num_vars; entry 0 unused
};

void SolveKorvexActivityTDProblem(CallGraph& graph);

}  // namespace korvex
