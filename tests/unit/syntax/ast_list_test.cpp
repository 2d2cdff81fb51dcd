// Lists: heads and cells, insertion and removal, positions and fathers.
#include <gtest/gtest.h>

#include <vector>

#include "ast_test_support.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Follows the forward links. list_first and list_next deal in elements, so the cells that hold
// them never appear in the result.
std::vector<AST_INDEX> Elements(AST_INDEX list) {
  std::vector<AST_INDEX> out;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) out.push_back(e);
  return out;
}

// Follows the backward links but inserts at the front, so the result is in forward order and can
// be compared with the same vector as Elements. Checking both catches an edit that repairs the
// links in one direction only.
std::vector<AST_INDEX> ElementsBackwards(AST_INDEX list) {
  std::vector<AST_INDEX> out;
  for (AST_INDEX e = list_last(list); e != ast_null_node; e = list_prev(e))
    out.insert(out.begin(), e);
  return out;
}

TEST_F(AstTest, EmptyList) {
  // Creating a list from the null node gives a real head with no elements, which is different from
  // having no list.
  const AST_INDEX list = list_create(ast_null_node);
  EXPECT_TRUE(list_empty(list));
  EXPECT_EQ(list_length(list), 0);
  EXPECT_EQ(list_first(list), ast_null_node);
  EXPECT_TRUE(is_list(list));
  EXPECT_EQ(list_retrieve(list, 1), ast_null_node);
}

TEST_F(AstTest, ListStructureAndPredicates) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX c = Id("c");
  const AST_INDEX list = List({a, b, c});
  const AST_INDEX owner = gen_node(SUBSCRIPT, Id("v"), list);
  EXPECT_EQ(Elements(list), (std::vector<AST_INDEX>{a, b, c}));
  EXPECT_EQ(ElementsBackwards(list), (std::vector<AST_INDEX>{a, b, c}));
  EXPECT_EQ(list_length(list), 3);
  // Positions count from 1. In a list of three, both 0 and 4 are out of range and give the null
  // node without a message.
  EXPECT_EQ(list_element(c), 3);
  EXPECT_EQ(list_retrieve(list, 2), b);
  EXPECT_EQ(list_retrieve(list, 0), ast_null_node);
  EXPECT_EQ(list_retrieve(list, 4), ast_null_node);
  EXPECT_EQ(ast_get_father(b), list);  // the cell is skipped
  // tree_out leaves the list altogether and returns its owner, while ast_get_father stops at the
  // head.
  EXPECT_EQ(tree_out(b), owner);
  EXPECT_EQ(list_head(b), list);
  // A head is its own list_head, while a node outside any list gets the null node.
  EXPECT_EQ(list_head(list), list);
  EXPECT_EQ(list_head(owner), ast_null_node);
  // A cell counts as a list node but not as a list; only the head satisfies is_list.
  const AST_INDEX cell = list_get_aux(b);
  EXPECT_TRUE(is_aux(cell));
  EXPECT_FALSE(is_list(cell));
  EXPECT_TRUE(is_list_node(cell));
  EXPECT_TRUE(in_list(b));
  EXPECT_FALSE(in_list(owner));
  EXPECT_TRUE(is_first_in_list(a));
  EXPECT_TRUE(is_last_in_list(c));
  EXPECT_FALSE(is_only_in_list(a));
  EXPECT_TRUE(is_leaf_node(a));
  EXPECT_FALSE(is_leaf_node(list));
  EXPECT_FALSE(is_leaf_node(owner));
  // The null node counts as a leaf, so a leaf test alone does not prove that a node exists.
  EXPECT_TRUE(is_leaf_node(ast_null_node));
  // Position 0 means "not in a list", which cannot clash with a real position.
  EXPECT_EQ(list_element(owner), 0);
}

TEST_F(AstTest, InsertingAndRemoving) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX c = Id("c");
  const AST_INDEX d = Id("d");
  const AST_INDEX list = list_create(b);
  // Inserting at an end returns the list, while inserting next to an element returns the inserted
  // node.
  EXPECT_EQ(list_insert_first(list, a), list);
  EXPECT_EQ(list_insert_last(list, d), list);
  EXPECT_EQ(list_insert_after(b, c), c);
  EXPECT_EQ(Elements(list), (std::vector<AST_INDEX>{a, b, c, d}));
  // The list shrinks from a, b, c, d to b, c, d, then to b, c. Position 2 is therefore c, and b is
  // the last one left.
  EXPECT_EQ(list_remove_first(list), a);
  // A removed element has no father, so it can be linked in elsewhere.
  EXPECT_EQ(ast_get_father(a), ast_null_node);
  EXPECT_EQ(list_remove_last(list), d);
  EXPECT_EQ(list_remove(list, 2), c);
  EXPECT_EQ(list_remove_node(b), b);
  EXPECT_TRUE(list_empty(list));
  EXPECT_EQ(list_remove_node(b), b);  // not in a list: unchanged
  // Removing from an empty list gives the null node, so callers can drain a list until they get
  // it.
  EXPECT_EQ(list_remove_first(list), ast_null_node);
  EXPECT_EQ(ElementsBackwards(list), std::vector<AST_INDEX>{});
}

TEST_F(AstTest, InsertingAListMovesItsElementsInOrder) {
  const AST_INDEX a = Id("a");
  const AST_INDEX d = Id("d");
  const AST_INDEX b = Id("b");
  const AST_INDEX c = Id("c");
  const AST_INDEX list = List({a, d});
  // Read before the second list is built, so that the rise checked below covers what the insertion
  // frees.
  const AST_INDEX frees_before = table_->stats.total_frees;
  // When a whole list is inserted, the result is its first element, not its head, which is freed.
  EXPECT_EQ(list_insert_before(d, List({b, c})), b);
  EXPECT_EQ(Elements(list), (std::vector<AST_INDEX>{a, b, c, d}));
  EXPECT_EQ(ElementsBackwards(list), (std::vector<AST_INDEX>{a, b, c, d}));
  EXPECT_EQ(ast_get_father(c), list);
  EXPECT_GT(table_->stats.total_frees, frees_before);  // the moved list's head is gone
  const AST_INDEX e = Id("e");
  list_insert_last(list, List({e}));
  // The last element must be e itself: the inserted list is dissolved and not nested as an
  // element.
  EXPECT_EQ(list_last(list), e);
}

TEST_F(AstTest, AppendSplicesAndFreesTheSecondHead) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX c = Id("c");
  const AST_INDEX l1 = List({a});
  const AST_INDEX l2 = List({b, c});
  // The second list's handle is dead after this call; its elements now answer to l1.
  EXPECT_EQ(list_append(l1, l2), l1);
  EXPECT_EQ(Elements(l1), (std::vector<AST_INDEX>{a, b, c}));
  EXPECT_EQ(ElementsBackwards(l1), (std::vector<AST_INDEX>{a, b, c}));
  EXPECT_EQ(list_head(c), l1);
  EXPECT_FALSE(ast_is_live(l2));

  const AST_INDEX empty = list_create(ast_null_node);
  EXPECT_EQ(list_append(l1, empty), l1);
  // The second head is freed even when it has no elements to give.
  EXPECT_FALSE(ast_is_live(empty));
  EXPECT_EQ(list_length(l1), 3);
  const AST_INDEX into_empty = list_create(ast_null_node);
  // Appending to an empty list must set both ends of the target. l1 is used up by this and must
  // not be used again.
  EXPECT_EQ(list_append(into_empty, l1), into_empty);
  EXPECT_EQ(Elements(into_empty), (std::vector<AST_INDEX>{a, b, c}));
  // A null list on either side leaves the other one as the result, unchanged.
  EXPECT_EQ(list_append(ast_null_node, into_empty), into_empty);
  EXPECT_EQ(list_append(into_empty, ast_null_node), into_empty);
}

TEST_F(AstTest, BrokenListIsReportedByListElement) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX list = List({a, b});
  const AST_INDEX other = list_create(ast_null_node);
  ast_put_head(list_get_aux(a), other);  // first cell now claims another head
  ::testing::internal::CaptureStderr();
  // The cells of a and b now name different heads, so counting the position of b gives up with 0
  // and a message.
  EXPECT_EQ(list_element(b), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error in list_element() - list not built correctly\n");
  // With the head put back the position is 2 again, so the failed call changed nothing in the
  // list.
  ast_put_head(list_get_aux(a), list);
  EXPECT_EQ(list_element(b), 2);
}

TEST_F(AstTest, LongListsKeepConstantTimeEnds) {
  const AST_INDEX list = list_create(ast_null_node);
  // If each append walked to the end, this loop would visit about five billion cells, the sum of 0
  // to 99999.
  for (int i = 0; i < 100000; ++i) list_insert_last(list, ast_alloc(CONTINUE));
  EXPECT_EQ(list_length(list), 100000);
  const AST_INDEX last = list_last(list);
  EXPECT_EQ(list_element(last), 100000);
  // Freeing the list frees its elements as well, so even the handle of the last one is dead.
  tree_free(list);
  EXPECT_FALSE(ast_is_live(last));
}

}  // namespace
}  // namespace korvex
