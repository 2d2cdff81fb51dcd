// Recording semantic errors on nodes and their statements.
#include "semantics/semantic_error_recording.h"

#include "language/semantic_errors.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {

namespace {

// Keeps semantic codes in the low 16 bits of a node's error word, so the upper bits survive each
// write. tc_ERROR normalizes a code, passes it to fst_RecordSemanticError and then counts it. That
// function gives the code to the tree's record_error hook if there is one; otherwise it writes the
// code on the node, its statement and a controlling IF and sets saw_error. The node's own code is
// overwritten, while the statement and the IF keep an earlier one.
constexpr std::uint32_t kSemanticHalf = 0xFFFFu;

void PutSemanticCode(AST_INDEX node, int code) {
  const std::uint32_t old = ast_get_error_code(node);
  ast_put_error_code(node,
                     (old & ~kSemanticHalf) | (static_cast<std::uint32_t>(code) & kSemanticHalf));
}

void PutIfNone(AST_INDEX node, int code) {
  if (node != ast_null_node && SemanticErrorCodeOf(node) == 0) PutSemanticCode(node, code);
}

// The LOGICAL_IF or IF whose error line also shows an error of `statement`.
AST_INDEX ControllingIf(AST_INDEX statement) {
  const AST_INDEX owner = tree_out(statement);
  if (owner == ast_null_node) return ast_null_node;
  if (ast_get_node_type(owner) == LOGICAL_IF) return owner;
  // Of a block IF's guards only the first passes its error up; an error in a later guard stays on
  // that guard.
  if (ast_get_node_type(statement) == GUARD && ast_get_node_type(owner) == IF &&
      is_first_in_list(statement)) {
    return owner;
  }
  return ast_null_node;
}

}  // namespace

int SemanticErrorCodeOf(AST_INDEX node) {
  return static_cast<int>(ast_get_error_code(node) & kSemanticHalf);
}

void SetSemanticErrorOnStatement(AST_INDEX node, int code) {
  if (node == ast_null_node) return;
  PutSemanticCode(node, code);
  AST_INDEX statement = node;
  if (!is_statement(node)) {
    statement = out(node);
    PutIfNone(statement, code);
  }
  if (statement != ast_null_node) PutIfNone(ControllingIf(statement), code);
}

void fst_RecordSemanticError(SymDescriptor& sd, AST_INDEX node, int code) {
  TableDescriptor* td = sd.parent_td;
  if (td != nullptr && td->record_error) {
    td->record_error(node, code);
    return;
  }
  SetSemanticErrorOnStatement(node, code);
  if (td != nullptr) td->saw_error = true;
}

void tc_ERROR(SymDescriptor& sd, AST_INDEX node, int code) {
  fst_RecordSemanticError(sd, node, ft_NormalizeSemanticErrorCode(code));
  ++sd.Errors;
}

}  // namespace korvex
