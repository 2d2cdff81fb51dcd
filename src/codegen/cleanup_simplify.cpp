// Simplification of generated derivative code with the constants 0, 1 and
// -1. The rules are a table: per node kind, the first row whose condition
// holds gives the replacement.
#include "codegen/cleanup_simplify.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/intrinsic_names.h"
#include "language/type_codes.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "syntax/ast_walk.h"
#include "syntax/string_table.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"

namespace korvex {
namespace {

constexpr std::array<std::string_view, 12> kZeroTexts = {
    "0.0", "0.0d0", "0.0e0", "0.", "0.d0", "0.e0", ".0", ".0d0", ".0e0", "0", "0d0", "0e0",
};
constexpr std::array<std::string_view, 9> kOneTexts = {
    "1.0", "1.0d0", "1.0e0", "1.", "1.d0", "1.e0", "1", "1d0", "1e0",
};
constexpr std::array<std::string_view, 4> kMinusOneTexts = {"1.0d0", "1.0e0", "1.0", "1"};

template <std::size_t N>
bool ConstantWritten(AST_INDEX node, const std::array<std::string_view, N>& texts) {
  if (ast_get_node_type(node) != CONSTANT) return false;
  const std::string_view text = string_table_get_text(ast_get_symbol(node));
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

AST_INDEX Son(AST_INDEX node, int n) { return ast_get_son_n(node, n); }
AST_INDEX Left(AST_INDEX node) { return Son(node, 1); }
AST_INDEX Right(AST_INDEX node) { return Son(node, 2); }

bool IsNumericType(int type) { return type >= TYPE_INTEGER && type <= TYPE_DOUBLE_COMPLEX; }

// The type a constant replacing `node` gets: the node's own; REAL for a node
// whose type is not known.
int ConstantType(AST_INDEX node) {
  const int type = ast_get_real_type(node);
  return IsNumericType(type) ? type : TYPE_REAL;
}

AST_INDEX FirstArgument(AST_INDEX invocation) {
  const AST_INDEX args = Son(invocation, 2);
  return args == ast_null_node ? ast_null_node : list_first(args);
}

// An unsigned integer literal and its value.
bool IntegerLiteral(AST_INDEX node, long long& value) {
  if (ast_get_node_type(node) != CONSTANT) return false;
  const std::string text = string_table_get_text(ast_get_symbol(node));
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  errno = 0;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && value > INT_MIN && value <= INT_MAX;
}

// Takes a son out of its node (a placeholder stands there) and returns it.
AST_INDEX Take(AST_INDEX son) {
  TreeTool_TreeReplaceWithPlaceholder(son);
  return son;
}

AST_INDEX Negate(AST_INDEX operand) {
  return TreeTool_BuildExprNode(UNARY_MINUS, operand, ast_null_node);
}

// --- conditions ------------------------------------------------------------

bool NoArguments(AST_INDEX node) {
  const AST_INDEX args = Son(node, 2);
  return args == ast_null_node || list_empty(args);
}
// A conversion to a non-complex numeric type. (A CHARACTER result, char(0),
// has no zero constant and stays.)
bool RealConversion(AST_INDEX node) {
  const int type = ast_get_real_type(node);
  return isCoercionInvocation(node) && !NoArguments(node) &&
         (type == TYPE_INTEGER || type == TYPE_REAL || type == TYPE_DOUBLE_PRECISION);
}
bool ConversionOfZero(AST_INDEX node) {
  return RealConversion(node) && is_a_zero(FirstArgument(node));
}
bool ConversionOfOne(AST_INDEX node) {
  return RealConversion(node) && is_a_one(FirstArgument(node));
}
bool LeftOne(AST_INDEX node) { return is_a_one(Left(node)); }
bool RightOne(AST_INDEX node) { return is_a_one(Right(node)); }
bool LeftZero(AST_INDEX node) { return is_a_zero(Left(node)); }
bool RightZero(AST_INDEX node) { return is_a_zero(Right(node)); }
bool EitherZero(AST_INDEX node) { return LeftZero(node) || RightZero(node); }
bool LeftMinusOne(AST_INDEX node) { return is_a_minus_one(Left(node)); }
bool RightMinusOne(AST_INDEX node) { return is_a_minus_one(Right(node)); }
bool LeftZeroRightNegation(AST_INDEX node) {
  return LeftZero(node) && ast_get_node_type(Right(node)) == UNARY_MINUS;
}
bool IntegerLiteralMinusOne(AST_INDEX node) {
  long long value = 0;
  return IntegerLiteral(Left(node), value) && RightOne(node);
}
bool OperandNegation(AST_INDEX node) { return ast_get_node_type(Son(node, 1)) == UNARY_MINUS; }
bool OperandZero(AST_INDEX node) { return is_a_zero(Son(node, 1)); }

// --- replacements ------------------------------------------------------------

// An invocation without arguments (a function such as f() of the user's
// program) is a value like any other: nothing to simplify.
AST_INDEX Keep(AST_INDEX) { return ast_null_node; }
AST_INDEX ZeroOfType(AST_INDEX node) { return TreeTool_BuildAZero(ConstantType(node)); }
AST_INDEX OneOfType(AST_INDEX node) { return TreeTool_BuildAOne(ConstantType(node)); }
AST_INDEX LeftOperand(AST_INDEX node) { return Take(Left(node)); }
AST_INDEX RightOperand(AST_INDEX node) { return Take(Right(node)); }
AST_INDEX NegatedLeft(AST_INDEX node) { return Negate(Take(Left(node))); }
AST_INDEX NegatedRight(AST_INDEX node) { return Negate(Take(Right(node))); }
AST_INDEX RightNegationOperand(AST_INDEX node) { return Take(Son(Right(node), 1)); }
AST_INDEX DecrementedLiteral(AST_INDEX node) {
  long long value = 0;
  IntegerLiteral(Left(node), value);
  return TreeTool_BuildIntegerConstant(static_cast<int>(value - 1));
}
AST_INDEX OperandOfOperand(AST_INDEX node) { return Take(Son(Son(node, 1), 1)); }
AST_INDEX Operand(AST_INDEX node) { return Take(Son(node, 1)); }

struct SimplificationRule {
  int node_type;
  bool (*applies)(AST_INDEX node);
  AST_INDEX (*replacement)(AST_INDEX node);  // null when the node stays
};

constexpr SimplificationRule kSimplificationRules[] = {
    {INVOCATION, NoArguments, Keep},
    {INVOCATION, ConversionOfZero, ZeroOfType},
    {INVOCATION, ConversionOfOne, OneOfType},
    {BINARY_EXPONENT, RightOne, LeftOperand},
    {BINARY_EXPONENT, RightZero, OneOfType},
    {BINARY_TIMES, LeftOne, RightOperand},
    {BINARY_TIMES, RightOne, LeftOperand},
    {BINARY_TIMES, EitherZero, ZeroOfType},
    {BINARY_TIMES, LeftMinusOne, NegatedRight},
    {BINARY_TIMES, RightMinusOne, NegatedLeft},
    {BINARY_DIVIDE, RightOne, LeftOperand},
    {BINARY_PLUS, LeftZero, RightOperand},
    {BINARY_PLUS, RightZero, LeftOperand},
    {BINARY_MINUS, LeftZeroRightNegation, RightNegationOperand},
    {BINARY_MINUS, LeftZero, NegatedRight},
    {BINARY_MINUS, RightZero, LeftOperand},
    {BINARY_MINUS, IntegerLiteralMinusOne, DecrementedLiteral},
    {UNARY_MINUS, OperandNegation, OperandOfOperand},
    {UNARY_MINUS, OperandZero, Operand},
};

const SimplificationRule* FirstMatch(AST_INDEX node) {
  const int kind = ast_get_node_type(node);
  for (const SimplificationRule& rule : kSimplificationRules) {
    if (rule.node_type == kind && rule.applies(node)) return &rule;
  }
  return nullptr;
}

// Puts `replacement` where `old` stands (when it stands anywhere) and frees `old`.
void ReplaceAndFree(AST_INDEX old, AST_INDEX replacement) {
  if (in_list(old) || tree_out(old) != ast_null_node) TreeTool_TreeReplace(old, replacement);
  tree_free(old);
}

// Converts `node` to `type` when its own type differs: the replaced node's
// context expects that type (an argument is passed by reference, i/2 is not
// i**1.0/2).
AST_INDEX KeepType(AST_INDEX node, int type) {
  if (ast_get_real_type(node) == type || KvtUtil_CoercionName(type) == nullptr) return node;
  if (!IsNumericType(ast_get_real_type(node))) return node;
  return KvtUtil_Coerce(node, type);
}

// Applies rules at `node` until none matches; returns what stands there.
AST_INDEX SimplifyAt(AST_INDEX node) {
  for (;;) {
    const SimplificationRule* rule = FirstMatch(node);
    if (rule == nullptr) return node;
    const int type = ast_get_real_type(node);
    const AST_INDEX replacement = rule->replacement(node);
    if (replacement == ast_null_node) return node;
    ReplaceAndFree(node, replacement);
    node = KeepType(replacement, type);
  }
}

int AppendNode(AST_INDEX node, void* order) {
  static_cast<std::vector<AST_INDEX>*>(order)->push_back(node);
  return WALK_CONTINUE;
}

// The nodes of an expression, every node after its sons.
std::vector<AST_INDEX> PostOrder(AST_INDEX expr) {
  std::vector<AST_INDEX> order;
  walk_expression(expr, nullptr, AppendNode, &order);
  return order;
}

}  // namespace

bool is_a_zero(AST_INDEX node) {
  if (ast_get_node_type(node) == COMPLEX_CONSTANT) {
    return is_a_zero(Son(node, 1)) && is_a_zero(Son(node, 2));
  }
  return ConstantWritten(node, kZeroTexts);
}

bool is_a_one(AST_INDEX node) {
  if (ast_get_node_type(node) == COMPLEX_CONSTANT) {
    return is_a_one(Son(node, 1)) && is_a_zero(Son(node, 2));
  }
  return ConstantWritten(node, kOneTexts);
}

bool is_a_minus_one(AST_INDEX node) {
  return ast_get_node_type(node) == UNARY_MINUS && ConstantWritten(Son(node, 1), kMinusOneTexts);
}

bool isTrivial(AST_INDEX node) {
  switch (ast_get_node_type(node)) {
    case IDENTIFIER:
    case SUBSCRIPT:
    case CONSTANT:
    case COMPLEX_CONSTANT:
      return true;
    case UNARY_MINUS:
      return isTrivial(Son(node, 1));
    default:
      return false;
  }
}

AST_INDEX SimplifyExpr(AST_INDEX expr) {
  AST_INDEX result = expr;
  for (AST_INDEX node : PostOrder(expr)) {
    if (!ast_is_live(node)) continue;
    const AST_INDEX replaced = SimplifyAt(node);
    if (node == result) result = replaced;
  }
  return result;
}

}  // namespace korvex
