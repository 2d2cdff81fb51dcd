// Small helpers of the type checker: leaf texts, list elements, symbol-row
// fields and the type fields of nodes.
#include "language/intrinsics.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"

namespace korvex::tc {

// Unlike Is, this does not test for a null node, so the caller must pass a real leaf.
std::string LeafText(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }

bool Is(AST_INDEX node, int node_type) {
  // A null node is of no type, so optional sons can be tested without a check of their own.
  return node != ast_null_node && ast_get_node_type(node) == node_type;
}

std::vector<AST_INDEX> Elements(AST_INDEX list) {
  // The result is a snapshot. Changing the list while looping over it does not disturb the loop,
  // but a replaced element is still there under its old index.
  std::vector<AST_INDEX> elements;
  if (!is_list(list)) return elements;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) {
    elements.push_back(e);
  }
  return elements;
}

int ObjectClass(SymDescriptor& sd, fst_index_t row) {
  // The accessors pass the row on unchecked. A row from fst_QueryIndex can be negative for an
  // unknown name and must be tested first.
  return fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS);
}
int StorageClass(SymDescriptor& sd, fst_index_t row) {
  return fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS);
}
int RowType(SymDescriptor& sd, fst_index_t row) {
  return fst_GetFieldByIndex(sd, row, SYMTAB_TYPE);
}
void SetObjectClass(SymDescriptor& sd, fst_index_t row, int value) {
  // The setters overwrite the whole field. To add a bit, combine it with the old value, as
  // DeclareFormals does.
  fst_PutFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS, value);
}
void SetStorageClass(SymDescriptor& sd, fst_index_t row, int value) {
  fst_PutFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS, value);
}
void SetRowType(SymDescriptor& sd, fst_index_t row, int value) {
  fst_PutFieldByIndex(sd, row, SYMTAB_TYPE, value);
}
fst_word Field(SymDescriptor& sd, fst_index_t row, const char* column) {
  return fst_GetFieldByIndex(sd, row, column);
}
void PutField(SymDescriptor& sd, fst_index_t row, const char* column, fst_word value) {
  fst_PutFieldByIndex(sd, row, column, value);
}
int Dimensions(SymDescriptor& sd, fst_index_t row) {
  return fst_GetFieldByIndex(sd, row, SYMTAB_NUM_DIMS);
}

fst_index_t FindOrInsert(SymDescriptor& sd, AST_INDEX name_leaf) {
  return tcSymInsert(sd, LeafText(name_leaf), 0, ast_null_node, ast_null_node, ast_null_node);
}

bool IsFormal(int object_class) {
  return (object_class & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0;
}

bool IsIntrinsicRow(SymDescriptor& sd, fst_index_t row) {
  // The test is for equality, so a name that has any further object class, such as a formal
  // parameter, is not an intrinsic.
  return ObjectClass(sd, row) == OC_IS_EXECUTABLE &&
         (StorageClass(sd, row) & (SC_GENERIC | SC_INTRINSIC)) != 0;
}

void WalkTree(AST_INDEX root, const std::function<bool(AST_INDEX)>& visit) {
  // An explicit stack replaces recursion, so deep trees do not use up the call stack. Nodes
  // waiting on it must not be freed by the visitor.
  std::vector<AST_INDEX> pending{root};
  while (!pending.empty()) {
    const AST_INDEX current = pending.back();
    pending.pop_back();
    if (current == ast_null_node) continue;
    if (is_list(current)) {
      const std::vector<AST_INDEX> elements = Elements(current);
      // Elements go on in reverse because the last one pushed is visited first: for a, b, c the
      // stack gets c, b, a.
      pending.insert(pending.end(), elements.rbegin(), elements.rend());
      continue;
    }
    // The sons are read only after the visit, so the visitor may exchange them. A visitor that
    // frees the node itself must return false.
    if (!visit(current)) continue;
    for (int n = ast_son_count(ast_get_node_type(current)); n >= 1; --n) {
      pending.push_back(ast_get_son_n(current, n));
    }
  }
}

AST_INDEX ExchangeReference(AST_INDEX node, int node_type) {
  const AST_INDEX name = ast_get_son_n(node, 1);
  const AST_INDEX arguments = ast_get_son_n(node, 2);
  // The sons are detached first, so that they never have two fathers and freeing the old node
  // cannot reach them.
  ast_put_son_n(node, 1, ast_null_node);
  ast_put_son_n(node, 2, ast_null_node);
  const AST_INDEX replacement = gen_node(node_type, name, arguments);
  tree_replace(node, replacement);
  // The old index is dead from here on, and callers must go on with the returned node. The
  // replacement has to come earlier, as it needs the old node's place in the tree.
  ast_free(node);
  return replacement;
}

void SetTypes(AST_INDEX node, int real, int converted) {
  ast_put_real_type(node, real);
  ast_put_converted_type(node, converted);
}

void Convert(AST_INDEX node, int type) {
  // Null nodes and placeholders stand for omitted parts and have no type to convert.
  if (node == ast_null_node || Is(node, PLACE_HOLDER)) return;
  ast_put_converted_type(node, type);
}

}  // namespace korvex::tc
