// Splitting of active assignments: conversions and count-and-hoist.
#include "codegen/compile_assign.h"

#include <functional>
#include <string>

#include "codegen/compile_expr.h"
#include "codegen/intrinsic_names.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Splits one active assignment into a list of simpler ones. CompileAssign first settles the
// conversions, then pairs up max and min, and last lets a Splitter walk the right-hand side. The
// walk counts the active references below a node and changes the tree as it goes: a piece that has
// to leave becomes the right-hand side of a new temporary placed before the statement. The
// temporary's name joins the caller's set of actives at once, so that later counts see it as
// active.
const RegisterOption kReadOptions[] = {RegisterOption("AD_NUM_RHS_VARS")};

// The nodes of a subtree, sons before their father.
void PostOrder(AST_INDEX node, std::vector<AST_INDEX>& nodes) {
  if (node == ast_null_node) return;
  if (is_list(node)) {
    for (AST_INDEX cell = list_first(node); cell != ast_null_node; cell = list_next(cell)) {
      PostOrder(cell, nodes);
    }
    return;
  }
  if (is_leaf_node(node)) {
    nodes.push_back(node);
    return;
  }
  for (int son = 1; son <= ast_son_count(ast_get_node_type(node)); ++son) {
    PostOrder(ast_get_son_n(node, son), nodes);
  }
  nodes.push_back(node);
}

AST_INDEX EnclosingStatement(AST_INDEX node) {
  while (node != ast_null_node && !is_statement(node)) node = tree_out(node);
  return node;
}

std::string FunctionName(AST_INDEX invocation) {
  return IdentifierText(ast_get_son_n(invocation, 1));
}

void DeleteRedundantCoercions(AST_INDEX rhs) {
  std::vector<AST_INDEX> nodes;
  // Collected up front because the loop replaces and frees nodes. With sons first, dble(dble(d))
  // of a double d loses its inner call before the outer one is looked at, which then goes too.
  PostOrder(rhs, nodes);
  for (AST_INDEX node : nodes) {
    if (!isCoercionInvocation(node)) continue;
    const std::vector<AST_INDEX> args = InvocationArguments(node);
    if (args.size() != 1 || ast_get_real_type(args[0]) != ast_get_real_type(node)) continue;
    const AST_INDEX arg = TreeTool_TreeClip(args[0]);
    // The argument keeps the grouping that the call gave it: a*real(b+c) has to become a*(b+c).
    ast_put_parens(arg, true);
    TreeTool_TreeReplace(node, arg);
    tree_free(node);
  }
}

void WrapImplicitCoercions(VarTool& vt, AST_INDEX rhs) {
  std::vector<AST_INDEX> nodes;
  PostOrder(rhs, nodes);
  for (AST_INDEX node : nodes) {
    const int converted = ast_get_converted_type(node);
    if (ast_get_real_type(node) == converted || !isFloatingType(converted)) continue;
    const char* function = KvtUtil_CoercionName(converted);
    KORVEX_ASSERT(function != nullptr);
    KvtUtil_Coerce(node, converted);
    vt.AddIntrinsic(function, 0);
  }
}

// max and min of more than two arguments become nested pairs, the form the
// two-operand handlers take.
void PairManyArgumentIntrinsics(AST_INDEX rhs) {
  std::vector<AST_INDEX> nodes;
  PostOrder(rhs, nodes);
  for (AST_INDEX node : nodes) {
    if (ast_get_node_type(node) != INVOCATION || InvocationArguments(node).size() <= 2) continue;
    const std::string canonical = CanonicalizeIntrinsicName(FunctionName(node));
    if (canonical == "max" || canonical == "min") TreeTool_MakeBinary(node);
  }
}

// The count-and-hoist recursion over one statement's right-hand side.
class Splitter {
 public:
  Splitter(VarTool& vt, StringSet& actives, int limit)
      : vt_(vt), actives_(actives), limit_(limit) {}

  int Count(AST_INDEX expr);

 private:
  // Replaces `expr` by a new temporary w and puts w = expr before the
  // statement that held it; returns expr (now w's right-hand side).
  AST_INDEX Hoist(AST_INDEX expr);
  // Puts w = expr before `statement` (expr stands nowhere); returns a new
  // identifier of w.
  AST_INDEX Define(AST_INDEX expr, AST_INDEX statement);
  int CountInvocation(AST_INDEX invocation);
  int CountBinary(AST_INDEX expr);
  void ExpandComplexAbs(AST_INDEX invocation);

  VarTool& vt_;
  StringSet& actives_;
  int limit_;
};

AST_INDEX Splitter::Define(AST_INDEX expr, AST_INDEX statement) {
  const int type = ast_get_real_type(expr);
  const int number = vt_.AllocateTemp(type, kHoistPattern);
  const AST_INDEX w = vt_.TempIdent(type, ast_null_node, number, kHoistTag, kHoistPattern);
  ast_put_parens(expr, false);
  TreeTool_InsertStmtBefore(TreeTool_BuildAssignment(w, expr), statement, false);
  actives_.Add(IdentifierText(w));
  // A node can stand in only one place, so the identifier that fills the hole is not the one used
  // as the left-hand side above.
  return vt_.TempIdent(type, ast_null_node, number, kHoistTag, kHoistPattern);
}

AST_INDEX Splitter::Hoist(AST_INDEX expr) {
  // Looked up while expr still hangs in the tree; once cut out, it has no way up to its statement.
  const AST_INDEX statement = EnclosingStatement(expr);
  const AST_INDEX hole = TreeTool_TreeReplaceWithPlaceholder(expr);
  TreeTool_TreeReplace(hole, Define(expr, statement));
  tree_free(hole);
  return expr;
}

// Gives the number of active references left under expr after hoisting, repeated ones included:
// x*x counts 2.
int Splitter::Count(AST_INDEX expr) {
  if (!isFloatingType(ast_get_real_type(expr)) || !ContainsActive(expr, actives_)) return 0;
  switch (ast_get_node_type(expr)) {
    case IDENTIFIER:
    case SUBSCRIPT:
      return 1;
    case INVOCATION:
      return CountInvocation(expr);
    case UNARY_MINUS:
      return Count(ast_get_son_n(expr, 1));
    default:
      break;
  }
  const int kind = ast_get_node_type(expr);
  return kind >= BINARY_EXPONENT && kind <= BINARY_MINUS ? CountBinary(expr) : 0;
}

int Splitter::CountInvocation(AST_INDEX invocation) {
  int count = 0;
  // The loop runs over a separate vector, so replacing an argument in the list does not disturb
  // it. A compound argument is hoisted before it is counted, which makes the pieces split off from
  // it land before its own assignment.
  for (AST_INDEX arg : InvocationArguments(invocation)) {
    const int kind = ast_get_node_type(arg);
    if (kind == IDENTIFIER || kind == SUBSCRIPT) {
      count += ContainsActive(arg, actives_) ? 1 : 0;
    } else if (kind != CONSTANT && kind != COMPLEX_CONSTANT &&
               isFloatingType(ast_get_real_type(arg))) {
      // Only floating arguments: an INTEGER argument (of a user function,
      // say) must not become an active temporary.
      Count(Hoist(arg));
      ++count;
    }
  }
  // The active argument is a plain reference by now, so the expansion can copy it freely. The
  // invocation is freed there and must not be used afterwards; what remains is a call on one
  // temporary, hence 1.
  if (IsComplexAbsInvocation(invocation)) {
    ExpandComplexAbs(invocation);
    return 1;
  }
  // Directly under the assignment such a call may stay, because CompileExpr leaves it unlowered
  // when its arguments are plain. Inside a larger expression it gets its own assignment: y =
  // a*dble(x) turns into w = dble(x) and y = a*w.
  if ((isSpecialIntrinsicInvocation(invocation) || isCoercionInvocation(invocation)) &&
      ast_get_node_type(tree_out(invocation)) != ASSIGNMENT) {
    Hoist(invocation);
    return 1;
  }
  return count;
}

// abs(z) of a complex z becomes sqrt4cabs(u*u + v*v) with u and v its real
// and imaginary parts, each hoisted once; the sum is hoisted too.
void Splitter::ExpandComplexAbs(AST_INDEX invocation) {
  const AST_INDEX z = InvocationArguments(invocation).front();
  const bool dbl = ast_get_real_type(z) == TYPE_DOUBLE_COMPLEX;
  const int part_type = dbl ? TYPE_DOUBLE_PRECISION : TYPE_REAL;
  const AST_INDEX statement = EnclosingStatement(invocation);
  AST_INDEX parts[2][2];
  const char* functions[2] = {dbl ? "dble" : "real", dbl ? "dimag" : "aimag"};
  for (int i = 0; i < 2; ++i) {
    vt_.AddIntrinsic(functions[i], 0);
    const AST_INDEX part =
        TreeTool_BuildInvocation(part_type, functions[i], list_create(tree_copy_with_type(z)));
    parts[i][0] = Define(part, statement);
    parts[i][1] = tree_copy_with_type(parts[i][0]);
  }
  const AST_INDEX sum = TreeTool_BuildExprNode(
      BINARY_PLUS, TreeTool_BuildExprNode(BINARY_TIMES, parts[0][0], parts[0][1]),
      TreeTool_BuildExprNode(BINARY_TIMES, parts[1][0], parts[1][1]));
  const AST_INDEX root = TreeTool_BuildInvocation(part_type, kSqrt4CabsName, list_create(sum));
  // The new call has to stand in the statement before the sum is hoisted, since Hoist finds the
  // statement by walking outwards. With a limit of 2, counting u*u + v*v (4 references) then
  // hoists both products.
  TreeTool_TreeReplace(invocation, root);
  tree_free(invocation);
  Count(Hoist(sum));
}

// Hoists the side with more references, the left one on a tie, until the sum fits. With a limit of
// 5, sides of 4 and 3 make 7: the left one goes and 1 + 3 = 4 stays. The sons are fetched again
// because counting may have replaced them. The loop needs a limit of at least 2 to end, since two
// hoisted sides still count 1 + 1.
int Splitter::CountBinary(AST_INDEX expr) {
  int a = Count(ast_get_son_n(expr, 1));
  int c = Count(ast_get_son_n(expr, 2));
  while (a + c > limit_) {
    if (c > a) {
      Hoist(ast_get_son_n(expr, 2));
      c = 1;
    } else {
      Hoist(ast_get_son_n(expr, 1));
      a = 1;
    }
  }
  return a + c;
}

}  // namespace

void MakeCoercionsExplicit(VarTool& vt, AST_INDEX stmt) {
  DeleteRedundantCoercions(ast_get_son_n(stmt, 3));
  // The right-hand side is fetched anew because the first step may have replaced its root.
  WrapImplicitCoercions(vt, ast_get_son_n(stmt, 3));
}

std::vector<AST_INDEX> CompileAssign(SymDescriptor& sd, VarTool& vt, StringSet& actives,
                                     AST_INDEX stmt) {
  (void)sd;
  const int limit = OptIntegerValue("AD_NUM_RHS_VARS");
  vt.ResetTempVarCounters(kHoistPattern);
  MakeCoercionsExplicit(vt, stmt);
  PairManyArgumentIntrinsics(ast_get_son_n(stmt, 3));
  const AST_INDEX label = ast_get_son_n(stmt, 1);
  ast_put_son_n(stmt, 1, ast_null_node);
  if (in_list(stmt)) list_remove_node(stmt);
  // A list of its own collects what Define inserts before stmt, with stmt last. It therefore holds
  // at least one statement to carry the label.
  const AST_INDEX list = list_create(stmt);
  Splitter(vt, actives, limit < 2 ? 2 : limit).Count(ast_get_son_n(stmt, 3));
  std::vector<AST_INDEX> statements;
  while (!list_empty(list)) statements.push_back(list_remove_first(list));
  tree_free(list);
  ast_put_son_n(statements.front(), 1, label);
  return statements;
}

}  // namespace korvex
