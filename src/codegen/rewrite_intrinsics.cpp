// Handler calls for powers and intrinsic invocations of a lowered statement.
#include "codegen/rewrite_intrinsics.h"

#include <string>

#include "codegen/hidden_names.h"
#include "codegen/intrinsic_names.h"
#include "language/type_codes.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {
namespace {

// A function the unit declares for itself (an external or dummy procedure
// named like an intrinsic) is a call of that function, not the intrinsic.
bool IsHandledIntrinsic(SymDescriptor& sd, AST_INDEX invocation) {
  const std::string name = IdentifierText(ast_get_son_n(invocation, 1));
  if (IsUserProcedureName(sd, name)) return false;
  if (TreeTool_IsCoercionName(name) || isSpecialIntrinsicInvocation(invocation)) return false;
  return TreeTool_IsIntrinsicName(name) || isSqrt4AbsName(name);
}

// CALL name(args..., result); the argument nodes are moved into the call.
AST_INDEX BuildHandlerCall(const std::string& name, std::vector<AST_INDEX> args, AST_INDEX result) {
  const AST_INDEX list = list_create(ast_null_node);
  for (AST_INDEX arg : args) list_insert_last(list, arg);
  list_insert_last(list, result);
  return TreeTool_BuildCall(name, list);
}

AST_INDEX Detach(AST_INDEX node) {
  const AST_INDEX copy = tree_copy_with_type(node);
  ast_put_parens(copy, false);
  return copy;
}

// v = b**x with an active operand, or null when it stays.
AST_INDEX RewritePower(const StatementState& state, AST_INDEX lhs, AST_INDEX power) {
  const AST_INDEX base = ast_get_son_n(power, 1);
  const AST_INDEX exponent = ast_get_son_n(power, 2);
  const bool base_active = state.Active(base);
  const bool exponent_active = state.Active(exponent);
  if (!base_active && !exponent_active) return ast_null_node;
  const std::string_view op =
      PowerOperation(ast_get_converted_type(exponent), base_active, exponent_active);
  const std::string name = BuildHandlerFvalName(op, ast_get_real_type(power));
  return BuildHandlerCall(name, {Detach(base), Detach(exponent)}, Detach(lhs));
}

// v = f(a1 [, a2]) of an intrinsic with an active argument, or null.
AST_INDEX RewriteInvocation(const StatementState& state, AST_INDEX lhs, AST_INDEX invocation) {
  if (!IsHandledIntrinsic(state.vt.symbols(), invocation)) return ast_null_node;
  const AST_INDEX list = ast_get_son_n(invocation, 2);
  std::vector<AST_INDEX> args;
  for (AST_INDEX arg = list_first(list); arg != ast_null_node; arg = list_next(arg)) {
    args.push_back(arg);
  }
  if (args.empty() || ast_get_real_type(args[0]) == TYPE_INTEGER) return ast_null_node;
  bool active = false;
  for (AST_INDEX arg : args) active = active || state.Active(arg);
  if (!active) return ast_null_node;
  KORVEX_ASSERT(args.size() <= 2);
  const std::string op = HandlerOperation(IdentifierText(ast_get_son_n(invocation, 1)));
  const std::string name = BuildHandlerFvalName(op, ast_get_real_type(args[0]));
  std::vector<AST_INDEX> copies;
  for (AST_INDEX arg : args) copies.push_back(Detach(arg));
  return BuildHandlerCall(name, copies, Detach(lhs));
}

}  // namespace

void RewriteIntrinsicsAndPower(StatementState& state, std::vector<AST_INDEX>& lowered) {
  for (AST_INDEX& stmt : lowered) {
    if (ast_get_node_type(stmt) != ASSIGNMENT) continue;
    const AST_INDEX lhs = ast_get_son_n(stmt, 2);
    const AST_INDEX rhs = ast_get_son_n(stmt, 3);
    if (!state.Active(lhs)) continue;
    AST_INDEX call = ast_null_node;
    if (ast_get_node_type(rhs) == BINARY_EXPONENT && ast_get_node_type(lhs) == IDENTIFIER) {
      call = RewritePower(state, lhs, rhs);
    } else if (ast_get_node_type(rhs) == INVOCATION) {
      call = RewriteInvocation(state, lhs, rhs);
    }
    if (call == ast_null_node) continue;
    tree_free(stmt);
    stmt = call;
  }
}

}  // namespace korvex
