// Type specifications: type codes and allowed element lengths.
#include "semantics/type_length.h"

#include <initializer_list>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/constant_eval.h"
#include "semantics/semantic_error_recording.h"

namespace korvex {

namespace {

int TypeOfTypeName(AST_INDEX type_name) {
  const int node_type = ast_get_node_type(type_name);
  // EXACT is mapped here by hand; the other type names go through the general mapping.
  if (node_type == EXACT) return TYPE_EXACT_PRECISION;
  return node_type_to_type(node_type);
}

bool LengthIn(int length, std::initializer_list<int> allowed) {
  for (const int value : allowed) {
    if (value == length) return true;
  }
  return false;
}

// Checks the length against the type; may widen REAL*8 and COMPLEX*16.
bool CheckLength(int& type, int length) {
  switch (type) {
    case TYPE_INTEGER:
    case TYPE_LOGICAL:
      return LengthIn(length, {1, 2, 4, 8});
    case TYPE_REAL:
      // The type changes before the length is tested. REAL*8 becomes double precision and passes,
      // while REAL*16 stays REAL and fails.
      if (length == 8) type = TYPE_DOUBLE_PRECISION;
      return LengthIn(length, {4, 8});
    case TYPE_DOUBLE_PRECISION:
      return length == 8;
    case TYPE_COMPLEX:
      if (length == 16) type = TYPE_DOUBLE_COMPLEX;
      return LengthIn(length, {8, 16});
    case TYPE_DOUBLE_COMPLEX:
      return length == 16;
    case TYPE_EVENT:
    case TYPE_SEMAPHORE:
    case TYPE_BARRIER:
      // These types take no length, so only an explicit 0 passes.
      return length == 0;
    case TYPE_CHARACTER:
    case TYPE_EXACT_PRECISION:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ParseTypeLen(SymDescriptor& sd, AST_INDEX type_len, AST_INDEX length_override, int& type,
                  int& length) {
  // Both results are set before any return, so a null specification gives an unknown type and
  // length 0 without an error.
  type = TYPE_UNKNOWN;
  length = 0;
  if (type_len == ast_null_node) return;
  if (ast_get_node_type(type_len) != TYPE_LEN) {
    tc_ERROR(sd, type_len, SEM_TYPE_INVALID_IN_CONTEXT);
    return;
  }
  type = TypeOfTypeName(ast_get_son_n(type_len, 1));
  // In CHARACTER*10 A*5 the declarator's own 5 is used for A, and the 10 is not even evaluated.
  const AST_INDEX length_expr =
      length_override != ast_null_node ? length_override : ast_get_son_n(type_len, 2);
  if (length_expr == ast_null_node) {
    // The default length comes from the type itself and needs no check.
    length = base_type_to_size_in_bytes(type);
    return;
  }
  // The type is already set and the length is still 0, which is how callers recognise the assumed
  // length.
  if (ast_get_node_type(length_expr) == STAR) return;  // assumed length
  int value = 0;
  if (evalConstantIntExpr(sd, length_expr, value) != 0) {
    tc_ERROR(sd, length_expr, SEM_LENGTH_NOT_CONSTANT);
    // The type stays valid here; only the length is marked as unusable.
    length = -1;
    return;
  }
  length = value;
  // A refused length is still handed back: REAL*16 yields the error together with type REAL and
  // length 16. Callers that need a valid length must look at the recorded error.
  if (!CheckLength(type, length)) tc_ERROR(sd, length_expr, SEM_INVALID_TYPE_LENGTH);
}

}  // namespace korvex
