// Subtree operations, constructors, statement-part helpers and classes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ast_test_support.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Gathers the nodes of a subtree by running the iterator until it reports ast_null_node. Sets let
// the copy test check both that two trees have no node in common and that they have the same
// number of nodes.
std::set<AST_INDEX> NodesOf(AST_INDEX root) {
  std::set<AST_INDEX> nodes;
  for (AstIterator it(root); it.Current() != ast_null_node; ++it) nodes.insert(it.Current());
  return nodes;
}

// Builds CALL f(x + 1, z) with extra attributes on the sum, copies it, and then separates what a
// copy takes over from what it leaves behind. The attributes are set before the copy, since the
// copy is compared with the values the original had at that moment.
TEST_F(AstTest, DeepCopySharesNoNodeButSharesStrings) {
  const AST_INDEX x = Id("x");
  const AST_INDEX sum = Binary(BINARY_PLUS, x, Const("1"));
  ast_put_real_type(sum, 2);
  ast_put_converted_type(sum, 3);
  ast_put_scratch(sum, 11);
  ast_put_parens(sum, true);
  const AST_INDEX args = List({sum, Id("z")});
  const AST_INDEX call = gen_node(CALL, ast_null_node, gen_node(INVOCATION, Id("f"), args));
  const AST_INDEX copy = tree_copy(call);

  EXPECT_TRUE(ast_equiv(call, copy));
  const std::set<AST_INDEX> original = NodesOf(call);
  for (AST_INDEX n : NodesOf(copy)) EXPECT_EQ(original.count(n), 0u);
  EXPECT_EQ(NodesOf(copy).size(), original.size());
  // The copy is a free-standing tree: it hangs under no father until the caller places it.
  EXPECT_EQ(ast_get_father(copy), ast_null_node);

  // The path down is son 2 of CALL, the INVOCATION, then its son 2, the argument list, whose first
  // element is the sum.
  const AST_INDEX copied_sum = list_first(ast_get_son_n(ast_get_son_n(copy, 2), 2));
  const AST_INDEX copied_x = ast_get_son_n(copied_sum, 1);
  EXPECT_EQ(ast_get_symbol(copied_x), ast_get_symbol(x));
  // The count is 2 because x and its copy both refer to one string table entry. Changing that
  // entry's text would therefore show in both trees.
  EXPECT_EQ(str_get_count(ast_get_symbol(x)), 2);
  // The scratch value is carried over by the plain copy, unlike the types, the parentheses flag
  // and the meta type checked next.
  EXPECT_EQ(ast_get_scratch(copied_sum), 11u);
  EXPECT_EQ(ast_get_real_type(copied_sum), 0);  // types only with tree_copy_with_type
  EXPECT_FALSE(ast_get_parens(copied_sum));
  EXPECT_EQ(ast_get_meta_type(copied_sum), 0);

  const AST_INDEX typed = tree_copy_with_type(sum);
  EXPECT_EQ(ast_get_real_type(typed), 2);
  EXPECT_EQ(ast_get_converted_type(typed), 3);
}

TEST_F(AstTest, CopyingAFreedNodeIsReported) {
  const AST_INDEX x = Id("x");
  ast_free(x);
  ::testing::internal::CaptureStderr();
  // Copying a freed node does not stop the program: it writes a message and gives back a node of
  // type FREED_NODE. A caller has to look at the type to notice the failure.
  const AST_INDEX copy = ast_copy(x);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot copy a non-allocated node\n");
  EXPECT_EQ(ast_get_node_type(copy), FREED_NODE);
}

TEST_F(AstTest, TreeFreeReleasesEveryNodeAndDetachesFromTheFather) {
  const AST_INDEX x = Id("x");
  const AST_INDEX args = List({x, Id("y")});
  const AST_INDEX invocation = gen_node(INVOCATION, Id("f"), args);
  const AST_INDEX call = gen_node(CALL, ast_null_node, invocation);
  // total_frees is a running count that building the tree may already have moved, so the test
  // compares the difference.
  const std::uint32_t frees = table_->stats.total_frees;
  tree_free(invocation);
  // The five nodes are the INVOCATION, f, the argument list, x and y; the two cells belong to the
  // list elements x and y.
  EXPECT_EQ(table_->stats.total_frees - frees, 7u);  // 5 nodes and 2 cells
  EXPECT_FALSE(ast_is_live(x));
  // The son slot that held the subtree is cleared, so the father keeps no reference to a freed
  // node.
  EXPECT_EQ(ast_get_son_n(call, 2), ast_null_node);
  // Freeing the null node is allowed, so callers may pass an empty son without a test.
  tree_free(ast_null_node);
}

TEST_F(AstTest, TreeFreeRefusesAnElementOfAList) {
  const AST_INDEX x = Id("x");
  List({x});
  // Unlike a son in a fixed slot, a list element is not detached by tree_free: it has to be taken
  // out with list_remove_node first. The expected text is a pattern that ends with the start of
  // the printed node. The call runs in a child process, so the test itself goes on.
  EXPECT_DEATH(tree_free(x), "error occured in tree_free...node is in list...\nIDENTIFIER");
}

TEST_F(AstTest, TreeReplaceInAListAndInASonSlot) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX list = List({a, b});
  const AST_INDEX n = Id("n");
  // In a list the new node takes the position of the old one, so b still follows it. The replaced
  // node is detached but stays alive, which leaves it to the caller to free or reuse.
  tree_replace(a, n);
  EXPECT_EQ(list_first(list), n);
  EXPECT_EQ(list_next(n), b);
  EXPECT_EQ(ast_get_father(a), ast_null_node);
  EXPECT_TRUE(ast_is_live(a));

  const AST_INDEX x = Id("x");
  const AST_INDEX minus = gen_node(UNARY_MINUS, x);
  const AST_INDEX y = Id("y");
  // The same call works on a fixed son slot; the caller need not know which kind of place the node
  // is in.
  tree_replace(x, y);
  EXPECT_EQ(ast_get_son_n(minus, 1), y);
  EXPECT_EQ(ast_get_father(x), ast_null_node);
}

// Node type, sons and the texts of identifiers and constants have to agree. The trees compared are
// built separately, so equality cannot come from shared nodes.
TEST_F(AstTest, EquivalenceComparesShapesAndTexts) {
  const AST_INDEX a = Binary(BINARY_TIMES, Id("x"), Const("2"));
  EXPECT_TRUE(ast_equiv(a, Binary(BINARY_TIMES, Id("x"), Const("2"))));
  EXPECT_FALSE(ast_equiv(a, Binary(BINARY_TIMES, Id("y"), Const("2"))));
  EXPECT_FALSE(ast_equiv(a, Binary(BINARY_DIVIDE, Id("x"), Const("2"))));
  // Two null nodes are equivalent, while a null and a real node are not, so optional sons can be
  // compared without a special case.
  EXPECT_TRUE(ast_equiv(ast_null_node, ast_null_node));
  EXPECT_FALSE(ast_equiv(a, ast_null_node));
  // Lists compare over the elements of the first one.
  EXPECT_TRUE(ast_equiv(List({Id("p")}), List({Id("p"), Id("q")})));
  // With the longer list first, q has no partner and the comparison fails. The result thus depends
  // on the order of the arguments when the lengths differ.
  EXPECT_FALSE(ast_equiv(List({Id("p"), Id("q")}), List({Id("p")})));
  // Other leaves compare by node type alone.
  EXPECT_TRUE(ast_equiv(gen_leaf(TEXT, "one", 2), gen_leaf(TEXT, "two", 2)));
}

TEST_F(AstTest, EquivalenceAndCopyHandleDeepExpressions) {
  AST_INDEX deep = Id("x");
  // Each round puts the tree so far under a new BINARY_PLUS as its left operand, which gives a
  // tree 10000 operators deep with 20001 nodes. Copying, comparing, zeroing the scratch fields and
  // freeing all have to get through that depth.
  for (int i = 0; i < 10000; ++i) deep = Binary(BINARY_PLUS, deep, Const("1"));
  const AST_INDEX copy = tree_copy(deep);
  EXPECT_TRUE(ast_equiv(deep, copy));
  ast_zero_scratch(copy);
  tree_free(copy);
  EXPECT_FALSE(ast_is_live(copy));
}

// gen_node does more than link the sons: it writes a meta type and a status into them according to
// the slot they fill. The same identifier node can therefore be marked as a variable in one place
// and as a formal in another.
TEST_F(AstTest, GenNodeMarksSonsByTheirDescriptors) {
  const AST_INDEX label = gen_leaf(LABEL_DEF, "10", 14);
  const AST_INDEX target = Id("x");
  const AST_INDEX value = Const("1");
  const AST_INDEX stmt = gen_node(ASSIGNMENT, label, target, value);
  EXPECT_EQ(ast_get_meta_type(target), META_VAR);
  EXPECT_EQ(ast_get_status(target), kStatusRequired);
  EXPECT_EQ(ast_get_meta_type(value), META_EXPR);
  EXPECT_EQ(ast_get_meta_type(label), 0);  // optional without placeholder: untouched
  EXPECT_EQ(ast_get_father(value), stmt);

  const AST_INDEX formal = Id("a");
  const AST_INDEX sub =
      gen_node(SUBROUTINE, ast_null_node, ast_null_node, Id("s"), List({formal}), List({}));
  // For a son that is a list, the mark goes through to the element: a carries META_FORMAL, and its
  // status is optional because a formal list may be empty.
  EXPECT_EQ(ast_get_meta_type(formal), META_FORMAL);
  EXPECT_EQ(ast_get_status(formal), kStatusOptional);
  EXPECT_EQ(get_name_in_entry(sub), ast_get_son_n(sub, 3));

  const AST_INDEX hole = ph_from_mtype(META_NAME);
  ast_put_status(hole, kStatusOptional);
  gen_node(UNARY_MINUS, hole);
  EXPECT_EQ(ast_get_meta_type(hole), META_NAME);  // placeholders keep their own
  EXPECT_EQ(ast_get_status(hole), kStatusOptional);
}

// A node made without sons gets a required placeholder where a son must be given and null where it
// may be missing, as with the label of the assignment. A list son gets a list that holds an
// optional placeholder.
TEST_F(AstTest, GenNewNodeFillsPlaceholders) {
  const AST_INDEX stmt = gen_new_node(ASSIGNMENT);
  EXPECT_EQ(ast_get_son_n(stmt, 1), ast_null_node);
  for (int son : {2, 3}) {
    const AST_INDEX ph = ast_get_son_n(stmt, son);
    EXPECT_EQ(ast_get_node_type(ph), PLACE_HOLDER);
    EXPECT_EQ(ast_get_status(ph), kStatusRequired);
  }
  EXPECT_EQ(ast_get_meta_type(ast_get_son_n(stmt, 2)), META_VAR);
  EXPECT_EQ(ast_get_meta_type(ast_get_son_n(stmt, 3)), META_EXPR);

  const AST_INDEX program = gen_new_node(PROGRAM);
  const AST_INDEX body = ast_get_son_n(program, 4);
  // The statement list of a new PROGRAM is not empty: its first element is a placeholder for a
  // statement, so code that walks a fresh tree has to expect PLACE_HOLDER nodes.
  ASSERT_TRUE(is_list(body));
  EXPECT_EQ(ast_get_meta_type(list_first(body)), META_STMT);
  EXPECT_EQ(ast_get_status(list_first(body)), kStatusOptional);
  EXPECT_EQ(get_proper_meta_type(list_first(body)), META_STMT);
  EXPECT_EQ(get_proper_status(list_first(body)), kStatusOptional);
  EXPECT_EQ(get_proper_status(ast_get_son_n(stmt, 2)), kStatusRequired);
  // One bit of the meta type does not survive: 0x3FF comes back as 0x2FF, which is the same value
  // with 0x100 cleared.
  EXPECT_EQ(ast_get_meta_type(ph_from_mtype(0x3FF)), 0x2FF);
}

// The tree is GLOBAL, SUBROUTINE s, DO loop, assignment, each inside the statement list of the one
// before. The helpers hide the list nodes and son numbers in between.
TEST_F(AstTest, StatementPartHelpers) {
  const AST_INDEX inner = Assign("x", Const("1"));
  const AST_INDEX loop = DoLoop(List({inner}));
  const AST_INDEX body = List({loop});
  const AST_INDEX sub =
      gen_node(SUBROUTINE, ast_null_node, ast_null_node, Id("s"), List({Id("a")}), body);
  const AST_INDEX global = gen_node(GLOBAL, List({sub}));
  EXPECT_EQ(gen_get_stmt_list(loop), ast_get_son_n(loop, 5));
  // A statement without a body gives null here, not an error.
  EXPECT_EQ(gen_get_stmt_list(inner), ast_null_node);
  EXPECT_EQ(ast_get_node_type(gen_get_loop_control(loop)), INDUCTIVE);
  EXPECT_EQ(get_formals_in_entry(sub), ast_get_son_n(sub, 4));
  EXPECT_EQ(get_stmts_in_scope(sub), body);
  EXPECT_EQ(get_stmts_in_scope(global), ast_get_son_n(global, 1));
  EXPECT_TRUE(is_scope(sub));
  EXPECT_FALSE(is_scope(loop));
  // The search starts at the constant and climbs through the assignment and the loop, which is no
  // scope, up to the subroutine.
  EXPECT_EQ(find_scope(ast_get_son_n(inner, 3)), sub);
  // The father of inner is the list node, yet out gives the loop: lists are passed over on the way
  // up.
  EXPECT_EQ(out(inner), loop);
  EXPECT_EQ(out(ast_get_son_n(inner, 3)), inner);
  EXPECT_EQ(out(global), ast_null_node);
  // This goes the other way, from a statement with a body down to a statement in it, and gives
  // null when there is no body.
  EXPECT_EQ(in_to_end(loop), inner);
  EXPECT_EQ(in_to_end(inner), ast_null_node);

  const AST_INDEX entry = gen_node(ENTRY, ast_null_node, Id("e"), List({}));
  const AST_INDEX formals = List({Id("b")});
  // The formals are son 3 of an ENTRY but son 4 of a SUBROUTINE; the get and put helpers pick the
  // slot from the node type.
  put_formals_in_entry(entry, formals);
  EXPECT_EQ(get_formals_in_entry(entry), formals);
  EXPECT_EQ(get_formals_in_entry(gen_new_node(PROGRAM)), ast_null_node);
}

// A failed assertion ends the program with exit code 1, not with a signal, which is why these are
// exit tests. The call runs in a child process, so stmt and the table stay usable for the next
// one.
TEST_F(AstTest, HelpersOnTheWrongNodeTypeStopTheProgram) {
  const AST_INDEX stmt = Assign("x", Const("1"));
  EXPECT_EXIT(put_formals_in_entry(stmt, List({})), ::testing::ExitedWithCode(1),
              "put_formals_in_entry: not invoked with FUNCTION, SUBROUTINE or ENTRY.\n"
              "Assertion failed");
  EXPECT_EXIT(gen_get_loop_control(stmt), ::testing::ExitedWithCode(1), "Assertion failed");
  EXPECT_EXIT(get_stmts_in_scope(stmt), ::testing::ExitedWithCode(1), "Assertion failed");
}

TEST_F(AstTest, StatementClasses) {
  // A DO whose control is a CONDITIONAL is a while loop. It counts as a loop and as an executable
  // statement of the wider set, but not of Fortran 77, which has no such statement.
  const AST_INDEX while_loop = gen_node(DO, ast_null_node, ast_null_node, ast_null_node,
                                        gen_node(CONDITIONAL, Id("c")), List({}));
  const AST_INDEX counted = DoLoop(List({}));
  struct Case {
    // The order of the fields is the order of the flags in the rows below, which are given without
    // names.
    AST_INDEX node;
    bool f77_spec, f77_exec, smp_spec, smp_exec, io, loop;
  };
  // The classes overlap, so the rows are not a partition: DATA is both a specification and an
  // executable statement, and WRITE is executable as well as input/output. TASK_COMMON and LOCK
  // belong to the smp classes alone, and the null node belongs to no class.
  const Case cases[] = {
      {gen_new_node(COMMON), true, false, true, false, false, false},
      {gen_new_node(TASK_COMMON), false, false, true, false, false, false},
      {gen_new_node(ASSIGNMENT), false, true, false, true, false, false},
      {gen_new_node(WRITE), false, true, false, true, true, false},
      {gen_new_node(DATA), true, true, true, true, false, false},
      {gen_new_node(STMT_FUNCTION), true, false, true, false, false, false},
      {counted, false, true, false, true, false, true},
      {while_loop, false, false, false, true, false, true},
      {gen_new_node(LOCK), false, false, false, true, false, false},
      {ast_null_node, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Names the node type in a failure message, since the checks themselves are the same for all
    // rows.
    SCOPED_TRACE(ast_node_type_name(ast_get_node_type(c.node)));
    EXPECT_EQ(is_f77_specification_stmt(c.node), c.f77_spec);
    EXPECT_EQ(is_f77_executable_stmt(c.node), c.f77_exec);
    EXPECT_EQ(is_smp_specification_stmt(c.node), c.smp_spec);
    EXPECT_EQ(is_smp_executable_stmt(c.node), c.smp_exec);
    EXPECT_EQ(is_f77_io_statement(c.node), c.io);
    EXPECT_EQ(is_loop(c.node), c.loop);
  }
  EXPECT_TRUE(is_f77_subprogram_stmt(gen_new_node(BLOCK_DATA)));
  EXPECT_FALSE(is_f77_subprogram_stmt(gen_new_node(GLOBAL)));
  EXPECT_TRUE(is_f77_operator(gen_new_node(SUBSCRIPT)));
  EXPECT_TRUE(is_f77_operator(gen_new_node(UNARY_NOT)));
  EXPECT_FALSE(is_f77_operator(gen_new_node(CONDITIONAL)));
}

}  // namespace
}  // namespace korvex
