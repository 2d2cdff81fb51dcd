// Constant expressions of a program unit: integer values of array bounds,
// type lengths and equivalence subscripts (32-bit arithmetic that wraps
// around), the length of constant character expressions, and the test for a
// constant expression. Errors are recorded on the offending nodes.
#pragma once

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// Evaluates `expr` as a constant integer expression of unit `sd`. Returns 0
// and the value, or -1 with value 0 when an error was found (and recorded on
// its node; the unit's Errors count is left alone).
int evalConstantIntExpr(SymDescriptor& sd, AST_INDEX expr, int& value);

// The state of the evaluation now running or last run: 0, or -1 once an
// error was found in it.
int ErrorInEvaluation();

// The length of a constant character expression; false (with the error
// recorded) when `expr` is not one.
bool ConstCharExprLength(SymDescriptor& sd, AST_INDEX expr, int& length);

// True for a constant, a named constant, a unary minus or .not. of a constant
// expression and a binary operator of two constant expressions.
bool isConstantExpr(SymDescriptor& sd, AST_INDEX node);

// The type of a constant leaf by the string class of its text.
int ConstantTypeOfStringClass(int string_class);

// A row that names a named constant: object class exactly data, storage
// class exactly constant.
bool fst_IsNamedConstant(SymDescriptor& sd, fst_index_t row);

// Named-constant evaluation states ("param_status: int").
inline constexpr int kParamNotEvaluated = 0;
inline constexpr int kParamEvaluated = 1;
inline constexpr int kParamEvaluating = 2;

}  // namespace korvex
