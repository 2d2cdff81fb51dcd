// Storage facts of a program unit, computed at its end: the bounds of every
// array, the size in bytes of every datum, and the offset of every member of
// a common block with the block's length.
#pragma once

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// At most this many dimensions per array.
inline constexpr int kMaxArrayDimensions = 19;

// Size of a datum whose extent is known only at run time.
inline constexpr int kSizeRunTime = -2;

// Bounds of every row with a dimension statement.
void PostProcessArrayDecls(SymDescriptor& sd);
// Bounds of one array into "dim_bound_pairs: ArrayBound[]"; false (and no
// bounds stored) when a dimension is in error.
bool PostProcessArrayDecl(SymDescriptor& sd, fst_index_t row);
// Whether `node` may stand in an adjustable dimension of a formal array.
bool isDimExpr(SymDescriptor& sd, AST_INDEX node);

// "size: int" of every datum and function result.
void AssignVariableSizes(SymDescriptor& sd);
void AssignVariableSize(SymDescriptor& sd, fst_index_t row);

// Whether `row`, a datum placed in shared storage (COMMON or EQUIVALENCE),
// has a positive size; if not, records on `where` why it cannot be placed:
// error 45 for a CHARACTER of assumed length, error 20 for an array whose
// size is unknown or too large.
bool CheckSizedForStorage(SymDescriptor& sd, fst_index_t row, AST_INDEX where);

// Member offsets and length of every common block; a member without a
// positive size is an error of the unit.
void LayoutCommonBlocks(SymDescriptor& sd);
void LayoutOneCommonBlock(SymDescriptor& sd, fst_index_t block);

}  // namespace korvex
