// The type and element length that a type specification (TYPE_LEN) gives a
// declared name, with the lengths each type allows.
#pragma once

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// Type and element length of `type_len` (a TYPE_LEN, or null for none);
// `length_override` is a declarator's own length, which wins over the
// specification's. An assumed length (*) is 0; a length that is no constant
// integer expression is -1 with error 64; a length the type does not allow
// gets error 10. REAL*8 and COMPLEX*16 become DOUBLE PRECISION and DOUBLE
// COMPLEX.
void ParseTypeLen(SymDescriptor& sd, AST_INDEX type_len, AST_INDEX length_override, int& type,
                  int& length);

}  // namespace korvex
