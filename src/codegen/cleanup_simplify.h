// Arithmetic simplification of generated derivative code: recognition of the
// constants 0, 1 and -1 by their text, trivial expressions, and the rewriting
// of products, sums, differences, quotients, powers, negations and
// conversions with those constants.
#pragma once

#include "syntax/ast.h"

namespace korvex {

// A CONSTANT written as a zero ("0.0", "0.d0", ".0e0", "0", ...), or a
// COMPLEX_CONSTANT whose two parts are zeros.
bool is_a_zero(AST_INDEX node);
// A CONSTANT written as a one ("1.0", "1.d0", "1e0", "1", ...), or a
// COMPLEX_CONSTANT whose real part is a one and imaginary part a zero.
bool is_a_one(AST_INDEX node);
// A UNARY_MINUS of a CONSTANT written "1.0d0", "1.0e0", "1.0" or "1".
bool is_a_minus_one(AST_INDEX node);
// An IDENTIFIER, SUBSCRIPT, CONSTANT or COMPLEX_CONSTANT, or the negation of
// a trivial expression.
bool isTrivial(AST_INDEX node);

// Rewrites `expr` bottom-up with the simplification rules (subscripts and
// arguments included) and returns what stands in its place afterwards. A
// replacement keeps the type of the node it replaces: a constant is made in
// that type, an operand of another type is converted to it.
AST_INDEX SimplifyExpr(AST_INDEX expr);

}  // namespace korvex
