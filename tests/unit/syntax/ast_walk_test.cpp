// Statement, expression and identifier walkers, including inputs far deeper
// and longer than the call stack would allow with recursion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ast_test_support.h"
#include "syntax/ast_tree.h"
#include "syntax/ast_walk.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Passed through the walker's void* to both LogPre and LogPost, so that one object holds the order
// of the calls and the answers the test wants to give.
struct StmtLog {
  std::vector<std::pair<std::string, int>> pre;
  std::vector<std::string> post;
  std::vector<std::pair<AST_INDEX, int>> results;  // statement -> pre result to give
};

// Names an assignment by its target and other statements by their node type, which keeps the
// expected sequences short. The target has to be a leaf with a symbol, not a subscripted variable.
std::string Target(AST_INDEX stmt) {
  if (ast_get_node_type(stmt) != ASSIGNMENT) return ast_node_type_name(ast_get_node_type(stmt));
  return string_table_get_text(ast_get_symbol(ast_get_son_n(stmt, 2)));
}

int LogPre(AST_INDEX stmt, int level, void* data) {
  auto* log = static_cast<StmtLog*>(data);
  log->pre.emplace_back(Target(stmt), level);
  for (auto& [node, result] : log->results) {
    // A planned result is given once and then set to 1. Without that, the result 7, which makes
    // the walker visit the same statement again, would be given at each visit and the walk would
    // not end.
    if (node == stmt) return std::exchange(result, 1);
  }
  // 1 tells the walker to go on in the normal way, into the body and then to the next statement.
  return 1;
}

int LogPost(AST_INDEX stmt, int, void* data) {
  static_cast<StmtLog*>(data)->post.push_back(Target(stmt));
  return 1;
}

TEST_F(AstTest, StatementWalkVisitsBodiesWithLevels) {
  const AST_INDEX loop = DoLoop(List({Assign("b", Const("1")), Assign("c", Const("2"))}));
  const AST_INDEX body = List({Assign("a", Const("0")), loop, Assign("d", Const("3"))});
  StmtLog log;
  // Levels start at the value passed in, 0, and rise by one inside the loop body. The pre call of
  // DO comes before its body and the post call after it, so DO stands after b and c in the post
  // log.
  EXPECT_EQ(walk_statements_v(body, 0, LogPre, LogPost, &log), 1);
  const std::vector<std::pair<std::string, int>> expected_pre = {
      {"a", 0}, {"DO", 0}, {"b", 1}, {"c", 1}, {"d", 0}};
  EXPECT_EQ(log.pre, expected_pre);
  EXPECT_EQ(log.post, (std::vector<std::string>{"a", "b", "c", "DO", "d"}));
  // Both callbacks may be left out; the walk still runs to its end and gives 1.
  EXPECT_EQ(walk_statements_v(body, 0, nullptr, nullptr, nullptr), 1);
}

TEST_F(AstTest, StatementWalkResultsSteerTheWalk) {
  const AST_INDEX b = Assign("b", Const("1"));
  const AST_INDEX loop = DoLoop(List({b}));
  const AST_INDEX c = Assign("c", Const("2"));
  const AST_INDEX body = List({Assign("a", Const("0")), loop, c});
  {
    StmtLog log;  // 2 skips the body and post of the loop
    log.results = {{loop, 2}};
    EXPECT_EQ(walk_statements_v(body, 0, LogPre, LogPost, &log), 1);
    // Neither b nor DO appears, so the post call of a skipped statement is left out along with its
    // body.
    EXPECT_EQ(log.post, (std::vector<std::string>{"a", "c"}));
  }
  {
    StmtLog log;  // 3 stops everything
    log.results = {{b, 3}};
    // The stopping result is also the result of the whole walk, so a caller can tell a stopped
    // walk from a finished one. The post calls of b and of the loop around it are not made.
    EXPECT_EQ(walk_statements_v(body, 0, LogPre, LogPost, &log), 3);
    EXPECT_EQ(log.pre.back().first, "b");
    EXPECT_EQ(log.post, (std::vector<std::string>{"a"}));
  }
  {
    StmtLog log;  // anything else walks the same statement again
    log.results = {{c, 7}};
    walk_statements_v(body, 0, LogPre, nullptr, &log);
    // The five pre calls are a, DO, b, c and c again, the last because result 7 is given for c the
    // first time.
    EXPECT_EQ(log.pre.size(), 5u);
    EXPECT_EQ(log.pre[3].first, "c");
    EXPECT_EQ(log.pre[4].first, "c");
  }
}

// Removes the statement it is called on and says where to go on.
struct Remover {
  // Targets in the order of the visits, recorded before anything is removed.
  std::vector<std::string> seen;
  std::string victim;
  // What the callback gives back after the removal; the tests use 4 and 5.
  int result;
};

// The statement is gone once this returns for the victim, so the walker must not read it
// afterwards. It has to go on from a neighbour it noted before the call.
int RemoveVictim(AST_INDEX stmt, int, void* data) {
  auto* remover = static_cast<Remover*>(data);
  remover->seen.push_back(Target(stmt));
  if (Target(stmt) != remover->victim) return 1;
  // The order matters: tree_free stops the program when the node is still in a list.
  list_remove_node(stmt);
  tree_free(stmt);
  return remover->result;
}

TEST_F(AstTest, StatementWalkGoesOnFromNeighboursSavedBeforeTheCall) {
  for (int result : {4, 5}) {
    // The victim b has a neighbour on both sides, so either one can serve as the point to go on
    // from. For both results, a is not visited twice and c is not missed.
    const AST_INDEX body =
        List({Assign("a", Const("0")), Assign("b", Const("1")), Assign("c", Const("2"))});
    Remover remover{{}, "b", result};
    EXPECT_EQ(walk_statements_v(body, 0, RemoveVictim, nullptr, &remover), 1);
    EXPECT_EQ(remover.seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list_length(body), 2);
  }
  // Result 4 on the first element goes on with the element that followed it.
  const AST_INDEX body = List({Assign("a", Const("0")), Assign("b", Const("1"))});
  Remover remover{{}, "a", 4};
  walk_statements_v(body, 0, RemoveVictim, nullptr, &remover);
  EXPECT_EQ(remover.seen, (std::vector<std::string>{"a", "b"}));
}

int CountStatements(AST_INDEX, int, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

TEST_F(AstTest, StatementWalkHandlesLongListsAndDeepNesting) {
  const AST_INDEX body = list_create(ast_null_node);
  // A flat list of 100000 statements tests the length, the nest below the depth.
  for (int i = 0; i < 100000; ++i) list_insert_last(body, ast_alloc(CONTINUE));
  int count = 0;
  EXPECT_EQ(walk_statements_v(body, 0, CountStatements, CountStatements, &count), 1);
  // Pre and post are the same counting function, so the 100000 statements give 200000 calls.
  EXPECT_EQ(count, 200000);

  AST_INDEX nest = ast_alloc(CONTINUE);
  // Wraps the previous statement in a new loop 10000 times. The walk is then started on the
  // outermost DO itself, which shows that a single statement is accepted as well as a list.
  for (int i = 0; i < 10000; ++i) nest = DoLoop(List({nest}));
  count = 0;
  EXPECT_EQ(walk_statements_v(nest, 0, CountStatements, nullptr, &count), 1);
  // The 10000 loops and the innermost CONTINUE, counted once each because there is no post
  // callback.
  EXPECT_EQ(count, 10001);
}

// Holds the calls in order, "+" for pre and "-" for post, and the labels at which ExprPre should
// skip or stop.
struct ExprLog {
  std::vector<std::string> events;
  std::string skip;
  std::string stop;
};

// Leaves are named by their text and operators by their node type, so a tree can be written down
// as a flat sequence of names.
std::string Label(AST_INDEX node) {
  const int type = ast_get_node_type(node);
  if (type == IDENTIFIER || type == CONSTANT) return string_table_get_text(ast_get_symbol(node));
  return ast_node_type_name(type);
}

// The node is recorded before the decision, so a stopping node is still the last event. Result 3
// stops the walk, 2 leaves out the sons, and 1 goes on.
int ExprPre(AST_INDEX node, void* data) {
  auto* log = static_cast<ExprLog*>(data);
  log->events.push_back("+" + Label(node));
  if (Label(node) == log->stop) return 3;
  return Label(node) == log->skip ? 2 : 1;
}

int ExprPost(AST_INDEX node, void* data) {
  static_cast<ExprLog*>(data)->events.push_back("-" + Label(node));
  return 1;
}

TEST_F(AstTest, ExpressionWalkOrderSkipAndStop) {
  // (x * y) + f(z)
  const AST_INDEX expr = Binary(BINARY_PLUS, Binary(BINARY_TIMES, Id("x"), Id("y")),
                                gen_node(SUBSCRIPT, Id("f"), List({Id("z")})));
  ExprLog all;
  EXPECT_EQ(walk_expression(expr, ExprPre, ExprPost, &all), 1);
  // The argument list of f(z) is walked without being reported: +z follows -f directly, with no
  // event for the list node.
  EXPECT_EQ(all.events, (std::vector<std::string>{"+BINARY_PLUS", "+BINARY_TIMES", "+x", "-x", "+y",
                                                  "-y", "-BINARY_TIMES", "+SUBSCRIPT", "+f", "-f",
                                                  "+z", "-z", "-SUBSCRIPT", "-BINARY_PLUS"}));
  ExprLog skipping;
  skipping.skip = "BINARY_TIMES";
  walk_expression(expr, ExprPre, ExprPost, &skipping);
  EXPECT_EQ(skipping.events[1], "+BINARY_TIMES");
  // The skipped product gives neither its operands nor its own post event, so the next event is
  // already the right operand of the sum.
  EXPECT_EQ(skipping.events[2], "+SUBSCRIPT");
  ExprLog stopping;
  stopping.stop = "y";
  EXPECT_EQ(walk_expression(expr, ExprPre, ExprPost, &stopping), 3);
  // Nothing follows +y: the post calls of y and of the operators around it are dropped.
  EXPECT_EQ(stopping.events.back(), "+y");
}

int CountNodes(AST_INDEX, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

TEST_F(AstTest, ExpressionWalkHandlesDeepNesting) {
  AST_INDEX deep = Id("x");
  for (int i = 0; i < 10000; ++i)
    deep = gen_node(UNARY_MINUS, Binary(BINARY_PLUS, deep, Const("1")));
  int count = 0;
  EXPECT_EQ(walk_expression(deep, CountNodes, CountNodes, &count), 1);
  // Each round adds a UNARY_MINUS, a BINARY_PLUS and a constant, so there are 3 * 10000 + 1 =
  // 30001 nodes, each counted once in pre and once in post.
  EXPECT_EQ(count, 2 * 30001);
}

using IdLog = std::vector<std::pair<std::string, ReferenceAccessType>>;

void LogId(AST_INDEX id, ReferenceAccessType access, void* data) {
  static_cast<IdLog*>(data)->emplace_back(string_table_get_text(ast_get_symbol(id)), access);
}

// Runs the identifier walker over one statement and gives the identifiers with their access kinds
// in the order they were reported, so the tests check the order too.
IdLog IdsOf(AST_INDEX stmt) {
  IdLog log;
  walkIDsInStmt(stmt, LogId, &log);
  return log;
}

// The kind of access follows from the place of an identifier in its statement, so there is a case
// for each sort of place. The same name can be reported more than once with different kinds.
TEST_F(AstTest, IdentifierWalkReportsAccessKinds) {
  // a(i) = b + sin(c)  -- sin is built in, so its arguments are references
  const AST_INDEX lhs = gen_node(SUBSCRIPT, Id("a"), List({Id("i")}));
  const AST_INDEX rhs =
      Binary(BINARY_PLUS, Id("b"), gen_node(INVOCATION, Id("sin"), List({Id("c")})));
  // The array a is modified, but its subscript i is just read, although both stand on the left
  // side.
  EXPECT_EQ(IdsOf(gen_node(ASSIGNMENT, ast_null_node, lhs, rhs)),
            (IdLog{{"a", at_mod}, {"i", at_ref}, {"b", at_ref}, {"sin", at_invoc}, {"c", at_ref}}));

  // call s(x, y + 1)  -- a user routine's arguments are not accessed here
  const AST_INDEX call = gen_node(
      CALL, ast_null_node,
      gen_node(INVOCATION, Id("s"), List({Id("x"), Binary(BINARY_PLUS, Id("y"), Const("1"))})));
  // The bare argument x is passed on without an access of its own, while y is read here because y
  // + 1 has to be computed before the call.
  EXPECT_EQ(IdsOf(call), (IdLog{{"s", at_invoc}, {"x", at_noaccess}, {"y", at_ref}}));

  // real v(n)
  const AST_INDEX decl = gen_node(ARRAY_DECL_LEN, Id("v"), ast_null_node,
                                  List({gen_node(DIM, ast_null_node, Id("n"))}), ast_null_node);
  const AST_INDEX type_stmt =
      gen_node(TYPE_STATEMENT, ast_null_node, gen_node(TYPE_LEN, ast_alloc(REAL), ast_null_node),
               List({decl}));
  // The declared name and the names in its dimensions are kept apart: v is declared, while n is
  // referred to by the declaration.
  EXPECT_EQ(IdsOf(type_stmt), (IdLog{{"v", at_decl}, {"n", at_decl_dim_ref}}));

  // subroutine s(p, q): name and formals, not the body
  const AST_INDEX sub = gen_node(SUBROUTINE, ast_null_node, ast_null_node, Id("s"),
                                 List({Id("p"), Id("q")}), List({Assign("z", Id("p"))}));
  // The z and p of the assignment in the body are missing: statements inside a body are left to a
  // statement walk.
  EXPECT_EQ(IdsOf(sub), (IdLog{{"s", at_decl}, {"p", at_decl}, {"q", at_decl}}));

  // do i = j, k: bounds only
  const AST_INDEX loop =
      gen_node(DO, ast_null_node, ast_null_node, ast_null_node,
               gen_node(INDUCTIVE, Id("i"), Id("j"), Id("k"), ast_null_node), List({}));
  // The loop variable i is not reported for the DO statement itself.
  EXPECT_EQ(IdsOf(loop), (IdLog{{"j", at_ref}, {"k", at_ref}}));

  // read *, (w(m), m = 1, 3)
  const AST_INDEX implied =
      gen_node(IMPLIED_DO, List({gen_node(SUBSCRIPT, Id("w"), List({Id("m")}))}), Id("m"),
               Const("1"), Const("3"), ast_null_node);
  const AST_INDEX read = gen_node(READ_SHORT, ast_null_node, ast_alloc(STAR), List({implied}));
  // Reading into w modifies it. m is reported twice, first as a subscript that is read, then as
  // the variable the implied loop sets.
  EXPECT_EQ(IdsOf(read), (IdLog{{"w", at_mod}, {"m", at_ref}, {"m", at_mod}}));

  EXPECT_TRUE(IdsOf(gen_node(GOTO, ast_null_node, gen_leaf(LABEL_REF, "10", 15))).empty());
}

TEST_F(AstTest, IdentifierWalkHandlesDeepExpressions) {
  AST_INDEX deep = Id("x");
  for (int i = 0; i < 10000; ++i) deep = Binary(BINARY_TIMES, deep, Id("y"));
  const IdLog log = IdsOf(gen_node(ASSIGNMENT, ast_null_node, Id("z"), deep));
  // There are 10000 identifiers y, the innermost x and the target z. z is entry 0, and x is entry
  // 1 because left operands are reported before right ones.
  ASSERT_EQ(log.size(), 10002u);
  EXPECT_EQ(log[1], (std::pair<std::string, ReferenceAccessType>{"x", at_ref}));
}

TEST_F(AstTest, IdentifierReachedWithoutAccessKindIsAnAssertion) {
  const AST_INDEX lock = gen_node(LOCK, ast_null_node, Id("l"));
  // The operand of a LOCK is reached without an access kind having been set. The walker treats
  // that as a program error and ends with code 1 instead of reporting a made-up kind.
  EXPECT_EXIT(IdsOf(lock), ::testing::ExitedWithCode(1), "Assertion failed");
}

}  // namespace
}  // namespace korvex
