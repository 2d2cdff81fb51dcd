// Gradients of variables read from input: their new values do not depend
// on the independents, so their gradients become zero after the READ.
#include <string>
#include <vector>

#include "codegen/interface_rewrite.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Builds the statements that follow a READ and set the gradients of its active floating items to
// zero. ZeroGradientsOfInputItems walks the input list through ZeroItems and ZeroItem, which
// descend into implied DO lists and gather finished statements in a vector. A whole array with
// known bounds goes through ZeroArray, which wraps the single-element zeroing of ZeroOne in one DO
// loop per dimension; scalars and subscripted elements go to ZeroOne directly. Nothing is inserted
// into the procedure until the whole list has been processed.
constexpr std::string_view kLoopIndexPattern = "@tk@d$";
constexpr int kLoopIndexTag = 25;

// The statement that zeroes the gradient of the element or scalar `ref`.
AST_INDEX ZeroOne(ProcGradients& gradients, AST_INDEX ref) {
  // The type comes from the variable under any subscript; it selects the letter of the sparse
  // routine name or the kind of zero assigned in the dense loop.
  const int type = ast_get_real_type(TreeTool_GetVar(ref));
  if (!gradients.dense()) {
    return TreeTool_BuildCall(Format("AD_SPARSE_%cspzro", SparseTypeLetter(type)),
                              ListOf({gradients.PlainRef(ref)}));
  }
  return WrapInGradientLoop(gradients,
                            TreeTool_BuildAssignment(gradients.LoopRef(ref), GradientZero(type)));
}

// Loops over every element of the whole array `ident` around its zeroing;
// null when a bound is not known (an assumed-size array).
AST_INDEX ZeroArray(ProcGradients& gradients, AST_INDEX ident, AST_INDEX dims) {
  VarTool& vt = gradients.vt();
  std::vector<AST_INDEX> indices;
  const AST_INDEX subscripts = list_create(ast_null_node);
  for (AST_INDEX d = list_first(dims); d != ast_null_node; d = list_next(d)) {
    // The last dimension of an assumed-size array has no upper bound to loop to, so no loops can
    // be built and the partial subscript list is given back.
    if (ast_get_son_n(d, 2) == ast_null_node || ast_get_node_type(ast_get_son_n(d, 2)) == STAR) {
      tree_free(subscripts);
      return ast_null_node;
    }
    const int n = vt.AllocateTemp(TYPE_INTEGER, kLoopIndexPattern);
    const AST_INDEX index =
        vt.TempIdent(TYPE_INTEGER, ast_null_node, n, kLoopIndexTag, kLoopIndexPattern);
    // The subscript gets a copy because the original index node becomes the variable of its DO
    // statement below.
    list_insert_last(subscripts, tree_copy_with_type(index));
    indices.push_back(index);
  }
  const int type = ast_get_real_type(ident);
  const AST_INDEX element = TreeTool_BuildSubscript(type, IdentName(ident), subscripts);
  AST_INDEX body = ZeroOne(gradients, element);
  // The element served only as a model for the gradient reference; it is not part of the zeroing
  // statement.
  tree_free(element);
  int k = 0;
  for (AST_INDEX d = list_first(dims); d != ast_null_node; d = list_next(d), ++k) {
    const AST_INDEX lower = ast_get_son_n(d, 1);
    // Each pass wraps the previous body, so the first dimension ends up innermost, matching
    // Fortran's column-major storage. For X(10,0:5) the outer loop runs from 0 to 5 and the inner
    // one from 1 to 10, an absent lower bound meaning 1.
    body = TreeTool_BuildInductiveDo(
        indices[static_cast<std::size_t>(k)],
        lower == ast_null_node ? TreeTool_BuildIntegerConstant(1) : tree_copy_with_type(lower),
        tree_copy_with_type(ast_get_son_n(d, 2)), ast_null_node, body);
  }
  vt.ResetTempVarCounters(kLoopIndexPattern);
  return body;
}

// Declared ahead because ZeroItem and ZeroItems call each other for nested implied DO lists.
void ZeroItems(ProcGradients& gradients, AST_INDEX items, const StringSet& actives,
               std::vector<AST_INDEX>& zeroing);

// The zeroing statements of one input item.
void ZeroItem(ProcGradients& gradients, AST_INDEX item, const StringSet& actives,
              std::vector<AST_INDEX>& zeroing) {
  const int kind = ast_get_node_type(item);
  if (kind == IMPLIED_DO) {
    std::vector<AST_INDEX> body;
    ZeroItems(gradients, ast_get_son_n(item, 1), actives, body);
    // Without an active item inside, an empty DO loop would be left behind.
    if (body.empty()) return;
    const AST_INDEX list = list_create(ast_null_node);
    for (AST_INDEX stmt : body) list_insert_last(list, stmt);
    const AST_INDEX step = ast_get_son_n(item, 5);
    // The real DO repeats the variable and bounds of the implied one, so exactly the elements that
    // were read are zeroed.
    zeroing.push_back(TreeTool_BuildInductiveDo(
        tree_copy_with_type(ast_get_son_n(item, 2)), tree_copy_with_type(ast_get_son_n(item, 3)),
        tree_copy_with_type(ast_get_son_n(item, 4)),
        step == ast_null_node ? ast_null_node : tree_copy_with_type(step), list));
    return;
  }
  if (kind != IDENTIFIER && kind != SUBSCRIPT) return;
  const AST_INDEX var = TreeTool_GetVar(item);
  const std::string name = IdentName(var);
  if (!actives.IsMember(name) || !isFloatingType(ast_get_real_type(var))) return;
  const AST_INDEX dims = gradients.vt().DeclaredDims(name);
  // An unsubscripted name with declared dimensions reads the whole array; X(3) falls through and
  // zeroes one element.
  if (kind == IDENTIFIER && dims != ast_null_node) {
    if (const AST_INDEX loops = ZeroArray(gradients, var, dims); loops != ast_null_node) {
      zeroing.push_back(loops);
    }
    return;
  }
  zeroing.push_back(ZeroOne(gradients, item));
}

void ZeroItems(ProcGradients& gradients, AST_INDEX items, const StringSet& actives,
               std::vector<AST_INDEX>& zeroing) {
  for (AST_INDEX item = list_first(items); item != ast_null_node; item = list_next(item)) {
    ZeroItem(gradients, item, actives, zeroing);
  }
}

}  // namespace

void ZeroGradientsOfInputItems(ProcGradients& gradients, AST_INDEX stmt, const StringSet& actives) {
  const int kind = ast_get_node_type(stmt);
  if (kind != READ_SHORT && kind != READ_LONG) return;
  std::vector<AST_INDEX> zeroing;
  ZeroItems(gradients, ast_get_son_n(stmt, 3), actives, zeroing);
  AST_INDEX after = stmt;
  // Moving the insertion point along keeps the zeroing statements in the order of the input items.
  for (AST_INDEX zero : zeroing) {
    TreeTool_InsertStmtAfter(zero, after);
    after = zero;
  }
}

}  // namespace korvex
