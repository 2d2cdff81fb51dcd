// The clean-up of the derivative block of one assignment: one backward pass
// counts how often each definition is used, one forward pass substitutes
// single-use and trivial definitions into their uses, deletes the
// definitions left unused and simplifies arithmetic with 0, 1 and -1.
#pragma once

#include "syntax/ast.h"
#include "treetools/var_tool.h"

namespace korvex {

// Cleans the statements strictly between the start and the end placeholder
// (comments "<<" and ">>" of one statement list). Does nothing when
// AD_NO_CLEANUP is true.
void Cleanup(VarTool& vt, AST_INDEX start, AST_INDEX end);

}  // namespace korvex
