// Handler calls: in a lowered right-hand side, powers with an active operand
// and intrinsic invocations with an active argument become CALLs of the
// value form of their intrinsic handler (AD_INTRINSIC_FVAL_SIN_S(x, r)).
#pragma once

#include <vector>

#include "codegen/compile_expr.h"
#include "syntax/ast.h"

namespace korvex {

// Rewrites the assignments of `lowered` in place (an element may become a
// CALL statement); the replaced assignments are freed.
void RewriteIntrinsicsAndPower(StatementState& state, std::vector<AST_INDEX>& lowered);

}  // namespace korvex
