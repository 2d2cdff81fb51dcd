// Private loop terminals: every loop that ends on a labelled statement gets
// a CONTINUE of its own with a new label right after that statement, so no
// two loops share a terminal statement and the terminal is never an
// executable statement that later rewrites would have to split.
#include "rewrite/ftx_passes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {
namespace {

bool IsLabelledLoop(AST_INDEX node) {
  const int type = ast_get_node_type(node);
  return (type == DO || type == DO_ALL || type == PARALLELLOOP) &&
         ast_get_son_n(node, 3) != ast_null_node;
}

void PutTarget(AST_INDEX loop, int label) {
  if (!IsLabelledLoop(loop)) {
    KORVEX_FAILED_ASSERTION("unknown node type in ast:ftx_putRef()");
  }
  const AST_INDEX old = ftx_take_son(loop, 3);
  tree_free(old);
  ast_put_son_n(loop, 3, ftx_label_ref(label));
}

void GiveOwnTerminal(AST_INDEX loop, LabelTable& labels) {
  const AST_INDEX terminal = list_last(ast_get_son_n(loop, 5));
  if (terminal == ast_null_node)
    KORVEX_FAILED_ASSERTION("labelled loop without a terminal statement");
  const int label = labels.NewLabel();
  if (label == 0) KORVEX_FATAL("no statement label is left for a loop's terminal statement");
  PutTarget(loop, label);
  const AST_INDEX stop = gen_node(CONTINUE, ftx_label_def(label));
  if (list_insert_after(terminal, stop) == ast_null_node) {
    FTX_LOG(1, "ftx_insertCONTINUEafter():failure in list_insert_after()\n");
    tree_free(stop);
  }
}

}  // namespace

void ftx_DOtarget(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_DOtarget\n");
  for (const AST_INDEX unit : ftx_procedures(ftx_tree(state).root)) {
    LabelTable labels(unit);
    // Post-order puts every inner loop before the loops around it.
    for (const AST_INDEX node : ftx_postorder(unit)) {
      if (IsLabelledLoop(node)) GiveOwnTerminal(node, labels);
    }
  }
}

}  // namespace korvex
