// Deep copy, free, replace and equivalence of subtrees, with explicit stacks.
#include "syntax/ast_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "syntax/ast_list.h"
#include "syntax/ast_print.h"

namespace korvex {
namespace {

// A copied node waiting to be linked: into son `son` of `target`, or appended
// to the list `target` when `son` is 0.
struct CopyJob {
  AST_INDEX source;
  AST_INDEX target;
  int son;
};

// Jobs go on the stack last first, because CopyTree takes them from the top. For a list (a, b, c)
// the job for a is popped first, and appending in that order rebuilds a, b, c.
void PushChildren(AST_INDEX source, AST_INDEX copy, std::vector<CopyJob>& jobs) {
  if (is_list(source)) {
    for (AST_INDEX elem = list_last(source); elem != ast_null_node; elem = list_prev(elem)) {
      jobs.push_back({elem, copy, 0});
    }
    return;
  }
  for (int i = ast_son_count(ast_get_node_type(source)); i >= 1; --i) {
    const AST_INDEX son = ast_node(source)->sons[i - 1];
    // A null son gets no job, so CopyOne is not called on a null handle.
    if (son != ast_null_node) jobs.push_back({son, copy, i});
  }
}

AST_INDEX CopyOne(AST_INDEX source, bool with_type) {
  // A list starts out empty in the copy; its elements arrive later through jobs whose son is 0.
  if (is_list(source)) return list_create(ast_null_node);
  return with_type ? ast_copy_with_type(source) : ast_copy(source);
}

AST_INDEX CopyTree(AST_INDEX tree, bool with_type) {
  if (tree == ast_null_node) return ast_null_node;
  const AST_INDEX root = CopyOne(tree, with_type);
  std::vector<CopyJob> jobs;
  PushChildren(tree, root, jobs);
  while (!jobs.empty()) {
    const CopyJob job = jobs.back();
    jobs.pop_back();
    const AST_INDEX copy = CopyOne(job.source, with_type);
    if (job.son == 0) {
      list_insert_last(job.target, copy);
    } else {
      // The copy is linked to its father before its own children are queued, so the new tree grows
      // from the root down.
      ast_put_son_n(job.target, job.son, copy);
    }
    PushChildren(job.source, copy, jobs);
  }
  return root;
}

// Removes `tree` from the son slot of its father so that no stale handle stays.
void DetachFromFather(AST_INDEX tree) {
  const AST_INDEX father = ast_node(tree)->father;
  const int son = ast_which_son(father, tree);
  // Only a true son slot is cleared; a father that is a list node is left alone.
  if (son > 0 && !is_list_node(father)) ast_node(father)->sons[son - 1] = ast_null_node;
}

}  // namespace

AST_INDEX tree_copy(AST_INDEX tree) { return CopyTree(tree, false); }
AST_INDEX tree_copy_with_type(AST_INDEX tree) { return CopyTree(tree, true); }

void tree_free(AST_INDEX tree) {
  if (ast_node(tree) == nullptr) return;
  if (in_list(tree)) {
    std::fprintf(stderr, "error occured in tree_free...node is in list...\n");
    tree_print(tree);
    std::abort();
  }
  // This must come before the loop, which frees the node whose father link is needed here.
  DetachFromFather(tree);
  // Cells are told apart when queued: their head may be freed before them.
  std::vector<std::pair<AST_INDEX, bool>> pending{{tree, is_aux(tree)}};
  while (!pending.empty()) {
    const auto [node, is_cell] = pending.back();
    pending.pop_back();
    const AstNode* n = ast_node(node);
    if (n == nullptr) continue;
    if (is_cell) {
      // For a cell only the element it holds is queued. The chain of cells was already followed
      // when the list was taken from the stack.
      pending.emplace_back(n->sons[2], false);
    } else if (is_list_node(node)) {
      // All cells are queued while the chain is still whole, since freeing one would lose the link
      // in sons[0] to the next.
      for (AST_INDEX cell = n->sons[0]; cell != ast_null_node; cell = ast_node(cell)->sons[0]) {
        pending.emplace_back(cell, true);
      }
    } else {
      const int count = ast_son_count(ast_get_node_type(node));
      for (int i = 0; i < count; ++i) pending.emplace_back(n->sons[i], false);
    }
    // The handles below the node were copied to the stack above, so its storage is no longer
    // needed.
    ast_free(node);
  }
}

AST_INDEX tree_replace(AST_INDEX old, AST_INDEX replacement) {
  if (ast_node(old) == nullptr) return replacement;
  if (in_list(old)) {
    // The replacement goes in first, while `old` still marks the position in the list.
    list_insert_before(old, replacement);
    list_remove_node(old);
    return replacement;
  }
  const AST_INDEX father = ast_node(old)->father;
  const int son = ast_which_son(father, old);
  // A node without a father has no slot to fill, so a caller replacing a root has to install the
  // new root itself.
  if (son > 0 && !is_list_node(father)) ast_put_son_n(father, son, replacement);
  return replacement;
}

AST_INDEX tree_out(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  if (n == nullptr) return ast_null_node;
  // The father link of a list element does not lead straight to the owner, so the way goes through
  // the head of the list.
  if (in_list(node)) return ast_get_father(list_head(node));
  return n->father;
}

namespace {

bool SameLeafText(AST_INDEX a, AST_INDEX b) {
  const STR_INDEX sa = ast_get_symbol(a);
  const STR_INDEX sb = ast_get_symbol(b);
  // Equal handles settle it at once; different handles may still stand for the same text, so the
  // characters are compared then.
  return sa == sb || std::strcmp(string_table_get_text(sa), string_table_get_text(sb)) == 0;
}

}  // namespace

bool ast_equiv(AST_INDEX a, AST_INDEX b) {
  // Pairs still to be compared wait here, and the first pair that differs ends the whole
  // comparison.
  std::vector<std::pair<AST_INDEX, AST_INDEX>> pending{{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    const int type = ast_get_node_type(x);
    if (type != ast_get_node_type(y)) return false;
    if (x == ast_null_node || y == ast_null_node) continue;
    if (type == IDENTIFIER || type == CONSTANT) {
      if (!SameLeafText(x, y)) return false;
    } else if (is_list(x)) {
      // Element-wise over the elements of the first list.
      AST_INDEX ey = list_first(y);
      for (AST_INDEX ex = list_first(x); ex != ast_null_node; ex = list_next(ex)) {
        pending.emplace_back(ex, ey);
        ey = list_next(ey);
      }
    } else {
      const int count = ast_son_count(type);
      for (int i = 1; i <= count; ++i) {
        pending.emplace_back(ast_node(x)->sons[i - 1], ast_node(y)->sons[i - 1]);
      }
    }
  }
  return true;
}

}  // namespace korvex
