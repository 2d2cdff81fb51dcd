// Helpers of the statement derivative compilation.
#include "treetools/kvt_util.h"

#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Builds and rewrites tree nodes for derivative code: identifiers are requested from a VarTool,
// operators and conversions become new nodes, and marker comments are put around a statement.
// KvtUtil_Coerce finds its function through KvtUtil_CoercionName, so a type without a row in the
// table cannot be coerced. The placeholder inserters and the matching predicates share their text
// constants, which is how the markers can be recognised again later.
struct Coercion {
  TypeCode type;
  const char* name;
};

constexpr Coercion kCoercions[] = {
    {TYPE_REAL, "real"},
    {TYPE_DOUBLE_PRECISION, "dble"},
    {TYPE_COMPLEX, "cmplx"},
    {TYPE_DOUBLE_COMPLEX, "dcmplx"},
};

// The node type is tested first, so text is fetched from COMMENT nodes only. The match is exact
// and includes kGeneratedCommentMark in front of the text.
bool IsCommentWithText(AST_INDEX node, std::string_view text) {
  return ast_get_node_type(node) == COMMENT &&
         TreeTool_GetCommentText(node) == kGeneratedCommentMark + std::string(text);
}

}  // namespace

AST_INDEX kvtUtil_BuildIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                             std::string_view pattern, VarTool::OptionalName name) {
  return vt.TempIdent(type, length, number, tag, pattern, name);
}

AST_INDEX kvtUtil_BuildArrayIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern, AST_INDEX dims,
                                  VarTool::OptionalName name) {
  return vt.TempIdent(type, length, number, tag, pattern, name, dims);
}

AST_INDEX kvtUtil_BuildParamIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern, VarTool::OptionalName name) {
  return vt.TempParamIdent(type, length, number, tag, pattern, name);
}

AST_INDEX kvtUtil_BuildBinaryExpr(int op, AST_INDEX left, AST_INDEX right) {
  return TreeTool_BuildExprNode(op, left, right);
}

AST_INDEX kvtUtil_BuildUnaryExpr(int op, AST_INDEX operand) {
  return TreeTool_BuildExprNode(op, operand, ast_null_node);
}

const char* KvtUtil_CoercionName(int type) {
  for (const Coercion& row : kCoercions) {
    if (row.type == type) return row.name;
  }
  return nullptr;
}

AST_INDEX KvtUtil_Coerce(AST_INDEX expr, int type) {
  const char* function = KvtUtil_CoercionName(type);
  KORVEX_ASSERT(function != nullptr);
  // An expression that stands in a tree leaves a placeholder behind while it moves into the
  // argument list of the call; the call then takes over that place and the placeholder is freed. A
  // free-standing expression skips both steps, and the caller gets an unattached call.
  const bool placed = tree_out(expr) != ast_null_node;
  const AST_INDEX hole = placed ? TreeTool_TreeReplaceWithPlaceholder(expr) : ast_null_node;
  ast_put_converted_type(expr, ast_get_real_type(expr));
  const AST_INDEX call = TreeTool_BuildInvocation(type, function, list_create(expr));
  if (hole != ast_null_node) {
    TreeTool_TreeReplace(hole, call);
    tree_free(hole);
  }
  return call;
}

AST_INDEX KvtUtil_AllocatePartial(VarTool& vt, int type) {
  // The number is allocated first, and the same type and pattern go into the identifier, so that
  // it names the temporary just allocated.
  const int number = vt.AllocateTemp(type, kPartialPattern);
  return vt.TempIdent(type, ast_null_node, number, kPartialTag, kPartialPattern);
}

TypeAndLength kvtUtil_GetTypeAndLength(SymDescriptor& sd, std::string_view name) {
  const fst_index_t row = fst_QueryIndex(sd, name);
  KORVEX_ASSERT(row >= 0);
  const int type = fst_GetFieldByIndex(sd, row, SYMTAB_TYPE);
  if (type != TYPE_CHARACTER) return {type, ast_null_node};
  const int length = fst_GetFieldByIndex(sd, row, SYMTAB_CHAR_LENGTH);
  // A stored length of 1 gives a null length, 8 gives a new constant node 8, and zero or a
  // negative value falls through to the parenthesised star.
  if (length == 1) return {type, ast_null_node};
  if (length > 0) return {type, TreeTool_BuildIntegerConstant(length)};
  const AST_INDEX star = ast_alloc(STAR);
  ast_put_parens(star, true);
  return {type, star};
}

AST_INDEX insertStartPlaceholder(AST_INDEX stmt) {
  const AST_INDEX comment = TreeTool_BuildComment(kStartPlaceholderText);
  TreeTool_InsertStmtBefore(comment, stmt, false);
  return comment;
}

AST_INDEX insertEndPlaceholder(AST_INDEX stmt) {
  const AST_INDEX comment = TreeTool_BuildComment(kEndPlaceholderText);
  TreeTool_InsertStmtAfter(comment, stmt);
  return comment;
}

bool isStartPlaceholder(AST_INDEX node) { return IsCommentWithText(node, kStartPlaceholderText); }

bool isEndPlaceholder(AST_INDEX node) { return IsCommentWithText(node, kEndPlaceholderText); }

}  // namespace korvex
