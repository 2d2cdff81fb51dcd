// DO WHILE to IF and GOTO: DO WHILE (e) b END DO becomes
// L IF (e) THEN, b, GOTO L, END IF with a new label L.
//
// Jumps into the old loop must still work: a label on the DO WHILE itself
// stays on a CONTINUE just before the new IF, and a label on its END DO
// moves to the GOTO that closes the body, which is where a jump to the end
// of the loop must go to start the next trip.
#include "rewrite/ftx_passes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {
namespace {

bool IsDoWhile(AST_INDEX node) {
  return ast_get_node_type(node) == DO && ast_get_node_type(ast_get_son_n(node, 4)) == CONDITIONAL;
}

void ToIfAndGoto(AST_INDEX loop, LabelTable& labels) {
  const int label = labels.NewLabel();
  if (label == 0) KORVEX_FATAL("no statement label is left for a DO WHILE loop");
  const AST_INDEX old_label = ftx_take_son(loop, 1);
  const AST_INDEX end_label = ftx_take_son(loop, 2);
  const AST_INDEX condition = ftx_take_son(ast_get_son_n(loop, 4), 1);
  AST_INDEX body = ftx_take_son(loop, 5);
  if (body == ast_null_node) body = list_create(ast_null_node);
  list_insert_last(body, gen_node(GOTO, end_label, ftx_label_ref(label)));
  const AST_INDEX guard = gen_node(GUARD, ast_null_node, condition, body);
  const AST_INDEX block_if = gen_node(IF, ftx_label_def(label), ast_null_node, list_create(guard));
  if (old_label != ast_null_node) {
    list_insert_before(loop, gen_node(CONTINUE, old_label));
  }
  tree_replace(loop, block_if);
  tree_free(loop);
}

}  // namespace

void ftx_UnDOWHILE(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_UnDOWHILE\n");
  for (const AST_INDEX unit : ftx_procedures(ftx_tree(state).root)) {
    LabelTable labels(unit);
    for (const AST_INDEX node : ftx_preorder(unit)) {
      if (IsDoWhile(node)) ToIfAndGoto(node, labels);
    }
  }
}

}  // namespace korvex
