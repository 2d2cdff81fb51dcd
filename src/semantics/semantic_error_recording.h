// Recording semantic errors found while building a unit's symbols: the code
// goes on the offending node (and its statement) and the module's tree
// becomes erroneous, which stops the later layout passes.
#pragma once

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// Sets the semantic half of the node's error code, also on its enclosing
// statement (unless that one has a code already) and on a LOGICAL_IF or IF
// that directly controls that statement. Used when the module's checked tree
// installs no recorder of its own.
void SetSemanticErrorOnStatement(AST_INDEX node, int code);

// Records `code` on `node` for the module of `sd` without counting it in the
// unit's Errors (evaluation errors are counted by whoever asked).
void fst_RecordSemanticError(SymDescriptor& sd, AST_INDEX node, int code);

// Records a semantic error and counts it in the unit's Errors; a code outside
// the message table is recorded as the invalid-code error.
void tc_ERROR(SymDescriptor& sd, AST_INDEX node, int code);

// The semantic half of a node's error code.
int SemanticErrorCodeOf(AST_INDEX node);

}  // namespace korvex
