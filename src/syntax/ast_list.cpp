// List operations over head and cell nodes.
#include "syntax/ast_list.h"

#include <cstdio>

namespace korvex {
namespace {

// Keeps ordered lists as doubly linked cells, where head and cells share one node type and are
// told apart by the father link: a cell's father is a list node, a head's is not. A head stores
// the first and last cell in sons 0 and 1; a cell stores next, previous and its element in sons 0,
// 1 and 2. Insertions go through one linking helper and removals through one unlinking helper,
// which keep both ends and both directions in step. An element's father is its cell, so
// neighbours, position and head are found from the element alone.
bool IsListType(const AstNode* n) {
  return n != nullptr && (n->node_type & kNodeTypeMask) == LIST_OF_NODES;
}

AST_INDEX Next(AST_INDEX cell) { return ast_node(cell)->sons[0]; }
AST_INDEX Prev(AST_INDEX cell) { return ast_node(cell)->sons[1]; }

// Links a new cell holding `elem` between two cells of `head` (null = end).
void LinkCell(AST_INDEX head, AST_INDEX before, AST_INDEX after, AST_INDEX elem) {
  const AST_INDEX cell = ast_alloc(LIST_OF_NODES);
  AstNode* c = ast_node(cell);
  c->father = head;
  c->sons[0] = after;
  c->sons[1] = before;
  c->sons[2] = elem;
  // The father link is what in_list() tests and what leads from an element back to its cell, so an
  // element can belong to one list at a time.
  if (AstNode* e = ast_node(elem)) e->father = cell;
  AstNode* h = ast_node(head);
  if (before != ast_null_node) {
    ast_node(before)->sons[0] = cell;
  } else {
    h->sons[0] = cell;
  }
  if (after != ast_null_node) {
    ast_node(after)->sons[1] = cell;
  } else {
    h->sons[1] = cell;
  }
}

// Inserts `x` (an element, or all elements of the list `x`) between two cells.
// Returns the first element inserted.
AST_INDEX InsertBetween(AST_INDEX head, AST_INDEX before, AST_INDEX after, AST_INDEX x) {
  // A null `x` stops here, so no cell without an element is linked.
  if (x == ast_null_node) return ast_null_node;
  if (!is_list(x)) {
    LinkCell(head, before, after, x);
    return x;
  }
  // Read before the loop empties `x`; it stays null when `x` has no elements.
  const AST_INDEX first = list_first(x);
  while (!list_empty(x)) {
    const AST_INDEX elem = list_remove_first(x);
    LinkCell(head, before, after, elem);
    // Moves the insertion point to the cell just linked, which keeps the order: putting the list
    // (a b) in front of c gives a b c, not b a c.
    before = ast_node(elem)->father;
  }
  // Its elements now hang on new cells of `head`, so just the empty head of `x` is left to free.
  // The caller must not use `x` afterwards.
  ast_free(x);
  return first;
}

// Both neighbours are read before the cell is freed. Where a neighbour is missing, the head's
// first or last link is updated instead; removing a sole element sets both to null.
void UnlinkCell(AST_INDEX cell) {
  AstNode* c = ast_node(cell);
  AstNode* h = ast_node(c->father);
  const AST_INDEX before = c->sons[1];
  const AST_INDEX after = c->sons[0];
  if (before != ast_null_node) {
    ast_node(before)->sons[0] = after;
  } else {
    h->sons[0] = after;
  }
  if (after != ast_null_node) {
    ast_node(after)->sons[1] = before;
  } else {
    h->sons[1] = before;
  }
  // Clearing the father makes in_list() false, so the detached element can be inserted elsewhere.
  if (AstNode* e = ast_node(c->sons[2])) e->father = ast_null_node;
  ast_free(cell);
}

}  // namespace

bool is_list_node(AST_INDEX node) { return IsListType(ast_node(node)); }

bool is_list(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return IsListType(n) && !IsListType(ast_node(n->father));
}

bool is_aux(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return IsListType(n) && IsListType(ast_node(n->father));
}

bool in_list(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return n != nullptr && !IsListType(n) && is_aux(n->father);
}

AST_INDEX list_create(AST_INDEX node) {
  const AST_INDEX head = ast_alloc(LIST_OF_NODES);
  if (node != ast_null_node) list_insert_last(head, node);
  return head;
}

// Joins by taking over the cells of `l2` instead of allocating new ones. Both arguments must be
// heads or null; `l2` is consumed, and the cost grows with its length.
AST_INDEX list_append(AST_INDEX l1, AST_INDEX l2) {
  if (l1 == ast_null_node) return l2;
  if (l2 == ast_null_node) return l1;
  AstNode* h1 = ast_node(l1);
  AstNode* h2 = ast_node(l2);
  const AST_INDEX first2 = h2->sons[0];
  if (first2 != ast_null_node) {
    for (AST_INDEX cell = first2; cell != ast_null_node; cell = Next(cell)) {
      // Each moved cell must name the new head, since list_head() and list_element() rely on it.
      ast_node(cell)->father = l1;
    }
    const AST_INDEX last1 = h1->sons[1];
    if (last1 != ast_null_node) {
      ast_node(last1)->sons[0] = first2;
    } else {
      h1->sons[0] = first2;
    }
    // When `l1` was empty, `last1` is null, which correctly marks this cell as the first.
    ast_node(first2)->sons[1] = last1;
    h1->sons[1] = h2->sons[1];
  }
  ast_free(l2);
  return l1;
}

AST_INDEX list_insert_first(AST_INDEX list, AST_INDEX x) {
  if (!is_list(list)) return list;
  InsertBetween(list, ast_null_node, ast_node(list)->sons[0], x);
  return list;
}

AST_INDEX list_insert_last(AST_INDEX list, AST_INDEX x) {
  if (!is_list(list)) return list;
  InsertBetween(list, ast_node(list)->sons[1], ast_null_node, x);
  return list;
}

// Unlike the two functions above, which return the list, this returns the first inserted element,
// or null when `elem` is in no list.
AST_INDEX list_insert_before(AST_INDEX elem, AST_INDEX x) {
  if (!in_list(elem)) return ast_null_node;
  const AST_INDEX cell = ast_node(elem)->father;
  return InsertBetween(ast_node(cell)->father, Prev(cell), cell, x);
}

AST_INDEX list_insert_after(AST_INDEX elem, AST_INDEX x) {
  if (!in_list(elem)) return ast_null_node;
  const AST_INDEX cell = ast_node(elem)->father;
  return InsertBetween(ast_node(cell)->father, cell, Next(cell), x);
}

// Frees the cell but not the element, which passes back to the caller. An element outside any list
// is returned unchanged.
AST_INDEX list_remove_node(AST_INDEX elem) {
  if (!in_list(elem)) return elem;
  UnlinkCell(ast_node(elem)->father);
  return elem;
}

// For an empty list the null from list_first() passes straight through as the result.
AST_INDEX list_remove_first(AST_INDEX list) { return list_remove_node(list_first(list)); }
AST_INDEX list_remove_last(AST_INDEX list) { return list_remove_node(list_last(list)); }
AST_INDEX list_remove(AST_INDEX list, int i) { return list_remove_node(list_retrieve(list, i)); }

AST_INDEX list_first(AST_INDEX list) {
  if (!is_list(list)) return ast_null_node;
  const AST_INDEX cell = ast_node(list)->sons[0];
  return cell != ast_null_node ? ast_node(cell)->sons[2] : ast_null_node;
}

AST_INDEX list_last(AST_INDEX list) {
  if (!is_list(list)) return ast_null_node;
  const AST_INDEX cell = ast_node(list)->sons[1];
  return cell != ast_null_node ? ast_node(cell)->sons[2] : ast_null_node;
}

AST_INDEX list_next(AST_INDEX elem) {
  if (!in_list(elem)) return ast_null_node;
  const AST_INDEX cell = Next(ast_node(elem)->father);
  return cell != ast_null_node ? ast_node(cell)->sons[2] : ast_null_node;
}

AST_INDEX list_prev(AST_INDEX elem) {
  if (!in_list(elem)) return ast_null_node;
  const AST_INDEX cell = Prev(ast_node(elem)->father);
  return cell != ast_null_node ? ast_node(cell)->sons[2] : ast_null_node;
}

// Positions start at 1, so list_element() is the inverse; an index past the end runs off the last
// cell and gives null.
AST_INDEX list_retrieve(AST_INDEX list, int i) {
  if (i <= 0 || !is_list(list)) return ast_null_node;
  AST_INDEX cell = ast_node(list)->sons[0];
  for (int k = 1; k < i && cell != ast_null_node; ++k) cell = Next(cell);
  return cell != ast_null_node ? ast_node(cell)->sons[2] : ast_null_node;
}

// Counts cells backwards from the element's own: with two predecessors the result is 3. 0 means no
// position.
int list_element(AST_INDEX elem) {
  if (!in_list(elem)) return 0;
  const AST_INDEX own_cell = ast_node(elem)->father;
  const AST_INDEX head = ast_node(own_cell)->father;
  int position = 0;
  for (AST_INDEX cell = own_cell; cell != ast_null_node; cell = Prev(cell)) {
    const AstNode* c = ast_node(cell);
    if (!IsListType(c) || c->father != head) {
      std::fprintf(stderr, "Error in list_element() - list not built correctly\n");
      return 0;
    }
    ++position;
  }
  return position;
}

int list_length(AST_INDEX list) {
  if (!is_list(list)) return 0;
  int length = 0;
  for (AST_INDEX cell = ast_node(list)->sons[0]; cell != ast_null_node; cell = Next(cell)) {
    ++length;
  }
  return length;
}

bool list_empty(AST_INDEX list) {
  return !is_list(list) || ast_node(list)->sons[0] == ast_null_node;
}

AST_INDEX list_head(AST_INDEX x) {
  if (is_list(x)) return x;
  if (in_list(x)) return ast_node(ast_node(x)->father)->father;
  return ast_null_node;
}

AST_INDEX list_get_aux(AST_INDEX elem) {
  return in_list(elem) ? ast_node(elem)->father : ast_null_node;
}

bool is_first_in_list(AST_INDEX elem) {
  return in_list(elem) && Prev(ast_node(elem)->father) == ast_null_node;
}

bool is_last_in_list(AST_INDEX elem) {
  return in_list(elem) && Next(ast_node(elem)->father) == ast_null_node;
}

bool is_only_in_list(AST_INDEX elem) { return is_first_in_list(elem) && is_last_in_list(elem); }

bool is_leaf_node(AST_INDEX node) {
  // The null node reads as NULL_NODE, a type without sons, so it is a leaf.
  const int type = ast_get_node_type(node);
  // Both excluded types have no sons in the node table, so the son count alone would call them
  // leaves.
  return type != LIST_OF_NODES && type != FREED_NODE && ast_son_count(type) == 0;
}

}  // namespace korvex
