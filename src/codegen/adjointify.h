// The reverse sweep over one lowered statement: every value temporary gets a
// bar (r1_b, ...), the bars start at 0 (1 for the temporary holding the whole
// right-hand side), and each single operation adds its result's bar times its
// local partial to its operands' bars. Handler calls are turned into their
// first-derivative form, whose partials (r1_p, ...) are appended to the call.
#pragma once

#include "codegen/compile_expr.h"
#include "syntax/ast.h"

namespace korvex {

// `start` is the start placeholder; `stmt` the statement lhs = t (or the
// unchanged assignment) just before the end placeholder. The bars are
// recorded in state.bars; the initialisations and adjoint statements go,
// in order, just before `stmt`.
void AdjointifySegment(StatementState& state, AST_INDEX start, AST_INDEX stmt);

}  // namespace korvex
