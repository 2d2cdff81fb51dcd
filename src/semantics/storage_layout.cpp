// Array bounds, datum sizes and common-block layout.
#include "semantics/storage_layout.h"

#include <cstdint>
#include <limits>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/constant_eval.h"
#include "semantics/semantic_error_recording.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Works on a unit's symbol rows in three passes: PostProcessArrayDecls turns dimension lists into
// stored bounds, AssignVariableSizes multiplies them by the element length, and LayoutCommonBlocks
// adds the sizes up to offsets and block lengths. The passes have to run in that order, since each
// reads from the table what the one before has written. An array with a dimension in error gets no
// bounds, and an extent unknown until run time gives kSizeRunTime, which is negative and so is
// refused by the layout.
bool IsFormal(int object_class) {
  return (object_class & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0;
}

ArrayBoundS ConstantBound(int value) {
  ArrayBoundS bound;
  bound.type = constant;
  bound.value.const_val = value;
  return bound;
}

// A present bound expression: constant, symbolic (formal arrays only) or in error.
ArrayBoundS EvaluateBound(SymDescriptor& sd, AST_INDEX expr, bool formal) {
  int value = 0;
  // Constants are tried first for formals too, so a symbolic bound is left for expressions without
  // a value at this point.
  if (isConstantExpr(sd, expr) && evalConstantIntExpr(sd, expr, value) == 0) {
    return ConstantBound(value);
  }
  ArrayBoundS bound;
  if (formal && isDimExpr(sd, expr)) {
    bound.type = symbolic_expn_ast_index;
    bound.value.ast = expr;
    return bound;
  }
  tc_ERROR(sd, expr, SEM_INVALID_ADJUSTABLE_DIMENSION);
  return bound;  // dim_error
}

// Bounds of one DIM; false when it is in error.
bool DimensionBounds(SymDescriptor& sd, AST_INDEX dim, bool formal, ArrayBound& bound,
                     bool& upper_is_star) {
  const AST_INDEX lower = ast_get_son_n(dim, 1);
  const AST_INDEX upper = ast_get_son_n(dim, 2);
  // An omitted lower bound is 1, so A(10) runs from 1 to 10.
  bound.lb = lower == ast_null_node ? ConstantBound(1) : EvaluateBound(sd, lower, formal);
  bool ok = bound.lb.type != dim_error;
  if (upper != ast_null_node && ast_get_node_type(upper) == STAR) {
    bound.ub.type = star;
    // Set for a non-formal as well, so that the caller fails any dimension that follows the star.
    upper_is_star = true;
    if (!formal) {
      tc_ERROR(sd, upper, SEM_INVALID_ADJUSTABLE_DIMENSION);
      ok = false;
    }
  } else if (upper != ast_null_node) {
    bound.ub = EvaluateBound(sd, upper, formal);
    ok = ok && bound.ub.type != dim_error;
  } else {
    ok = false;  // reported when the declarator was checked
  }
  // Only two constant bounds can be compared. Equal bounds are fine: A(5:5) has one element, while
  // A(5:4) is an error.
  if (ok && bound.lb.type == constant && bound.ub.type == constant &&
      bound.ub.value.const_val < bound.lb.value.const_val) {
    tc_ERROR(sd, dim, SEM_UPPER_BELOW_LOWER);
    ok = false;
  }
  return ok;
}

// type_length times the product of the extents, or run time; a product too
// large for the size column counts as unknown.
int ArraySize(int element_length, const std::vector<ArrayBound>& bounds) {
  std::int64_t size = element_length;
  for (const ArrayBound& bound : bounds) {
    if (!fst_bound_is_const_lb(bound) || !fst_bound_is_const_ub(bound)) return kSizeRunTime;
    // The extent counts both ends: with 4-byte elements A(0:9, 5) gives 4 * 10 * 5 = 200. The size
    // fits an int before each step and an extent is at most 2^32, so the 64-bit product cannot
    // overflow before it is tested.
    size *= static_cast<std::int64_t>(bound.ub.value.const_val) - bound.lb.value.const_val + 1;
    if (size > std::numeric_limits<int>::max() || size < std::numeric_limits<int>::min()) {
      return kSizeRunTime;
    }
  }
  return static_cast<int>(size);
}

}  // namespace

// Descends through the operators and needs every operand to qualify. N - 1 passes when N is a
// scalar formal, a named constant or an SC_GLOBAL scalar, and fails for a plain local N; an
// invocation or a subscripted element is refused by the default case.
bool isDimExpr(SymDescriptor& sd, AST_INDEX node) {
  switch (ast_get_node_type(node)) {
    case CONSTANT:
      return true;
    case UNARY_MINUS:
      return isDimExpr(sd, ast_get_son_n(node, 1));
    case BINARY_EXPONENT:
    case BINARY_TIMES:
    case BINARY_DIVIDE:
    case BINARY_PLUS:
    case BINARY_MINUS:
      return isDimExpr(sd, ast_get_son_n(node, 1)) && isDimExpr(sd, ast_get_son_n(node, 2));
    case IDENTIFIER: {
      const fst_index_t row = fst_QueryIndex(sd, string_table_get_text(ast_get_symbol(node)));
      if (row < 0) return false;
      const int storage_class = fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS);
      if ((storage_class & SC_CONSTANT) != 0) return true;
      // An array name cannot serve as a bound, even if it is a formal.
      if (fst_GetFieldByIndex(sd, row, SYMTAB_DIM_LIST) != 0) return false;
      return IsFormal(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS)) ||
             (storage_class & SC_GLOBAL) != 0;
    }
    default:
      return false;
  }
}

// The dimension list must exist and hold at least one element. After an error the loop goes on, so
// that later dimensions can still be reported, but bounds are stored only if all of them are good.
bool PostProcessArrayDecl(SymDescriptor& sd, fst_index_t row) {
  const auto list = static_cast<AST_INDEX>(fst_GetFieldByIndex(sd, row, SYMTAB_DIM_LIST));
  KORVEX_ASSERT(list != ast_null_node && !list_empty(list));
  const bool formal = IsFormal(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  std::vector<ArrayBound> bounds;
  bool failed = false;
  bool after_star = false;
  int count = 0;
  for (AST_INDEX dim = list_first(list); dim != ast_null_node; dim = list_next(dim)) {
    ++count;
    // In A(*, 5) the second dimension fails here without being evaluated, as does any dimension
    // past the limit.
    if (count > kMaxArrayDimensions || after_star) {
      failed = true;  // reported when the declarator was checked
      continue;
    }
    ArrayBound bound;
    if (!DimensionBounds(sd, dim, formal, bound, after_star)) failed = true;
    bounds.push_back(bound);
  }
  if (failed) return false;
  fst_PutBounds(sd, row, std::move(bounds));
  return true;
}

void PostProcessArrayDecls(SymDescriptor& sd) {
  fst_ForAll(sd, [](SymDescriptor& unit, fst_index_t row) {
    // The result can be dropped: errors are recorded by then, and a failed row simply has no
    // bounds.
    if (fst_GetFieldByIndex(unit, row, SYMTAB_DIM_STMT) != 0) PostProcessArrayDecl(unit, row);
  });
}

void AssignVariableSize(SymDescriptor& sd, fst_index_t row) {
  const int object_class = fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS);
  const int storage_class = fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS);
  // Rows that are neither data nor a function or intrinsic keep their size field as it is.
  if ((object_class & OC_IS_DATA) == 0 && (storage_class & (SC_FUNCTION | SC_INTRINSIC)) == 0) {
    return;
  }
  const int element_length = fst_GetFieldByIndex(sd, row, SYMTAB_CHAR_LENGTH);
  const std::vector<ArrayBound>* bounds = fst_GetBounds(sd, row);
  // An array whose bounds failed has dimensions but none stored. It is sized like a scalar, so
  // with a positive element length the layout goes on without a second error for it.
  const bool scalar = fst_GetFieldByIndex(sd, row, SYMTAB_NUM_DIMS) == 0 || bounds == nullptr;
  fst_PutFieldByIndex(sd, row, SYMTAB_SIZE,
                      scalar ? element_length : ArraySize(element_length, *bounds));
}

void AssignVariableSizes(SymDescriptor& sd) {
  fst_ForAll(sd, [](SymDescriptor& unit, fst_index_t row) { AssignVariableSize(unit, row); });
}

bool CheckSizedForStorage(SymDescriptor& sd, fst_index_t row, AST_INDEX where) {
  // Zero, a negative length and kSizeRunTime all fail this one test.
  if (fst_GetFieldByIndex(sd, row, SYMTAB_SIZE) > 0) return true;
  // A CHARACTER array without a positive length is reported for its length, not for its
  // dimensions.
  const bool unknown_length = fst_GetFieldByIndex(sd, row, SYMTAB_TYPE) == TYPE_CHARACTER &&
                              fst_GetFieldByIndex(sd, row, SYMTAB_CHAR_LENGTH) <= 0;
  tc_ERROR(sd, where, unknown_length ? SEM_CHARACTER_LENGTH_REQUIRED : SEM_BAD_ARRAY_DIMENSION);
  return false;
}

// Places members one after another without padding: sizes 4, 8 and 4 get offsets 0, 4 and 12 and a
// block length of 16. A refused member adds nothing to the total, so the next one starts at the
// same offset; its error goes on the COMMON statement kept in the block's row.
void LayoutOneCommonBlock(SymDescriptor& sd, fst_index_t block) {
  const auto statement = static_cast<AST_INDEX>(fst_GetFieldByIndex(sd, block, SYMTAB_COMMON_STMT));
  int total = 0;
  for (const fst_index_t member : fst_CommonMembers(sd, block)) {
    fst_PutFieldByIndex(sd, member, SYMTAB_EQ_OFFSET, total);
    // A member without a positive size (an assumed-length CHARACTER that is
    // no formal, an array too large to count) cannot be given an offset.
    if (!CheckSizedForStorage(sd, member, statement)) continue;
    total += fst_GetFieldByIndex(sd, member, SYMTAB_SIZE);
  }
  fst_PutFieldByIndex(sd, block, SYMTAB_SIZE, total);
}

void LayoutCommonBlocks(SymDescriptor& sd) {
  fst_ForAll(sd, [](SymDescriptor& unit, fst_index_t row) {
    if ((fst_GetFieldByIndex(unit, row, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) != 0) {
      LayoutOneCommonBlock(unit, row);
    }
  });
}

}  // namespace korvex
