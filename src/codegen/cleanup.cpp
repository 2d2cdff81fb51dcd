// The clean-up of one derivative block: use counts backward, substitution,
// deletion and simplification forward.
#include "codegen/cleanup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/cleanup_simplify.h"
#include "codegen/cleanup_uses.h"
#include "options/binding_opt.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/string_table.h"
#include "treetools/tree_builders.h"

namespace korvex {
namespace {

// Dense gradients are never deleted for want of uses: the gradient code of
// later statements reads them.
constexpr int kDenseGradientTag = 7;

std::string NameOf(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

bool IsIdentifier(AST_INDEX node) { return ast_get_node_type(node) == IDENTIFIER; }

// Son 1 of a statement is its label slot, so the two sides are sons 2 and 3.
AST_INDEX Lhs(AST_INDEX assignment) { return ast_get_son_n(assignment, 2); }
AST_INDEX Rhs(AST_INDEX assignment) { return ast_get_son_n(assignment, 3); }

// The subscripts of a left-hand side that is not a plain identifier.
AST_INDEX LhsSubscripts(AST_INDEX assignment) {
  const AST_INDEX lhs = Lhs(assignment);
  return ast_get_node_type(lhs) == SUBSCRIPT ? ast_get_son_n(lhs, 2) : ast_null_node;
}

// Returns a snapshot, so callers can walk it backward. A null list gives an empty vector, and
// argument lists are read the same way.
std::vector<AST_INDEX> Statements(AST_INDEX list) {
  std::vector<AST_INDEX> statements;
  if (list == ast_null_node) return statements;
  for (AST_INDEX s = list_first(list); s != ast_null_node; s = list_next(s)) {
    statements.push_back(s);
  }
  return statements;
}

AST_INDEX LoopBody(AST_INDEX loop) { return ast_get_son_n(loop, 5); }

AST_INDEX CallInvocation(AST_INDEX call) { return ast_get_son_n(call, 2); }

std::string CalledName(AST_INDEX call) { return NameOf(ast_get_son_n(CallInvocation(call), 1)); }

std::vector<AST_INDEX> CallArguments(AST_INDEX call) {
  return Statements(ast_get_son_n(CallInvocation(call), 2));
}

bool HasLabel(AST_INDEX stmt) {
  // The kind is tested first because a comment has no label slot to look into.
  return ast_get_node_type(stmt) != COMMENT &&
         ast_get_node_type(ast_get_son_n(stmt, 1)) == LABEL_DEF;
}

// --- backward pass -----------------------------------------------------------

void CountAssignment(CleanupUses& uses, AST_INDEX assignment, int weight) {
  // The scan runs backward, so the definition is recorded before the reads. In x = x + 1 the uses
  // seen so far belong to this x, while the x on the right counts towards an earlier definition.
  if (IsIdentifier(Lhs(assignment))) uses.RecordDefinition(Lhs(assignment));
  uses.CountUses(LhsSubscripts(assignment), weight);
  uses.CountUses(Rhs(assignment), weight);
}

void CountStatement(CleanupUses& uses, AST_INDEX stmt) {
  switch (ast_get_node_type(stmt)) {
    case ASSIGNMENT:
      CountAssignment(uses, stmt, kUseWeight);
      return;
    case DO: {
      const std::vector<AST_INDEX> body = Statements(LoopBody(stmt));
      // The body is scanned backward too, with the loop weight, since one reference in it may be
      // executed many times.
      for (auto s = body.rbegin(); s != body.rend(); ++s) {
        if (ast_get_node_type(*s) == ASSIGNMENT) {
          CountAssignment(uses, *s, kLoopUseWeight);
        } else {
          uses.CountUses(*s, kLoopUseWeight);
        }
      }
      uses.CountUses(ast_get_son_n(stmt, 4), kLoopUseWeight);
      return;
    }
    case CALL: {
      const std::string name = CalledName(stmt);
      const std::vector<AST_INDEX> args = CallArguments(stmt);
      const int n = static_cast<int>(args.size());
      for (int i = 0; i < n; ++i) {
        // As with assignments, what the call modifies is recorded before what it reads is counted.
        // ArgIsModified takes positions from 1, hence i + 1.
        if (ArgIsModified(name, i + 1, n) && IsIdentifier(args[i])) uses.RecordDefinition(args[i]);
      }
      for (int i = 0; i < n; ++i) {
        if (!ArgIsModified(name, i + 1, n)) uses.CountUses(args[i], kUseWeight);
      }
      return;
    }
    case COMMENT:
      return;
    default:
      // Nothing else is generated here; should it be, its uses keep their
      // definitions.
      uses.CountUses(stmt, kLoopUseWeight);
      return;
  }
}

// --- forward pass ------------------------------------------------------------

// Expands and simplifies the right-hand side of an assignment in place.
void RewriteRhs(CleanupUses& uses, AST_INDEX assignment, int weight) {
  SimplifyExpr(uses.ExpandUses(Rhs(assignment), weight));
}

void ForwardAssignment(VarTool& vt, CleanupUses& uses, AST_INDEX s, bool last) {
  // The right-hand side is expanded while the old value of the target is still on offer; in x = x
  // + 1 the x on the right means the earlier one.
  RewriteRhs(uses, s, kUseWeight);
  const AST_INDEX lhs = Lhs(s);
  // Array elements and the block's last statement are rewritten but neither offered for
  // substitution nor deleted.
  if (!IsIdentifier(lhs) || last) return;
  const std::string name = NameOf(lhs);
  uses.Invalidate(name);
  uses.OfferDefinition(lhs, Rhs(s));
  // Only generated variables may be dropped for want of uses, and the tag is asked for only once
  // the name is known to be one.
  if (uses.UseCount(lhs) == 0 && vt.IsAugmentedVar(name) &&
      vt.AugmentedVarTag(name) != kDenseGradientTag) {
    std::fputs("Deleting statement with 0 uses....\n", stderr);
    // The definition offered above refers to this statement's tree, so it is withdrawn before the
    // statement is discarded.
    uses.Invalidate(name);
    uses.Discard(s);
  }
}

// A gradient loop runs its body many times: nothing its body defines may be
// substituted there or after it.
void ForwardLoop(CleanupUses& uses, AST_INDEX loop) {
  const std::vector<AST_INDEX> body = Statements(LoopBody(loop));
  // Every name the body assigns is invalidated before any right-hand side is expanded. If the body
  // reads t and assigns it further down, the value t had before the loop is right for the first
  // pass only.
  for (AST_INDEX s : body) {
    if (ast_get_node_type(s) == ASSIGNMENT && IsIdentifier(Lhs(s))) uses.Invalidate(NameOf(Lhs(s)));
  }
  for (AST_INDEX s : body) {
    if (ast_get_node_type(s) == ASSIGNMENT) RewriteRhs(uses, s, kLoopUseWeight);
  }
}

void ForwardCall(CleanupUses& uses, AST_INDEX call) {
  const std::string name = CalledName(call);
  const std::vector<AST_INDEX> args = CallArguments(call);
  const int n = static_cast<int>(args.size());
  for (int i = 0; i < n; ++i) {
    // Only arguments the call leaves unchanged are expanded; a modified one must remain a variable
    // that can receive the result. This happens before the invalidation below, while the values
    // from before the call still hold.
    if (!ArgIsModified(name, i + 1, n)) SimplifyExpr(uses.ExpandUses(args[i], kUseWeight));
  }
  for (int i = 0; i < n; ++i) {
    if (!ArgIsModified(name, i + 1, n)) continue;
    // A modified argument may be more than a plain name, so the variable beneath it is the one
    // invalidated.
    const AST_INDEX var = TreeTool_GetVar(args[i]);
    if (var != ast_null_node) uses.Invalidate(NameOf(var));
  }
}

void ForwardStatement(VarTool& vt, CleanupUses& uses, AST_INDEX s, bool last) {
  switch (ast_get_node_type(s)) {
    case ASSIGNMENT:
      ForwardAssignment(vt, uses, s, last);
      return;
    case DO:
      ForwardLoop(uses, s);
      return;
    case CALL:
      ForwardCall(uses, s);
      return;
    case COMMENT:
      return;
    default:
      // The effects of an unknown statement can't be told, so no earlier definition is carried
      // past it.
      uses.InvalidateAll();
      return;
  }
}

// Returns null when the block is empty or holds nothing but comments.
AST_INDEX FirstStatementWithLabelSlot(AST_INDEX start, AST_INDEX end) {
  for (AST_INDEX s = list_next(start); s != end && s != ast_null_node; s = list_next(s)) {
    if (ast_get_node_type(s) != COMMENT) return s;
  }
  return ast_null_node;
}

}  // namespace

void Cleanup(VarTool& vt, AST_INDEX start, AST_INDEX end) {
  if (OptIsTrue("AD_NO_CLEANUP")) return;
  // The label goes to whatever statement comes first afterwards.
  AST_INDEX label = ast_null_node;
  const AST_INDEX first = list_next(start);
  // The label is detached before the passes because the forward one may delete the statement that
  // carries it. Comparing with `end` covers an empty block.
  if (first != end && HasLabel(first)) label = TreeTool_TreeClip(ast_get_son_n(first, 1));

  CleanupUses uses;
  // All uses must be counted before the forward pass starts, since deletion there depends on the
  // totals.
  for (AST_INDEX s = list_prev(end); s != start; s = list_prev(s)) CountStatement(uses, s);
  const AST_INDEX last = list_prev(end);
  for (AST_INDEX s = list_next(start); s != end;) {
    // The successor is fetched first because `s` may be discarded by the call.
    const AST_INDEX next = list_next(s);
    ForwardStatement(vt, uses, s, s == last);
    s = next;
  }
  uses.FreeDiscarded();

  if (label != ast_null_node) {
    const AST_INDEX now_first = FirstStatementWithLabelSlot(start, end);
    if (now_first != ast_null_node) ast_put_son_n(now_first, 1, label);
  }
}

}  // namespace korvex
