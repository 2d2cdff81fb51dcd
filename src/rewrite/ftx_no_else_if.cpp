// ELSE IF to nested IF: IF (a) THEN x ELSE IF (b) THEN y ... END IF becomes
// IF (a) THEN x ELSE, IF (b) THEN y ... END IF, END IF, one level per ELSE IF.
// The ELSE IF's statement label goes to the new ELSE.
#include "rewrite/ftx_passes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

// The IF made of the guards after the first; null when there is no ELSE IF.
AST_INDEX SplitAfterFirstGuard(AST_INDEX block_if) {
  const AST_INDEX guards = ast_get_son_n(block_if, 3);
  const AST_INDEX second = list_next(list_first(guards));
  if (second == ast_null_node || ast_get_son_n(second, 2) == ast_null_node) return ast_null_node;
  const AST_INDEX else_label = ftx_take_son(second, 1);
  const AST_INDEX rest = list_create(ast_null_node);
  while (list_next(list_first(guards)) != ast_null_node) {
    list_insert_last(rest, list_remove_node(list_next(list_first(guards))));
  }
  const AST_INDEX nested = gen_node(IF, ast_null_node, ast_null_node, rest);
  list_insert_last(guards, gen_node(GUARD, else_label, ast_null_node, list_create(nested)));
  return nested;
}

}  // namespace

void ftx_noELSEIF(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_noELSEIF\n");
  std::vector<AST_INDEX> work;
  for (const AST_INDEX node : ftx_preorder(ftx_tree(state).root)) {
    if (ast_get_node_type(node) == IF) work.push_back(node);
  }
  while (!work.empty()) {
    const AST_INDEX block_if = work.back();
    work.pop_back();
    const AST_INDEX nested = SplitAfterFirstGuard(block_if);
    if (nested != ast_null_node) work.push_back(nested);
  }
}

}  // namespace korvex
