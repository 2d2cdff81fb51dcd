// The statement-local reverse sweep.
#include "codegen/adjointify.h"

#include <string>
#include <vector>

#include "codegen/intrinsic_names.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Generates reverse-mode derivative code for the single-operation statements that lie strictly
// between a start placeholder and a final statement. AdjointifySegment takes a snapshot of those
// statements and has Sweep walk it backward twice, first to give bars to the value temporaries and
// then to build the accumulating assignments. The two walks are linked by state_.bars: an operand
// with no entry there receives no accumulation. New statements collect in a vector and enter the
// program only at the end, so neither walk meets generated code.
std::vector<AST_INDEX> StatementsBetween(AST_INDEX start, AST_INDEX stop) {
  std::vector<AST_INDEX> statements;
  for (AST_INDEX s = list_next(start); s != stop && s != ast_null_node; s = list_next(s)) {
    statements.push_back(s);
  }
  return statements;
}

class Sweep {
 public:
  explicit Sweep(StatementState& state) : state_(state) {}

  void AllocateBars(AST_INDEX node);
  void Initialise(AST_INDEX result, std::vector<AST_INDEX>& out) const;
  void Adjoint(AST_INDEX stmt, std::vector<AST_INDEX>& out);

 private:
  // A new identifier of the bar of `operand`, or null when it has none.
  AST_INDEX Bar(AST_INDEX operand) const;
  // bar(operand) = bar(operand) + bar(result) * partial, when the operand
  // holds an active value; `partial` is freed otherwise.
  void Accumulate(AST_INDEX operand, AST_INDEX result, AST_INDEX partial,
                  std::vector<AST_INDEX>& out) const;
  void AdjointAssignment(AST_INDEX stmt, std::vector<AST_INDEX>& out) const;
  void AdjointHandler(AST_INDEX call, std::vector<AST_INDEX>& out);

  StatementState& state_;
};

void Sweep::AllocateBars(AST_INDEX node) {
  if (node == ast_null_node) return;
  if (is_list(node)) {
    for (AST_INDEX cell = list_first(node); cell != ast_null_node; cell = list_next(cell)) {
      AllocateBars(cell);
    }
    return;
  }
  const int kind = ast_get_node_type(node);
  // Nothing below a subscripted reference is visited, so names used in its index expressions get
  // no bar from it.
  if (kind == SUBSCRIPT) return;
  if (kind == IDENTIFIER) {
    const std::string name = IdentifierText(node);
    // The query gives each temporary one bar, however many statements mention it.
    if (!state_.IsValueTemp(name) || state_.bars.Query(name) != nullptr) return;
    const int type = ast_get_real_type(node);
    const int number = state_.vt.AllocateTemp(type, kBarPattern);
    state_.bars.Add(name, state_.vt.TempIdent(type, ast_null_node, number, kBarTag, kBarPattern),
                    type, number);
    return;
  }
  if (is_leaf_node(node)) return;
  for (int son = 1; son <= ast_son_count(kind); ++son) AllocateBars(ast_get_son_n(node, son));
}

void Sweep::Initialise(AST_INDEX result, std::vector<AST_INDEX>& out) const {
  const std::string result_name = IdentifierText(result);
  KORVEX_ASSERT(state_.bars.Query(result_name) != nullptr);
  VarToBarMapIterator it(state_.bars);
  for (; it.Current() != nullptr; ++it) {
    const VarToBarInfo* bar = it.Current();
    // The result's bar is the seed of the sweep. With temporaries r1 and r2 and r2 as the result,
    // this yields r1_b = 0 and r2_b = 1.
    const AST_INDEX value =
        bar->name() == result_name ? TreeTool_BuildAOne(bar->type) : TreeTool_BuildAZero(bar->type);
    out.push_back(TreeTool_BuildAssignment(tree_copy_with_type(bar->bar), value));
  }
}

AST_INDEX Sweep::Bar(AST_INDEX operand) const {
  if (ast_get_node_type(operand) != IDENTIFIER) return ast_null_node;
  const VarToBarInfo* bar = state_.bars.Query(IdentifierText(operand));
  return bar == nullptr ? ast_null_node : tree_copy_with_type(bar->bar);
}

void Sweep::Accumulate(AST_INDEX operand, AST_INDEX result, AST_INDEX partial,
                       std::vector<AST_INDEX>& out) const {
  const AST_INDEX bar = state_.Active(operand) ? Bar(operand) : ast_null_node;
  const AST_INDEX result_bar = bar == ast_null_node ? ast_null_node : Bar(result);
  if (result_bar == ast_null_node) {
    // Accumulate owns `partial` and the bar copy it has just made, so both are freed when no
    // statement is built.
    if (bar != ast_null_node) tree_free(bar);
    tree_free(partial);
    return;
  }
  const AST_INDEX product = TreeTool_BuildExprNode(BINARY_TIMES, result_bar, partial);
  // The bar stands on both sides of the assignment and a tree node can have only one parent, so
  // the sum takes a copy and the original becomes the target.
  const AST_INDEX sum = TreeTool_BuildExprNode(BINARY_PLUS, tree_copy_with_type(bar), product);
  out.push_back(TreeTool_BuildAssignment(bar, sum));
}

AST_INDEX One(AST_INDEX operand) { return TreeTool_BuildAOne(ast_get_converted_type(operand)); }

AST_INDEX Minus(AST_INDEX expr) { return TreeTool_BuildExprNode(UNARY_MINUS, expr, ast_null_node); }

AST_INDEX Copy(AST_INDEX expr) { return tree_copy_with_type(expr); }

void Sweep::AdjointAssignment(AST_INDEX stmt, std::vector<AST_INDEX>& out) const {
  const AST_INDEX v = ast_get_son_n(stmt, 2);
  const AST_INDEX rhs = ast_get_son_n(stmt, 3);
  const int kind = ast_get_node_type(rhs);
  switch (kind) {
    case IDENTIFIER:
    case SUBSCRIPT:
    case CONSTANT:
    case COMPLEX_CONSTANT:
    case INVOCATION:
    case BINARY_EXPONENT:
      return;
    case UNARY_MINUS: {
      const AST_INDEX u = ast_get_son_n(rhs, 1);
      Accumulate(u, v, Minus(One(u)), out);
      return;
    }
    default:
      break;
  }
  // This test relies on BINARY_TIMES to BINARY_MINUS being consecutive node types; an operator
  // numbered between them but not handled below ends in the default case of the next switch.
  if (kind < BINARY_TIMES || kind > BINARY_MINUS) {
    std::fputs("AdjointifyStmt encounters unexpected statement.\n", stderr);
    KORVEX_ASSERT(false);
  }
  const AST_INDEX l = ast_get_son_n(rhs, 1);
  const AST_INDEX r = ast_get_son_n(rhs, 2);
  const bool l_active = state_.Active(l);
  const bool r_active = state_.Active(r);
  AST_INDEX pl = ast_null_node;
  AST_INDEX pr = ast_null_node;
  switch (kind) {
    case BINARY_TIMES:
      // The partial of a product is the other factor: for l = 3 and r = 4, pl is 4 and pr is 3.
      if (l_active) pl = Copy(r);
      if (r_active) pr = Copy(l);
      break;
    case BINARY_DIVIDE:
      if (l_active) pl = TreeTool_BuildExprNode(BINARY_DIVIDE, One(r), Copy(r));
      // The partial by the divisor, -l/r**2, is written as -v/r because v already holds l/r. For l
      // = 6 and r = 2, v is 3 and pr is -3/2, the same as -6/4.
      if (r_active) pr = TreeTool_BuildExprNode(BINARY_DIVIDE, Minus(Copy(v)), Copy(r));
      break;
    case BINARY_PLUS:
      if (l_active) pl = One(l);
      if (r_active) pr = One(r);
      break;
    case BINARY_MINUS:
      if (l_active) pl = One(l);
      if (r_active) pr = Minus(One(r));
      break;
    default:
      std::fputs("AdjointifyBinary::invoked with unexpected binary operator.\n", stderr);
      KORVEX_ASSERT(false);
  }
  // Each operand gets its own statement, and since each adds to the bar, v = x * x contributes x
  // twice, which makes the expected 2*x.
  if (pl != ast_null_node) Accumulate(l, v, pl, out);
  if (pr != ast_null_node) Accumulate(r, v, pr, out);
}

void Sweep::AdjointHandler(AST_INDEX call, std::vector<AST_INDEX>& out) {
  const std::string op = RewriteHandlerInvocation(call);
  const AST_INDEX args = ast_get_son_n(ast_get_son_n(call, 2), 2);
  const int count = list_length(args);
  KORVEX_ASSERT(count == 2 || count == 3);
  const AST_INDEX x = list_first(args);
  const AST_INDEX y = count == 3 ? list_next(x) : ast_null_node;
  // The result is the last argument only until the loop below appends the partials, so it has to
  // be fetched first.
  const AST_INDEX r = list_last(args);
  const int type = ast_get_real_type(r);
  AST_INDEX partials[2] = {ast_null_node, ast_null_node};
  for (int operand = 1; operand <= count - 1; ++operand) {
    const bool wanted = HandlerPartialWanted(op, operand);
    partials[operand - 1] = wanted ? KvtUtil_AllocatePartial(state_.vt, type) : ast_null_node;
    // An unwanted partial is filled with a zero so that later ones keep their position: (x, y, r)
    // with only the second wanted becomes (x, y, r, 0, p).
    list_insert_last(args, wanted ? partials[operand - 1] : TreeTool_BuildAZero(type));
  }
  // The partial's own node now belongs to the call's argument list, so the accumulation works on a
  // copy.
  if (partials[0] != ast_null_node) Accumulate(x, r, Copy(partials[0]), out);
  if (partials[1] != ast_null_node) Accumulate(y, r, Copy(partials[1]), out);
}

void Sweep::Adjoint(AST_INDEX stmt, std::vector<AST_INDEX>& out) {
  const int kind = ast_get_node_type(stmt);
  if (kind == ASSIGNMENT) {
    AdjointAssignment(stmt, out);
  } else if (kind == CALL) {
    AdjointHandler(stmt, out);
  }
}

}  // namespace

void AdjointifySegment(StatementState& state, AST_INDEX start, AST_INDEX stmt) {
  // Numbering of bars and partials starts afresh for each segment, so this must come before
  // anything is allocated.
  state.vt.ResetTempVarCounters(kBarPattern);
  state.vt.ResetTempVarCounters(kPartialPattern);
  const std::vector<AST_INDEX> forward = StatementsBetween(start, stmt);
  Sweep sweep(state);
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) sweep.AllocateBars(*it);
  std::vector<AST_INDEX> generated;
  // Initialise asserts that the result has a bar, so a segment without value temporaries must not
  // reach it.
  if (state.bars.NumberOfEntries() > 0) {
    sweep.Initialise(ast_get_son_n(stmt, 3), generated);
  }
  // Backward order completes a bar before it is read: for r3 = r1 * r2 followed by r4 = r3 + r1,
  // the r4 statement adds to r3_b before the r3 statement uses it.
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) sweep.Adjoint(*it, generated);
  // Each insertion lands directly before `stmt`, hence after the previous one, which preserves the
  // order of the vector.
  for (AST_INDEX s : generated) TreeTool_InsertStmtBefore(s, stmt, false);
}

}  // namespace korvex
