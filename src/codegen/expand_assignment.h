// The derivative block of one active assignment: lowering, handler calls,
// the reverse sweep, the gradient of the left-hand side and the clean-up,
// between two placeholder comments; and the whole treatment of an active
// assignment inside a procedure's statement list (split, expand each piece,
// keep the label on the first generated statement, separator comment).
#pragma once

#include "codegen/gradient_names.h"
#include "syntax/ast.h"
#include "treetools/var_tool.h"
#include "util/string_set.h"

namespace korvex {

// Replaces the assignment `stmt` (standing in a statement list) by its
// derivative block. `gradients` may be null with AD_NO_DIFFERENTIATE.
void expandAssignment(VarTool& vt, ProcGradients* gradients, const StringSet& actives,
                      AST_INDEX stmt);

// The statement-loop step for an active assignment of a procedure: its
// label is detached, it is split (CompileAssign, which may add hoisted
// temporaries to `actives`), every piece is expanded, the label goes to the
// first generated statement, and a separator comment "--------" follows the
// block. Returns that separator (the walk goes on after it).
AST_INDEX DifferentiateAssignment(VarTool& vt, ProcGradients* gradients, StringSet& actives,
                                  AST_INDEX stmt);

}  // namespace korvex
