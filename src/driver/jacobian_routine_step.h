// The step of a run that writes, when AD_JACOBIAN_ROUTINE names one, the
// Jacobian routine for MINPACK's solvers (hybrj, lmder) into the output
// directory, after the modules are translated.
#pragma once

#include <string>
#include <vector>

namespace korvex {

class CallGraph;
class Composition;

// Nothing happens when the option is unbound or empty, or with
// AD_NO_TRANSLATE. Otherwise the routine is written to AD_OUTPUT_DIR/<name in
// lower case>.f (through a temporary, and only when its text changed), or
// the reason it cannot be is printed. `failedModules` are the modules whose
// translation did not complete: the routine is not written when the top's
// module is one of them. Returns 0, or -1 when the routine was asked for and
// not written.
int WriteJacobianRoutine(Composition& composition, const CallGraph& graph,
                         const std::vector<std::string>& failedModules);

}  // namespace korvex
