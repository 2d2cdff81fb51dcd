// Shared by the files of the checked tree: the preorder walk used by its
// numbering, its checks and its side arrays on file (list elements in order,
// a node before its sons 1..n; node numbers and saved side arrays depend on
// this order), and the opening of its symbol tables.
#pragma once

#include <vector>

#include "semantics/fort_tree.h"
#include "syntax/ast.h"
#include "syntax/ast_list.h"

namespace korvex {

// Opens the tree's symbol tables with its checker and error recorder.
void ft_OpenSymbolTables(FortTree& tree);

// Calls visit(node) for every node below `root` (list nodes themselves are
// not visited, their elements are); a false return skips the node's sons.
// Iterative, so deeply nested programs cannot exhaust the stack.
template <class Visit>
void ft_WalkPreorder(AST_INDEX root, Visit&& visit) {
  std::vector<AST_INDEX> pending;
  if (root != ast_null_node) pending.push_back(root);
  std::vector<AST_INDEX> children;
  while (!pending.empty()) {
    const AST_INDEX node = pending.back();
    pending.pop_back();
    children.clear();
    if (ast_get_node_type(node) == LIST_OF_NODES) {
      // A list head, possibly itself an element of an outer list.
      for (AST_INDEX cell = ast_get_first(node); cell != ast_null_node; cell = ast_get_next(cell)) {
        if (ast_get_son(cell) != ast_null_node) children.push_back(ast_get_son(cell));
      }
    } else {
      if (!visit(node) || is_leaf_node(node)) continue;
      const int sons = ast_son_count(ast_get_node_type(node));
      for (int i = 1; i <= sons; ++i) {
        const AST_INDEX son = ast_get_son_n(node, i);
        if (son != ast_null_node) children.push_back(son);
      }
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

}  // namespace korvex
