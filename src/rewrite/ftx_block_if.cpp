// Logical IF to block IF: IF (e) s becomes IF (e) THEN, s, END IF, keeping
// the statement label on the new IF.
#include "rewrite/ftx_passes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {

namespace {

void ToBlockIf(AST_INDEX logical_if) {
  const AST_INDEX label = ftx_take_son(logical_if, 1);
  const AST_INDEX condition = ftx_take_son(logical_if, 2);
  AST_INDEX body = ftx_take_son(logical_if, 3);
  if (body == ast_null_node) body = list_create(ast_null_node);
  const AST_INDEX guard = gen_node(GUARD, ast_null_node, condition, body);
  const AST_INDEX block_if = gen_node(IF, label, ast_null_node, list_create(guard));
  tree_replace(logical_if, block_if);
  tree_free(logical_if);
}

}  // namespace

void ftx_blockIF(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_blockIF\n");
  // Innermost first, so the statement moved into a new IF is already done.
  for (const AST_INDEX node : ftx_postorder(ftx_tree(state).root)) {
    if (ast_get_node_type(node) == LOGICAL_IF) ToBlockIf(node);
  }
}

}  // namespace korvex
