// The statement parser on single statements: error nodes and their messages,
// the leaves it makes, the classes of opening and closing statements, that a
// statement leaves no stray nodes behind, and deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_support.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"
#include "syntax/parser.h"

namespace korvex {
namespace {

// Only leaves have a symbol to look up, so callers first walk down to a son that is a leaf. The
// result is a copy, which lets the tests compare it by value.
std::string Text(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }
// The class is stored with the string table entry that the leaf points to, and the tests compare
// it with plain numbers.
int StringClass(AST_INDEX leaf) { return str_get_type(ast_get_symbol(leaf)); }

// Nodes of a subtree, list heads and cells included.
int CountNodes(AST_INDEX root) {
  int count = 0;
  // The walk keeps its own stack, so the depth of the tree does not matter here.
  std::vector<AST_INDEX> pending{root};
  while (!pending.empty()) {
    const AST_INDEX node = pending.back();
    pending.pop_back();
    // Null sons own no node and must not be counted, or the total could not match LiveNodes().
    if (node == ast_null_node) continue;
    ++count;
    if (is_list(node)) {
      for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) {
        // A list costs one head plus one cell per element besides the elements themselves: a list
        // of two leaves counts 1 + 2 + 2 = 5.
        ++count;  // the cell
        pending.push_back(e);
      }
    } else {
      for (int i = 1; i <= ast_son_count(ast_get_node_type(node)); ++i) {
        pending.push_back(ast_get_son_n(node, i));
      }
    }
  }
  return count;
}

// The label goes into the label field of the card and the statement behind it; an empty label
// leaves the field blank.
struct MessageCase {
  const char* label;
  const char* statement;
  const char* message;
};

TEST(StatementParserTest, FailedStatementsBecomeErrorNodesWithTheFirstMessage) {
  // The row with $-A expects the backwards range message and not the one about single letters, so
  // $ is accepted as a letter here and ordered after A. In 5Habc the count asks for five
  // characters where only three follow.
  const MessageCase cases[] = {
      {"", "FORMAT (I5)", "Format statments must have statment labels."},
      {"", "IMPLICIT REAL (Z-A)", "Backwards implicit letter range."},
      {"", "IMPLICIT REAL ($-A)", "Backwards implicit letter range."},
      {"", "IMPLICIT REAL (AB)", "Implicits must be single letters or ranges of letters."},
      {"", "IMPLICIT REAL (A-1)", "Implicits must be single letters or ranges of letters."},
      {"10", "", "Statement number not allowed"},
      {"", "X = = 1", "syntax error"},
      {"", "CALL F(", "syntax error"},
      {"", "X = 'abc", "Unbalanced quotes"},
      {"", "X = 5Habc", "Holerith size too big."},
      {"1X", "X = 1", "Nondigit in statement number field."},
      {"", "IF (X) DO 10 I = 1, 2", "syntax error"},
      {"", "X = ((A)", "syntax error"},
      {"", "X = A(1:2)(3:4)", "syntax error"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.statement);
    ScopedTreeTable table;
    const std::string text = Card(c.statement, c.label);
    StatementToken token;
    // A failed parse returns false but still fills the token: its class is kError and its first
    // part is the ERROR node.
    EXPECT_FALSE(fp1_Parse(text, &token));
    ASSERT_EQ(token.stmt_class, StmtClass::kError);
    const AST_INDEX error = token.parts[0];
    ASSERT_EQ(ast_get_node_type(error), ERROR);
    EXPECT_EQ(Text(ast_get_son_n(error, 1)), c.message);
    EXPECT_EQ(StringClass(ast_get_son_n(error, 1)), 2);
    // The second son keeps the source of the failed statement in the form StatementTextForError
    // gives it.
    EXPECT_EQ(Text(ast_get_son_n(error, 2)), StatementTextForError(text));
    for (int son = 3; son <= 6; ++son) EXPECT_EQ(ast_get_son_n(error, son), ast_null_node);
    // Everything built before the failure is gone: the node and its two texts remain.
    EXPECT_EQ(table.LiveNodes(), 3);
  }
}

// Each stored line ends with a mark. The inner mark turns into a newline, five blanks and an
// ampersand in column 6, which is how fixed form continues a statement; the last mark adds
// nothing.
TEST(StatementParserTest, ErrorTextOfAContinuedStatementKeepsItsLines) {
  const std::string text = std::string("      X = 1") + kEndOfLineMark + "+ +" + kEndOfLineMark;
  EXPECT_EQ(StatementTextForError(text), "      X = 1\n     &+ +");
}

// The statements cover nested lists, repeat counts, implied DO loops and a statement inside a
// logical IF, where a helper node could easily be left behind.
TEST(StatementParserTest, SuccessfulStatementsLeaveOnlyTheirTree) {
  const char* statements[] = {
      "X = (1.0, -2.0) + F(A(I), B(1:2))",
      "DATA A, B /1.0, 2*3.0/, (C(I), I = 1, 3) /3*0/",
      "WRITE (6, 100, ERR=10) (X(I), I = 1, N), -Y",
      "IF (X .GT. 0) GOTO (10, 20), I",
      "COMMON /A/ X(10), Y /B/ Z",
      "CHARACTER*(N) S, T*4",
      "DO 10 I = 1, N",
  };
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    ScopedTreeTable table;
    StatementToken token;
    ASSERT_TRUE(fp1_Parse(Card(statement), &token));
    int built = 0;
    for (const AST_INDEX part : token.parts) built += CountNodes(part);
    // Equality checks both directions: a forgotten node makes the live count larger, while a node
    // hanging in two places is counted twice and makes the built count larger.
    EXPECT_EQ(table.LiveNodes(), built);
    fp1_Destroy(token);
    EXPECT_EQ(table.LiveNodes(), 0);
  }
}

TEST(StatementParserTest, LeavesCarryTheirTextAndStringClass) {
  struct LeafCase {
    const char* value;
    const char* text;
    int string_class;
  };
  // Numbers, logical constants and names are folded to lower case, but a character constant keeps
  // its case and its outer quotes, and its doubled quote is stored as a backslash and one quote.
  const LeafCase cases[] = {
      {"12", "12", 4},         {"1.5", "1.5", 5},         {"1D0", "1d0", 6},
      {".TRUE.", ".true.", 8}, {".False.", ".false.", 8}, {"'It''s'", "'It\\'s'", 10},
      {"ABC", "abc", 13},
  };
  for (const LeafCase& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedTreeTable table;
    StatementToken token;
    ASSERT_TRUE(fp1_Parse(Card(std::string("X = ") + c.value), &token));
    // The third son of an assignment is its right side.
    const AST_INDEX value = ast_get_son_n(token.parts[0], 3);
    EXPECT_EQ(Text(value), c.text);
    EXPECT_EQ(StringClass(value), c.string_class);
  }
}

TEST(StatementParserTest, LabelsLoseTheirLeadingZeros) {
  ScopedTreeTable table;
  StatementToken token;
  // The label stands in its field as 010 and the target as 007, so both ways a label enters the
  // tree are checked. The token also gives the statement's own label as the number 10.
  ASSERT_TRUE(fp1_Parse(Card("GOTO 007", "010"), &token));
  const AST_INDEX node = token.parts[0];
  EXPECT_EQ(ast_get_node_type(node), GOTO);
  EXPECT_EQ(token.label, 10);
  EXPECT_EQ(Text(ast_get_son_n(node, 1)), "10");
  // The label a statement defines and the label it refers to have different string classes, 14 and
  // 15, though both are digits.
  EXPECT_EQ(StringClass(ast_get_son_n(node, 1)), 14);
  EXPECT_EQ(Text(ast_get_son_n(node, 2)), "7");
  EXPECT_EQ(StringClass(ast_get_son_n(node, 2)), 15);
}

TEST(StatementParserTest, NamesBeginningWithFunctionStayWhole) {
  // The lexer hands FUNCTIONAL( over as the FUNCTION keyword and "al".
  ScopedTreeTable table;
  StatementToken call;
  ASSERT_TRUE(fp1_Parse(Card("CALL FUNCTIONAL(X)"), &call));
  EXPECT_EQ(Text(ast_get_son_n(ast_get_son_n(call.parts[0], 2), 1)), "functional");
  StatementToken assignment;
  ASSERT_TRUE(fp1_Parse(Card("Y = FUNCTIONAL(1) + 1"), &assignment));
  // The right side is the addition, so the function reference is its first son.
  const AST_INDEX reference = ast_get_son_n(ast_get_son_n(assignment.parts[0], 3), 1);
  EXPECT_EQ(ast_get_node_type(reference), SUBSCRIPT);
  EXPECT_EQ(Text(ast_get_son_n(reference, 1)), "functional");
  StatementToken header;
  // Here the real keyword comes directly before a name that begins with it, and only the first
  // FUNCTION may act as the keyword.
  ASSERT_TRUE(fp1_Parse(Card("REAL FUNCTION FUNCTIONAL(X)"), &header));
  EXPECT_EQ(header.stmt_class, StmtClass::kFunction);
  EXPECT_EQ(Text(header.parts[2]), "functional");
}

TEST(StatementParserTest, OpeningAndClosingStatementsGiveTheirClass) {
  struct ClassCase {
    const char* statement;
    StmtClass stmt_class;
  };
  // Similar openings must be told apart: PARALLEL alone is a case of PARBEGIN while PARALLEL LOOP
  // opens a loop, and a logical IF with a statement behind it is simple while IF with THEN opens a
  // block. END with or without a unit kind gives the same class.
  const ClassCase cases[] = {
      {"PROGRAM P", StmtClass::kProgram},
      {"SUBROUTINE S(A, *)", StmtClass::kSubroutine},
      {"FUNCTION F(X)", StmtClass::kFunction},
      {"REAL*8 FUNCTION F(X)", StmtClass::kFunction},
      {"BLOCK DATA", StmtClass::kBlockData},
      {"DEBUG TRACE", StmtClass::kDebug},
      {"END", StmtClass::kEnd},
      {"END SUBROUTINE S", StmtClass::kEnd},
      {"DO 10 I = 1, N", StmtClass::kDo},
      {"DO WHILE (X .LT. 1)", StmtClass::kDo},
      {"END DO", StmtClass::kEndDo},
      {"FORALL I = 1, N", StmtClass::kDoAll},
      {"ENDALL", StmtClass::kEndAll},
      {"PARALLEL LOOP 5 I = 1, N", StmtClass::kParallelLoop},
      {"END LOOP", StmtClass::kEndLoop},
      {"IF (X) THEN", StmtClass::kIfThen},
      {"ELSE IF (X) THEN", StmtClass::kElseIf},
      {"ELSE", StmtClass::kElse},
      {"END IF", StmtClass::kEndIf},
      {"PARBEGIN", StmtClass::kParBegin},
      {"PARALLEL", StmtClass::kParallelCase},
      {"OTHER PROCESSES:", StmtClass::kOtherProcesses},
      {"PAREND", StmtClass::kParEnd},
      {"IF (X) Y = 1", StmtClass::kSimple},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.statement);
    ScopedTreeTable table;
    StatementToken token;
    EXPECT_TRUE(fp1_Parse(Card(c.statement), &token));
    EXPECT_EQ(token.stmt_class, c.stmt_class);
    fp1_Destroy(token);
  }
}

TEST(StatementParserTest, CopiedTokenSharesNoNodes) {
  ScopedTreeTable table;
  StatementToken token;
  ASSERT_TRUE(fp1_Parse(Card("DO 10, I = 1, N, 2"), &token));
  StatementToken copy = fp1_Copy(token);
  EXPECT_EQ(copy.stmt_class, StmtClass::kDo);
  for (std::size_t i = 0; i < token.parts.size(); ++i) {
    if (token.parts[i] == ast_null_node) continue;
    EXPECT_NE(copy.parts[i], token.parts[i]);
    // The dumps contain no node handles, so equal text means equal shape although the indexes
    // differ.
    EXPECT_EQ(DumpTree(copy.parts[i]), DumpTree(token.parts[i]));
  }
  // Only the roots were compared above. Destroying both tokens and reaching zero live nodes also
  // covers the nodes below them.
  fp1_Destroy(token);
  fp1_Destroy(copy);
  EXPECT_EQ(table.LiveNodes(), 0);
}

// Levels of operators and references above the innermost operand, following
// the first argument of references and the last operand of operators.
int NestingDepth(AST_INDEX node) {
  int depth = 0;
  while (node != ast_null_node && !is_leaf_node(node)) {
    const int type = ast_get_node_type(node);
    // For F(-A) the walk passes the SUBSCRIPT and then the UNARY_MINUS and stops at the leaf A,
    // giving 2.
    node = type == SUBSCRIPT ? list_first(ast_get_son_n(node, 2))
                             : ast_get_son_n(node, ast_son_count(type));
    ++depth;
  }
  return depth;
}

TEST(StatementParserTest, DeeplyNestedExpressionsDoNotExhaustTheStack) {
  constexpr int kDepth = 10000;
  // All three blocks share this table, so each must destroy its token for the last check to find
  // zero. Destroying has to cope with the same depth as parsing.
  ScopedTreeTable table;
  {
    StatementToken token;
    const std::string text = "X = " + std::string(kDepth, '(') + "A" + std::string(kDepth, ')');
    ASSERT_TRUE(fp1_Parse(Card(text), &token));
    const AST_INDEX value = ast_get_son_n(token.parts[0], 3);
    // Parentheses make no nodes: 10000 pairs leave the bare identifier with its parentheses flag
    // set.
    EXPECT_EQ(ast_get_node_type(value), IDENTIFIER);
    EXPECT_TRUE(ast_get_parens(value));
    fp1_Destroy(token);
  }
  {
    std::string text = "X = ";
    for (int i = 0; i < kDepth; ++i) text += "F(-";
    text += "A" + std::string(kDepth, ')');
    StatementToken token;
    ASSERT_TRUE(fp1_Parse(Card(text), &token));
    // Each level is a SUBSCRIPT whose argument is a UNARY_MINUS.
    EXPECT_EQ(NestingDepth(ast_get_son_n(token.parts[0], 3)), 2 * kDepth);
    fp1_Destroy(token);
  }
  {
    std::string text = "X = A";
    for (int i = 0; i < kDepth; ++i) text += "**A";
    StatementToken token;
    ASSERT_TRUE(fp1_Parse(Card(text), &token));
    // The walk follows the last operand, so it reaches this depth only if ** groups to the right.
    // Grouped to the left, the last operand would be a leaf and the result 1.
    EXPECT_EQ(NestingDepth(ast_get_son_n(token.parts[0], 3)), kDepth);
    fp1_Destroy(token);
  }
  EXPECT_EQ(table.LiveNodes(), 0);
}

// Unlike parentheses in expressions, implied DO lists have a nesting limit, and 200 levels must
// already exceed it.
TEST(StatementParserTest, DeeplyNestedImpliedDoListsFailWithAMessage) {
  ScopedTreeTable table;
  std::string text = "WRITE (6, *) ";
  for (int i = 0; i < 200; ++i) text += "(";
  text += "A(I)";
  // Each opening parenthesis gets its own loop control, so every level is an implied DO and not a
  // redundant pair.
  for (int i = 0; i < 200; ++i) text += ", I = 1, 2)";
  StatementToken token;
  EXPECT_FALSE(fp1_Parse(Card(text), &token));
  EXPECT_EQ(Text(ast_get_son_n(token.parts[0], 1)), kNestingTooDeepMessage);
  // The lists built before the limit was hit are freed; the ERROR node and its two texts are left.
  EXPECT_EQ(table.LiveNodes(), 3);
}

}  // namespace
}  // namespace korvex
