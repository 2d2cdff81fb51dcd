// Tree iterators: orders, statement-only walks, skipping and replacing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast_test_support.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Leaves are labelled by their symbol text and an assignment by the text of its second son, so
// Assign("a", Id("x")) shows up as "a". That son must itself carry a symbol, which is why these
// tests assign only to plain identifiers.
std::string Label(AST_INDEX node) {
  const int type = ast_get_node_type(node);
  if (type == IDENTIFIER || type == CONSTANT) return string_table_get_text(ast_get_symbol(node));
  if (type == ASSIGNMENT) return string_table_get_text(ast_get_symbol(ast_get_son_n(node, 2)));
  if (type == LIST_OF_NODES) return "L";
  return ast_node_type_name(type);
}

// The iterator is taken by value and followed until it yields the null node, so a walk with
// nothing to visit gives an empty vector.
std::vector<std::string> Walk(AstIterator it) {
  std::vector<std::string> out;
  for (; it.Current() != ast_null_node; ++it) out.push_back(Label(it.Current()));
  return out;
}

class AstIteratorTest : public AstTest {
 protected:
  void SetUp() override {
    AstTest::SetUp();
    // f(a, b) - c
    root_ = Binary(BINARY_MINUS, gen_node(SUBSCRIPT, Id("f"), List({Id("a"), Id("b")})), Id("c"));
  }
  // Seven nodes are visible from here: the minus, the subscript, f, the list head, a, b and c. The
  // cells that link the list elements do not show up in walks.
  AST_INDEX root_ = ast_null_node;
};

TEST_F(AstIteratorTest, FullWalkOrders) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Walk(AstIterator(root_, PreOrder)),
            (V{"BINARY_MINUS", "SUBSCRIPT", "f", "L", "a", "b", "c"}));
  // Unordered is pinned to the same sequence as pre-order, so callers see a stable order either
  // way.
  EXPECT_EQ(Walk(AstIterator(root_, Unordered)), Walk(AstIterator(root_, PreOrder)));
  EXPECT_EQ(Walk(AstIterator(root_, PostOrder)),
            (V{"f", "a", "b", "L", "SUBSCRIPT", "c", "BINARY_MINUS"}));
  // This is the pre-order sequence read backwards, so sons come before their parent and the
  // rightmost son comes first.
  EXPECT_EQ(Walk(AstIterator(root_, ReversePreOrder)),
            (V{"c", "b", "a", "L", "f", "SUBSCRIPT", "BINARY_MINUS"}));
  // Likewise the post-order sequence read backwards: the parent first, then its sons from right to
  // left.
  EXPECT_EQ(Walk(AstIterator(root_, ReversePostOrder)),
            (V{"BINARY_MINUS", "c", "SUBSCRIPT", "L", "b", "a", "f"}));
  // A backward pre-order still visits the parent first but takes sons from the right, which gives
  // the same sequence as ReversePostOrder.
  EXPECT_EQ(Walk(AstIterator(root_, PreOrder, AST_ITER_FULL_WALK, AST_ITER_BACKWARD)),
            (V{"BINARY_MINUS", "c", "SUBSCRIPT", "L", "b", "a", "f"}));
  EXPECT_TRUE(Walk(AstIterator(ast_null_node)).empty());
}

TEST_F(AstIteratorTest, AdvanceCanSkipChildrenAndResetRestarts) {
  AstIterator it(root_, PreOrder);
  it.Advance(AST_ITER_CONTINUE);
  EXPECT_EQ(Label(it.Current()), "SUBSCRIPT");
  // Skipping the children of SUBSCRIPT passes over f, the list, a and b in one step and lands on
  // c.
  it.Advance(AST_ITER_SKIP_CHILDREN);
  EXPECT_EQ(Label(it.Current()), "c");
  // c is a leaf and the last node, so the walk ends here and the iterator holds the null node.
  it.Advance(AST_ITER_SKIP_CHILDREN);
  EXPECT_EQ(it.Current(), ast_null_node);
  // Reset works even after the walk has run out.
  it.Reset();
  EXPECT_EQ(it.Current(), root_);
  AstIterator post(root_, PostOrder);
  // Advance is refused on a post-order iterator, where the children have already been visited. It
  // ends the process with code 1, so the check runs in a death test.
  EXPECT_EXIT(post.Advance(AST_ITER_CONTINUE), ::testing::ExitedWithCode(1), "Assertion failed");
}

TEST_F(AstIteratorTest, ReplaceCurrentGoesOnFromTheReplacement) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX list = List({a, b});
  AstIterator it(list, PreOrder);
  ++it;
  EXPECT_EQ(it.Current(), a);
  const AST_INDEX n = Binary(BINARY_PLUS, Id("p"), Id("q"));
  // The tree is changed first and the iterator told afterwards. Without ReplaceCurrent it would
  // still stand on a, which is no longer in the list.
  tree_replace(a, n);
  it.ReplaceCurrent(n);
  std::vector<std::string> rest;
  // The loop steps before it records, so the replacement itself is not in rest. The walk then
  // enters its sons p and q before going on to b.
  for (++it; it.Current() != ast_null_node; ++it) rest.push_back(Label(it.Current()));
  EXPECT_EQ(rest, (std::vector<std::string>{"p", "q", "b"}));
}

TEST_F(AstIteratorTest, StatementsOnly) {
  const AST_INDEX loop = DoLoop(List({Assign("b", Const("1"))}));
  const AST_INDEX body = List({Assign("a", Id("x")), loop, Assign("c", Const("2"))});
  using V = std::vector<std::string>;
  // The names stand for whole assignments, through Label. The right-hand sides x, 1 and 2 and the
  // list heads are all left out.
  EXPECT_EQ(Walk(AstIterator(body, PreOrder, AST_ITER_STMTS_ONLY)), (V{"a", "DO", "b", "c"}));
  EXPECT_EQ(Walk(AstIterator(body, PostOrder, AST_ITER_STMTS_ONLY)), (V{"a", "b", "DO", "c"}));
  // A root that is a statement is visited itself, not just the statements below it.
  EXPECT_EQ(Walk(AstIterator(loop, PreOrder, AST_ITER_STMTS_ONLY)), (V{"DO", "b"}));
  // A root expression, or a list holding only expressions, has no statement to offer, so the walk
  // is empty from the start.
  EXPECT_TRUE(Walk(AstIterator(Id("x"), PreOrder, AST_ITER_STMTS_ONLY)).empty());
  EXPECT_TRUE(Walk(AstIterator(List({Id("x")}), PreOrder, AST_ITER_STMTS_ONLY)).empty());
}

TEST_F(AstIteratorTest, SingleLevelIterators) {
  // The second son is null on purpose: the iterator must step over the gap, not take it for the
  // end of the sons.
  const AST_INDEX node = gen_node(INDUCTIVE, Id("i"), ast_null_node, Id("n"), Id("s"));
  std::vector<std::string> sons;
  for (AstSonsIterator it(node, AST_ITER_BACKWARD); it.Current() != ast_null_node; ++it) {
    sons.push_back(Label(it.Current()));
  }
  EXPECT_EQ(sons, (std::vector<std::string>{"s", "n", "i"}));

  const AST_INDEX a = Id("a");
  // The head returned here is dropped because list_head(a) finds it again from the element.
  List({a});
  const AST_INDEX owner = gen_node(SUBSCRIPT, Id("v"), list_head(a));
  std::vector<AST_INDEX> up;
  // The climb starts with the node itself, then gives the list head and the owner. The cell
  // between a and its head is not reported.
  for (AstAncestorsIterator it(a); it.Current() != ast_null_node; ++it) up.push_back(it.Current());
  EXPECT_EQ(up, (std::vector<AST_INDEX>{a, list_head(a), owner}));

  AstSimpleNodeIterator once(a);
  EXPECT_EQ(once.Current(), a);
  ++once;
  EXPECT_EQ(once.Current(), ast_null_node);
}

TEST_F(AstTest, IteratorHandlesDeepTrees) {
  AST_INDEX deep = Id("x");
  // Each round wraps the tree in one more node, so 10000 rounds over one leaf give a chain of
  // 10001 nodes. A walk that used much call stack for each level would be at risk here.
  for (int i = 0; i < 10000; ++i) deep = gen_node(UNARY_MINUS, deep);
  int pre = 0;
  for (AstIterator it(deep, PreOrder); it.Current() != ast_null_node; ++it) ++pre;
  int post = 0;
  for (AstIterator it(deep, PostOrder); it.Current() != ast_null_node; ++it) ++post;
  EXPECT_EQ(pre, 10001);
  EXPECT_EQ(post, 10001);
}

}  // namespace
}  // namespace korvex
