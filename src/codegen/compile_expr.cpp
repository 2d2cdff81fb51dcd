// Lowering of right-hand sides into value assignments, and the shared
// "contains an active variable" test.
#include "codegen/compile_expr.h"

#include <optional>

#include "codegen/intrinsic_names.h"
#include "language/type_codes.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Turns a right-hand side into a chain of assignments with one operation each. CompileExpr first
// returns early for forms that need no chain, then runs a Lowering over a copy of the expression.
// Its recursion works from the operands up: an active reference is loaded into a value temporary,
// and an operation on lowered operands is appended as a new statement. Along the way the
// StatementState learns which temporaries are active and which reference each load stands for.
// ContainsActive decides at each step whether a subtree takes part at all.
bool IsFloating(AST_INDEX node) { return isFloatingType(ast_get_real_type(node)); }

bool IsReference(int kind) { return kind == IDENTIFIER || kind == SUBSCRIPT; }

bool IsBinaryArithmetic(int kind) { return kind >= BINARY_EXPONENT && kind <= BINARY_MINUS; }

}  // namespace

// The result is a snapshot, so a caller may replace arguments in the list while going through it.
std::vector<AST_INDEX> InvocationArguments(AST_INDEX invocation) {
  std::vector<AST_INDEX> args;
  const AST_INDEX list = ast_get_son_n(invocation, 2);
  if (list == ast_null_node) return args;
  for (AST_INDEX arg = list_first(list); arg != ast_null_node; arg = list_next(arg)) {
    args.push_back(arg);
  }
  return args;
}

namespace {

bool AllPlain(AST_INDEX invocation) {
  for (AST_INDEX arg : InvocationArguments(invocation)) {
    const int kind = ast_get_node_type(arg);
    if (!IsReference(kind) && kind != CONSTANT && kind != COMPLEX_CONSTANT) return false;
  }
  return true;
}

struct Temp {
  int type;
  int number;
};

// The recursion of the lowering for one right-hand side.
class Lowering {
 public:
  explicit Lowering(StatementState& state) : state_(state) {}
  ~Lowering() {
    for (const Loaded& loaded : loaded_) tree_free(loaded.expr);
  }
  Lowering(const Lowering&) = delete;
  Lowering& operator=(const Lowering&) = delete;

  // Returns the temporary that holds the value of expr, or nothing when the father is to copy expr
  // as it stands.
  std::optional<Temp> Lower(AST_INDEX expr);
  std::vector<AST_INDEX> TakeStatements() { return std::move(statements_); }

 private:
  AST_INDEX Ident(const Temp& temp) const {
    return state_.vt.TempIdent(temp.type, ast_null_node, temp.number, kValueTag, kValuePattern);
  }
  // The temporary's identifier, or a copy of the operand that got none.
  AST_INDEX Operand(AST_INDEX expr, const std::optional<Temp>& temp) const {
    return temp ? Ident(*temp) : tree_copy_with_type(expr);
  }
  Temp Append(int type, AST_INDEX rhs);
  std::optional<Temp> LoadReference(AST_INDEX ref);
  std::optional<Temp> LowerInvocation(AST_INDEX invocation);
  std::optional<Temp> LowerBinary(AST_INDEX expr);
  std::optional<Temp> LowerUnaryMinus(AST_INDEX expr);

  StatementState& state_;
  std::vector<AST_INDEX> statements_;
  struct Loaded {
    AST_INDEX expr;
    Temp temp;
  };
  std::vector<Loaded> loaded_;
};

Temp Lowering::Append(int type, AST_INDEX rhs) {
  const Temp temp{type, state_.vt.AllocateTemp(type, kValuePattern)};
  const AST_INDEX lhs = Ident(temp);
  // A temporary is active only if its right-hand side reads an active variable or an earlier
  // active temporary, so activity is handed down the chain of statements.
  const bool active = state_.Active(rhs);
  statements_.push_back(TreeTool_BuildAssignment(lhs, rhs));
  if (active) state_.active_temps.Add(IdentifierText(lhs));
  return temp;
}

std::optional<Temp> Lowering::LoadReference(AST_INDEX ref) {
  if (!state_.Active(ref)) return std::nullopt;
  // Equal references share one load: x*x gives t1 = x and t2 = t1*t1, so x gets a single entry in
  // the independents.
  for (const Loaded& loaded : loaded_) {
    if (ast_equiv(loaded.expr, ref)) return loaded.temp;
  }
  const int type = ast_get_real_type(ref);
  const Temp temp = Append(type, tree_copy_with_type(ref));
  // A second identifier is built because the one made in Append belongs to the assignment.
  const AST_INDEX def = Ident(temp);
  state_.independents.Add(IdentifierText(def), type, def, tree_copy_with_type(ref));
  // A copy: the reference itself may be replaced and freed later.
  loaded_.push_back({tree_copy_with_type(ref), temp});
  return temp;
}

std::optional<Temp> Lowering::LowerInvocation(AST_INDEX invocation) {
  for (AST_INDEX arg : InvocationArguments(invocation)) {
    if (const std::optional<Temp> temp = Lower(arg)) {
      const AST_INDEX ident = Ident(*temp);
      tree_replace(arg, ident);
      tree_free(arg);
    }
  }
  // A conversion gets no temporary of its own; its father copies it, with the arguments already
  // lowered, into the operation it builds.
  if (isCoercionInvocation(invocation)) return std::nullopt;
  return Append(ast_get_real_type(invocation), tree_copy_with_type(invocation));
}

std::optional<Temp> Lowering::LowerBinary(AST_INDEX expr) {
  const int kind = ast_get_node_type(expr);
  const AST_INDEX left = ast_get_son_n(expr, 1);
  const AST_INDEX right = ast_get_son_n(expr, 2);
  const std::optional<Temp> l = Lower(left);
  std::optional<Temp> r = Lower(right);
  // For x**(n+1) with an INTEGER n there is no r yet, since Lower passes over non-floating
  // operands. The result is t1 = x, t2 = n+1, t3 = t1**t2.
  if (kind == BINARY_EXPONENT && !r) {
    const int right_kind = ast_get_node_type(right);
    // A handler takes its exponent by reference: an expression gets a
    // temporary of its own.
    if (!IsReference(right_kind) && right_kind != CONSTANT && right_kind != COMPLEX_CONSTANT) {
      r = Append(ast_get_real_type(right), tree_copy_with_type(right));
    }
  }
  // The operands are copied or newly built, because CompileExpr frees the tree being lowered while
  // the statements live on.
  const AST_INDEX op = TreeTool_BuildExprNode(kind, Operand(left, l), Operand(right, r));
  ast_put_parens(op, false);
  return Append(ast_get_real_type(expr), op);
}

std::optional<Temp> Lowering::LowerUnaryMinus(AST_INDEX expr) {
  const AST_INDEX operand = ast_get_son_n(expr, 1);
  const std::optional<Temp> temp = Lower(operand);
  if (!temp && !state_.Active(operand)) return std::nullopt;
  const AST_INDEX minus =
      TreeTool_BuildExprNode(UNARY_MINUS, Operand(operand, temp), ast_null_node);
  return Append(ast_get_real_type(expr), minus);
}

std::optional<Temp> Lowering::Lower(AST_INDEX expr) {
  if (!IsFloating(expr)) return std::nullopt;
  const int kind = ast_get_node_type(expr);
  if (IsReference(kind)) return LoadReference(expr);
  if (kind == CONSTANT || kind == COMPLEX_CONSTANT) return std::nullopt;
  // A floating subexpression without an active variable is a constant of
  // the statement: it is copied into the lowered form as it stands.
  if (!state_.Active(expr)) return std::nullopt;
  if (kind == INVOCATION) return LowerInvocation(expr);
  if (IsBinaryArithmetic(kind)) return LowerBinary(expr);
  if (kind == UNARY_MINUS) return LowerUnaryMinus(expr);
  KORVEX_FAILED_ASSERTION(
      Format("CompileExprInternal: encounters node of type %s.\n", ast_node_type_name(kind)));
}

}  // namespace

std::string IdentifierText(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

bool ContainsActive(AST_INDEX expr, const StringSet& actives, const StringSet* active_temps) {
  // This test runs again at each level of the recursion, which is what keeps the search out of
  // integer arguments and subexpressions. A missing son, such as the second one of a unary minus,
  // ends here too.
  if (expr == ast_null_node || !IsFloating(expr)) return false;
  switch (ast_get_node_type(expr)) {
    case IDENTIFIER: {
      const std::string name = IdentifierText(expr);
      return actives.IsMember(name) || (active_temps != nullptr && active_temps->IsMember(name));
    }
    case SUBSCRIPT:
      // Only the array's name decides: x(i) is active when x is, whatever i may be.
      return ContainsActive(ast_get_son_n(expr, 1), actives, active_temps);
    case INVOCATION:
      for (AST_INDEX arg : InvocationArguments(expr)) {
        if (ContainsActive(arg, actives, active_temps)) return true;
      }
      return false;
    default:
      break;
  }
  for (int son = 1; son <= ast_son_count(ast_get_node_type(expr)); ++son) {
    if (ContainsActive(ast_get_son_n(expr, son), actives, active_temps)) return true;
  }
  return false;
}

bool StatementState::IsValueTemp(std::string_view name) const {
  // The tag is asked only of names known to be temporaries. It tells value temporaries from the
  // hoisted ones and the bars, which carry other tags.
  return vt.IsTempVar(name) && vt.TempVarTag(name) == kValueTag;
}

std::vector<AST_INDEX> CompileExpr(StatementState& state, AST_INDEX rhs) {
  const int kind = ast_get_node_type(rhs);
  // An inactive reference gets past this test, but Lower then appends nothing, so the result is
  // empty as well.
  if (IsReference(kind) && state.Active(rhs)) return {};
  // With a compound argument such a call still has operations to lower, so it leaves early only
  // when the arguments are all references or constants.
  if (kind == INVOCATION && (isSpecialIntrinsicInvocation(rhs) || isCoercionInvocation(rhs)) &&
      AllPlain(rhs)) {
    return {};
  }
  state.vt.ResetTempVarCounters(kValuePattern);
  // The lowering replaces arguments of invocations by temporaries: it works
  // on a copy so that the statement keeps its right-hand side.
  const AST_INDEX work = tree_copy_with_type(rhs);
  Lowering lowering(state);
  lowering.Lower(work);
  tree_free(work);
  return lowering.TakeStatements();
}

}  // namespace korvex
