// Dropping gradients known to be zero from the dense gradient code.
#include "codegen/zero_gradients.h"

#include <set>
#include <string>
#include <vector>

#include "codegen/cleanup_simplify.h"
#include "codegen/combine_gradient_loops.h"
#include "codegen/compile_expr.h"
#include "codegen/interface_rewrite_support.h"
#include "codegen/intrinsic_names.h"
#include "codegen/preaccumulate_loop.h"
#include "options/binding_opt.h"
#include "rewrite/rewrite_state.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "treetools/tree_builders.h"

namespace korvex {
namespace {

using Names = std::set<std::string, std::less<>>;

AST_INDEX Son(AST_INDEX node, int n) { return ast_get_son_n(node, n); }
int Kind(AST_INDEX node) { return ast_get_node_type(node); }

std::vector<AST_INDEX> Elements(AST_INDEX list) {
  std::vector<AST_INDEX> out;
  if (list == ast_null_node) return out;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) out.push_back(e);
  return out;
}

// The walk over one procedure: `zero` holds the gradients known zero at the
// statement being looked at.
class ZeroWalk {
 public:
  ZeroWalk(ProcGradients& gradients, AST_INDEX body) : gradients_(gradients), vt_(gradients.vt()) {
    const AST_INDEX index = gradients.IterationIdent();
    index_ = IdentifierText(index);
    tree_free(index);
    for (AST_INDEX s : Elements(body)) {
      if (Kind(s) != EQUIVALENCE) continue;
      for (AST_INDEX n : NodesOf(s)) {
        if (Kind(n) == IDENTIFIER) equivalenced_.insert(IdentifierText(n));
      }
    }
  }

  // Walks the statement list `list` from what is known at its start;
  // returns what is known at its end.
  Names List(AST_INDEX list, Names zero);
  // Moves zeroings into the ELSE arm of an IF that overwrites the gradient.
  void SinkZeroings(AST_INDEX list);
  // Deletes the gradient loops that assign a gradient nothing reads.
  void DropUnread(AST_INDEX body);

 private:
  bool Harmless(AST_INDEX s, const std::string& gradient) const;
  bool Overwrites(AST_INDEX block_if, AST_INDEX zeroing, const std::string& gradient) const;
  void Sink(AST_INDEX zeroing);
  Names Statement(AST_INDEX s, Names zero);
  Names GradientLoop(AST_INDEX loop, Names zero);
  Names BlockIf(AST_INDEX s, const Names& zero);
  bool Followed(const std::string& gradient) const;
  bool Unread(const std::string& gradient, const std::vector<AST_INDEX>& nodes) const;
  bool SameBound(AST_INDEX loop);

  ProcGradients& gradients_;
  VarTool& vt_;
  std::string index_;
  Names equivalenced_;
  AST_INDEX bound_ = ast_null_node;  // of the first gradient loop seen
};

// The gradient of a local scalar that no other name can reach.
bool ZeroWalk::Followed(const std::string& gradient) const {
  const Variable* var = vt_.AugmentedVars().Query(gradient);
  if (var == nullptr || var->tag() != kDenseGradientTag) return false;
  const std::string& base = var->base_name();
  if (vt_.IsTempVar(base)) return true;
  if (!vt_.IsSymbol(base) || equivalenced_.count(base) != 0) return false;
  if (gradients_.IsFormal(base) || gradients_.InCommon(base) || gradients_.IsProcedureName(base) ||
      gradients_.IsFunctionEntry(base)) {
    return false;
  }
  return vt_.DeclaredDims(base) == ast_null_node;
}

// All the gradient loops that this walk relates run over the same
// directions.
bool ZeroWalk::SameBound(AST_INDEX loop) {
  const AST_INDEX control = Son(loop, 4);
  if (bound_ == ast_null_node) {
    bound_ = control;
    return true;
  }
  return ast_equiv(Son(bound_, 2), Son(control, 2)) && ast_equiv(Son(bound_, 3), Son(control, 3));
}

Names ZeroWalk::List(AST_INDEX list, Names zero) {
  for (AST_INDEX s : Elements(list)) zero = Statement(s, std::move(zero));
  return zero;
}

Names ZeroWalk::Statement(AST_INDEX s, Names zero) {
  const int kind = Kind(s);
  if (kind == COMMENT) return zero;
  // A label may be reached by a jump that knows nothing.
  if (Son(s, 1) != ast_null_node) zero.clear();
  if (!InvocationsArePure(vt_, s)) return {};
  if (IsGradientLoop(s, index_) && Son(s, 2) == ast_null_node) return GradientLoop(s, zero);
  if (kind == IF) return BlockIf(s, zero);
  if (kind == ASSIGNMENT) {
    // A value assignment; one to a gradient ends what is known of it.
    const AST_INDEX lhs = Son(s, 2);
    const AST_INDEX name = Kind(lhs) == SUBSCRIPT ? Son(lhs, 1) : lhs;
    if (Kind(name) == IDENTIFIER) zero.erase(IdentifierText(name));
    return zero;
  }
  if (kind == CALL && IsHandlerFirstName(IdentifierText(Son(Son(s, 2), 1)))) {
    // Intrinsic handlers change only their arguments.
    for (const std::string& gradient : Names(zero)) {
      if (MentionsName(s, gradient)) zero.erase(gradient);
    }
    return zero;
  }
  // A loop, a jump, a call, anything else: nothing is known after it, and
  // the body of a loop starts from nothing (its head is reached again).
  if (kind == DO) List(Son(s, 5), {});
  return {};
}

Names ZeroWalk::GradientLoop(AST_INDEX loop, Names zero) {
  if (!SameBound(loop)) return {};
  const AST_INDEX assignment = list_first(Son(loop, 5));
  const std::string target = IdentifierText(Son(Son(assignment, 2), 1));
  // The references first: replacing one frees the nodes below it.
  std::vector<AST_INDEX> known;
  for (AST_INDEX n : NodesOf(Son(assignment, 3))) {
    if (!IsDirectionRef(n, index_) || list_length(Son(n, 2)) != 1) continue;
    if (zero.count(IdentifierText(Son(n, 1))) != 0) known.push_back(n);
  }
  for (AST_INDEX n : known) {
    tree_replace(n, GradientZero(ast_get_real_type(n)));
    tree_free(n);
  }
  SimplifyExpr(Son(assignment, 3));
  if (!is_a_zero(Son(assignment, 3))) {
    zero.erase(target);
    return zero;
  }
  if (zero.count(target) != 0) {
    // Zero already: the loop goes.
    if (bound_ == Son(loop, 4)) bound_ = ast_null_node;
    tree_free(list_remove_node(loop));
    return zero;
  }
  if (Followed(target) && list_length(Son(Son(assignment, 2), 2)) == 1) zero.insert(target);
  return zero;
}

Names Both(const Names& a, const Names& b) {
  Names both;
  for (const std::string& g : a) {
    if (b.count(g) != 0) both.insert(g);
  }
  return both;
}

// Known zero after the IF: what is known zero at the end of every arm (and
// before it, where no ELSE arm is).
Names ZeroWalk::BlockIf(AST_INDEX s, const Names& zero) {
  bool has_else = false;
  bool first = true;
  Names after;
  for (AST_INDEX guard : Elements(Son(s, 3))) {
    const Names arm = List(Son(guard, 3), Son(guard, 1) == ast_null_node ? zero : Names{});
    if (Son(guard, 2) == ast_null_node) has_else = true;
    if (first) {
      after = arm;
      first = false;
      continue;
    }
    after = Both(after, arm);
  }
  if (Son(s, 2) != ast_null_node) return {};
  return has_else ? after : Both(after, zero);
}

// --- a zeroing overwritten under a condition ------------------------------------
//
// XW = 0 followed by IF (C) XW = X(I-1) zeroes XW's gradient and, under C,
// overwrites it at once: the zeroing moves into an ELSE arm of that IF, so
// that one gradient loop runs on each path instead of two.

bool IsZeroing(AST_INDEX s, std::string_view index) {
  return IsGradientLoop(s, index) && Son(s, 1) == ast_null_node && Son(s, 2) == ast_null_node &&
         is_a_zero(Son(list_first(Son(s, 5)), 3));
}

std::string TargetOf(AST_INDEX loop) {
  return IdentifierText(Son(Son(list_first(Son(loop, 5)), 2), 1));
}

// A statement that the zeroing of `gradient` may move past: unlabelled,
// not naming the gradient, and of a kind whose effects are plain (no jump,
// no loop, no call that could reach the gradient once the interfaces are
// rewritten).
bool ZeroWalk::Harmless(AST_INDEX s, const std::string& gradient) const {
  const int kind = Kind(s);
  if (kind == COMMENT) return true;
  if (Son(s, 1) != ast_null_node || MentionsName(s, gradient) || !InvocationsArePure(vt_, s)) {
    return false;
  }
  if (kind == ASSIGNMENT || IsGradientLoop(s, index_)) return true;
  if (kind == CALL) return IsHandlerFirstName(IdentifierText(Son(Son(s, 2), 1)));
  if (kind != IF || Son(s, 2) != ast_null_node) return false;
  for (AST_INDEX guard : Elements(Son(s, 3))) {
    if (Son(guard, 1) != ast_null_node) return false;
    for (AST_INDEX inner : Elements(Son(guard, 3))) {
      if (!Harmless(inner, gradient)) return false;
    }
  }
  return true;
}

// An IF of one arm, without ELSE, whose arm starts by assigning the whole
// gradient (over the zeroing's directions) without reading it.
bool ZeroWalk::Overwrites(AST_INDEX block_if, AST_INDEX zeroing,
                          const std::string& gradient) const {
  if (Kind(block_if) != IF || Son(block_if, 1) != ast_null_node ||
      Son(block_if, 2) != ast_null_node || list_length(Son(block_if, 3)) != 1) {
    return false;
  }
  const AST_INDEX guard = list_first(Son(block_if, 3));
  if (Son(guard, 1) != ast_null_node || Son(guard, 2) == ast_null_node) return false;
  if (MentionsName(Son(guard, 2), gradient) || !InvocationsArePure(vt_, Son(guard, 2))) {
    return false;
  }
  AST_INDEX first = Son(guard, 3) == ast_null_node ? ast_null_node : list_first(Son(guard, 3));
  while (first != ast_null_node && Kind(first) == COMMENT) first = list_next(first);
  if (first == ast_null_node || !IsGradientLoop(first, index_) || Son(first, 1) != ast_null_node) {
    return false;
  }
  const AST_INDEX assignment = list_first(Son(first, 5));
  return TargetOf(first) == gradient && list_length(Son(Son(assignment, 2), 2)) == 1 &&
         !MentionsName(Son(assignment, 3), gradient) &&
         ast_equiv(Son(Son(first, 4), 2), Son(Son(zeroing, 4), 2)) &&
         ast_equiv(Son(Son(first, 4), 3), Son(Son(zeroing, 4), 3));
}

void ZeroWalk::Sink(AST_INDEX zeroing) {
  const std::string gradient = TargetOf(zeroing);
  if (!Followed(gradient)) return;
  for (AST_INDEX s = list_next(zeroing); s != ast_null_node; s = list_next(s)) {
    if (Overwrites(s, zeroing, gradient)) {
      const AST_INDEX moved = list_remove_node(zeroing);
      list_insert_last(Son(s, 3),
                       gen_node(GUARD, ast_null_node, ast_null_node, list_create(moved)));
      return;
    }
    if (!Harmless(s, gradient)) return;
  }
}

void ZeroWalk::SinkZeroings(AST_INDEX list) {
  for (AST_INDEX s : Elements(list)) {
    if (Kind(s) == DO) SinkZeroings(Son(s, 5));
    if (Kind(s) == IF) {
      for (AST_INDEX guard : Elements(Son(s, 3))) SinkZeroings(Son(guard, 3));
    }
    if (IsZeroing(s, index_)) Sink(s);
  }
}

// --- gradients that nothing reads ---------------------------------------------------

// A gradient is read nowhere when it occurs only as what gradient loops
// assign, and its variable only where the interface rewrites will not pass
// the gradient on (plain assignments, intrinsic handlers, conditions).
bool ZeroWalk::Unread(const std::string& gradient, const std::vector<AST_INDEX>& nodes) const {
  const Variable* var = vt_.AugmentedVars().Query(gradient);
  const std::string base = var == nullptr ? std::string() : var->base_name();
  for (AST_INDEX n : nodes) {
    if (Kind(n) != IDENTIFIER) continue;
    const std::string text = IdentifierText(n);
    if (text == gradient) {
      const AST_INDEX ref = ast_get_father(n);
      const AST_INDEX assignment = ast_get_father(ref);
      if (Kind(ref) != SUBSCRIPT || Kind(assignment) != ASSIGNMENT || Son(assignment, 2) != ref ||
          !IsDirectionRef(ref, index_)) {
        return false;
      }
      continue;
    }
    if (text != base) continue;
    AST_INDEX s = n;
    while (s != ast_null_node && !is_statement(s)) s = ast_get_father(s);
    if (s == ast_null_node) return false;
    const int kind = Kind(s);
    // Declarations do not read gradients; a statement function may.
    if (kind != STMT_FUNCTION && kind != GUARD && !is_f77_executable_stmt(s)) continue;
    if (!InvocationsArePure(vt_, s)) return false;
    const bool handler = kind == CALL && IsHandlerFirstName(IdentifierText(Son(Son(s, 2), 1)));
    if (kind != ASSIGNMENT && kind != GUARD && kind != LOGICAL_IF && !handler) return false;
  }
  return true;
}

void ZeroWalk::DropUnread(AST_INDEX body) {
  const std::vector<AST_INDEX> nodes = NodesOf(body);
  Names candidates, unread;
  for (AST_INDEX n : nodes) {
    if (Kind(n) == DO && IsGradientLoop(n, index_)) candidates.insert(TargetOf(n));
  }
  for (const std::string& gradient : candidates) {
    if (Followed(gradient) && Unread(gradient, nodes)) unread.insert(gradient);
  }
  std::vector<AST_INDEX> doomed;
  for (AST_INDEX n : nodes) {
    if (Kind(n) != DO || !IsGradientLoop(n, index_) || unread.count(TargetOf(n)) == 0) continue;
    if (Son(n, 1) == ast_null_node) doomed.push_back(n);  // a label stays where jumps go
  }
  for (AST_INDEX loop : doomed) tree_free(list_remove_node(loop));
}

}  // namespace

void DropKnownZeroGradients(ProcGradients& gradients, AST_INDEX unit) {
  if (!gradients.vector() || OptIsTrue("AD_NO_DIFFERENTIATE") || OptIsTrue("AD_NO_CLEANUP") ||
      OptIsTrue("AD_TRACE_RESULTS")) {
    return;
  }
  const AST_INDEX body = ftx_unit_statements(unit);
  if (body == ast_null_node) return;
  ZeroWalk walk(gradients, body);
  walk.SinkZeroings(body);
  walk.List(body, {});
  walk.DropUnread(body);
}

}  // namespace korvex
