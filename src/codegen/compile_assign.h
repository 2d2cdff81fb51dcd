// Splitting of an active assignment before it is differentiated: redundant
// conversions removed, implicit conversions made explicit, and the
// right-hand side split so that no operation refers to more than
// AD_NUM_RHS_VARS active references (the pieces become hoisted temporaries
// r1_w, d1_w, ..., active variables of the procedure from then on).
#pragma once

#include <vector>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/var_tool.h"
#include "util/string_set.h"

namespace korvex {

// Takes the assignment `stmt` out of its statement list and returns the
// assignments that replace it: the hoisted ones first, in the order they
// were hoisted, then `stmt` itself (rewritten). The statement's label goes
// to the first of them. Hoisted temporaries are added to `actives`.
std::vector<AST_INDEX> CompileAssign(SymDescriptor& sd, VarTool& vt, StringSet& actives,
                                     AST_INDEX stmt);

// The two conversion rewrites alone, on the right-hand side of `stmt`:
// conversions of an argument already of the result type are removed, and
// every implicit conversion to a floating type is made explicit (real, dble,
// cmplx, dcmplx, recorded as intrinsics of the procedure).
void MakeCoercionsExplicit(VarTool& vt, AST_INDEX stmt);

}  // namespace korvex
