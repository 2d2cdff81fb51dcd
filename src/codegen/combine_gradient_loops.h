// One sweep over the gradient directions for an assignment that was split
// into hoisted pieces (dense gradients with a gradient index, clean-up on).
//
// Each piece of a split assignment gets its own gradient loop, and each
// hoisted temporary a gradient array that only the later loops of the same
// assignment read, so the directions would be swept once per piece. Here
// the loops of the pieces are merged into the loop of the last piece: the
// temporaries that a merged loop reads and a later piece overwrites are
// renamed first. Then the hoisted temporaries' gradients are substituted
// into the left-hand side's combination, which leaves one coefficient per
// gradient read by the assignment, computed once before the loop
// (preaccumulation over the whole assignment). Where a gradient statement
// is not a plain linear combination (conversions, complex parts), the
// merged loop keeps it and the temporary's gradient becomes a scalar per
// direction instead of an array.
#pragma once

#include <string_view>

#include "codegen/gradient_names.h"
#include "syntax/ast.h"

namespace korvex {

// The per-direction value of a hoisted temporary's gradient inside a merged
// loop (d1_g, ...).
inline constexpr std::string_view kDirectionPattern = "@t@d$g";
inline constexpr int kDirectionTag = 24;

// Combines the gradient loops of the statements strictly between `first`
// and `end` (one statement list: the derivative blocks of the pieces of one
// assignment, in order). Leaves the statements as they are when they do
// not have the expected shape or when a statement between two loops could
// touch what a loop reads (a call of a procedure that is not intrinsic).
void CombineGradientLoops(ProcGradients& gradients, AST_INDEX first, AST_INDEX end);

// A gradient loop as the gradient code writes it: do `index` = 1, bound
// with one assignment to a gradient indexed by `index`.
bool IsGradientLoop(AST_INDEX s, std::string_view index);

// Whether every invocation in `stmt` (but the procedure that a CALL calls)
// is of an intrinsic, so that it changes no variable of the procedure.
bool InvocationsArePure(const VarTool& vt, AST_INDEX stmt);

// Whether `name` is the gradient array of a temporary that hoisting made
// (which the combined loops may have left unused).
bool IsHoistedGradient(const VarTool& vt, std::string_view name);

}  // namespace korvex
