// Expansion of active assignments into derivative blocks.
#include "codegen/expand_assignment.h"

#include <vector>

#include "codegen/adjointify.h"
#include "codegen/cleanup.h"
#include "codegen/combine_gradient_loops.h"
#include "codegen/compile_assign.h"
#include "codegen/compile_expr.h"
#include "codegen/gradientify_segment.h"
#include "codegen/rewrite_intrinsics.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Replaces an active assignment by the code that computes its value and its gradient.
// DifferentiateAssignment has CompileAssign split the statement, expands each piece by itself and
// puts the results back in order between two separator comments, where the gradient loops may then
// be merged. For one piece, expandAssignment lowers the right-hand side, has the bars and then the
// gradient statements generated, and cleans up. With AD_NO_DIFFERENTIATE only the splitting and
// lowering happen, and no gradients object is needed.
const RegisterOption kReadOptions[] = {
    RegisterOption("AD_NO_DIFFERENTIATE"),
    RegisterOption("AD_NO_CLEANUP"),
    RegisterOption("AD_TRACE_RESULTS"),
};

constexpr std::string_view kSeparatorText = "--------";

// Lowers the right-hand side and puts the value assignments before `stmt`;
// returns the statement that now ends the block (lhs = t, or `stmt`).
AST_INDEX Lower(StatementState& state, AST_INDEX stmt) {
  std::vector<AST_INDEX> lowered = CompileExpr(state, ast_get_son_n(stmt, 3));
  if (lowered.empty()) return stmt;
  const AST_INDEX last = lowered.back();
  // Copied before the rewrite, so that t still names the result's temporary whatever becomes of
  // the statement that sets it.
  const AST_INDEX t = tree_copy_with_type(ast_get_son_n(last, 2));
  RewriteIntrinsicsAndPower(state, lowered);
  for (AST_INDEX s : lowered) TreeTool_InsertStmtBefore(s, stmt, false);
  // The left-hand side is moved out because stmt is freed below. The caller has to go on with the
  // returned statement.
  const AST_INDEX lhs = TreeTool_TreeClip(ast_get_son_n(stmt, 2));
  const AST_INDEX replacement = TreeTool_BuildAssignment(lhs, t);
  list_insert_before(stmt, replacement);
  list_remove_node(stmt);
  tree_free(stmt);
  return replacement;
}

// The pieces of a split assignment share one sweep over the directions: a
// clean-up of dense code with a gradient index, left out when every
// statement's gradient is traced.
bool CombinesLoops(const ProcGradients* gradients) {
  return gradients != nullptr && gradients->vector() && !OptIsTrue("AD_NO_DIFFERENTIATE") &&
         !OptIsTrue("AD_NO_CLEANUP") && !OptIsTrue("AD_TRACE_RESULTS");
}

}  // namespace

void expandAssignment(VarTool& vt, ProcGradients* gradients, const StringSet& actives,
                      AST_INDEX stmt) {
  KORVEX_ASSERT(ast_get_node_type(stmt) == ASSIGNMENT);
  // The placeholders mark the ends of the block, since stmt itself may be replaced and freed by
  // Lower.
  const AST_INDEX start = insertStartPlaceholder(stmt);
  const AST_INDEX end = insertEndPlaceholder(stmt);
  StatementState state(vt, actives);
  vt.ResetTempVarCounters(kValuePattern);
  const AST_INDEX last = Lower(state, stmt);
  if (!OptIsTrue("AD_NO_DIFFERENTIATE")) {
    KORVEX_ASSERT(gradients != nullptr);
    AdjointifySegment(state, start, last);
    SegmentRequest request;
    request.stmt = last;
    request.loads = &state.independents;
    request.bars = &state.bars;
    request.contains_active = [&state](AST_INDEX expr) { return state.Active(expr); };
    request.active_temps = &state.active_temps;
    request.trace = OptIsTrue("AD_TRACE_RESULTS");
    const AST_INDEX trace = GradientifySegment(*gradients, request);
    if (!OptIsTrue("AD_NO_CLEANUP")) Cleanup(vt, start, end);
    // Inserted after Cleanup has run, so the clean-up never works on the trace statement.
    if (trace != ast_null_node) TreeTool_InsertStmtBefore(trace, end, false);
  }
  tree_free(list_remove_node(start));
  tree_free(list_remove_node(end));
}

AST_INDEX DifferentiateAssignment(VarTool& vt, ProcGradients* gradients, StringSet& actives,
                                  AST_INDEX stmt) {
  const AST_INDEX label = ast_get_son_n(stmt, 1);
  ast_put_son_n(stmt, 1, ast_null_node);
  const AST_INDEX first = TreeTool_BuildComment(kSeparatorText);
  const AST_INDEX separator = TreeTool_BuildComment(kSeparatorText);
  list_insert_before(stmt, first);
  list_insert_after(stmt, separator);
  for (AST_INDEX piece : CompileAssign(vt.symbols(), vt, actives, stmt)) {
    ast_put_son_n(piece, 1, ast_null_node);
    // Each piece is expanded in a private list. The expansion may free the piece, so whatever the
    // list holds afterwards is moved before the separator, which keeps the pieces in order.
    const AST_INDEX alone = list_create(piece);
    expandAssignment(vt, gradients, actives, piece);
    while (!list_empty(alone)) list_insert_before(separator, list_remove_first(alone));
    tree_free(alone);
  }
  // The merge needs the blocks of all pieces standing between the two comments, so it comes after
  // the loop.
  if (CombinesLoops(gradients)) CombineGradientLoops(*gradients, first, separator);
  // The label goes to the first statement that is not a comment, so that a jump to it runs the
  // whole block, hoisted pieces included.
  AST_INDEX target = list_next(first);
  while (target != separator && ast_get_node_type(target) == COMMENT) target = list_next(target);
  KORVEX_ASSERT(target != separator || label == ast_null_node);
  if (label != ast_null_node) ast_put_son_n(target, 1, label);
  // Only the opening comment is removed; the closing one stays in the list and tells the caller
  // where the block ends.
  tree_free(list_remove_node(first));
  return separator;
}

}  // namespace korvex
