// Per-procedure set-up and finish of the gradient code: the flavour's
// generated objects, the guard that stops a run whose number of gradient
// columns exceeds the maximum length, and the PARAMETER statement of that
// maximum.
#pragma once

#include <memory>
#include <string>

#include "codegen/gradient_names.h"
#include "syntax/ast.h"
#include "treetools/trans_info.h"
#include "treetools/var_tool.h"

namespace korvex {

// Creates the generated objects of the current flavour (the module's
// translation flags and AD_TESSALINE_USE_64_PTR) in `vt`.
std::unique_ptr<ProcGradients> GradientifyInit(VarTool& vt);

// Dense, not scalar, with the number of columns only: at the first
// executable statement, if (g_p_ .gt. g_pmax_) then print and stop.
void GradientifyGuardPValue(ProcGradients& gradients);

// Dense, not scalar: the PARAMETER statement g_pmax_ = pmax; with 64-bit
// handles the one of the "no gradient" handle when it was used. Releases
// nothing else: the objects go with `gradients`.
void GradientifyFini(ProcGradients& gradients);

// The finish of a differentiated procedure whose declarations are complete:
// the guard, the procedure's identification for exception reports, knapp's
// note of the intrinsic names the procedure hides, GradientifyFini; then a
// refusal when its derivative code calls an intrinsic it hides (`modulePath`,
// may be empty, locates the message).
void GradientifyFinishProcedure(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX unit,
                                const std::string& name, const std::string& modulePath);

}  // namespace korvex
