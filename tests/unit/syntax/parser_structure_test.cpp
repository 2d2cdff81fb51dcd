// The structure parser: program units and the implicit main program, DO
// loops closed by a shared labelled statement, the parse error codes of
// unclosed and wrongly closed constructs, re-parse goals, and deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_support.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/parse_errors.h"
#include "syntax/parser.h"

namespace korvex {
namespace {

// The first son of the GLOBAL node is the list of program units in source order.
AST_INDEX FirstUnit(AST_INDEX global) { return list_first(ast_get_son_n(global, 1)); }
// Works alike for units, loops and the guards of a block IF, so the tests can go down level by
// level with it.
AST_INDEX Body(AST_INDEX node) { return gen_get_stmt_list(node); }
std::string Text(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }

// With no PROGRAM statement in the source, the parser supplies the unit and the name main itself;
// the hidden flag records that no header was written. END still closes the unit properly, so it
// has no error code.
TEST(StructureParserTest, StatementsWithoutHeaderFormAHiddenMainProgram) {
  ScopedTreeTable table;
  const AST_INDEX global = ParseCards({"X = 1", "END"});
  ASSERT_EQ(ast_get_node_type(global), GLOBAL);
  ASSERT_EQ(list_length(ast_get_son_n(global, 1)), 1);
  const AST_INDEX main = FirstUnit(global);
  EXPECT_EQ(ast_get_node_type(main), PROGRAM);
  EXPECT_NE(ast_get_display(main) & kDisplayHidden, 0);
  EXPECT_EQ(Text(ast_get_son_n(main, 3)), "main");
  EXPECT_EQ(ast_get_node_type(list_first(Body(main))), ASSIGNMENT);
  EXPECT_EQ(GetParseErrorCode(main), 0);
}

// Label 10 ends both loops. The CONTINUE belongs to the inner body only, which leaves the inner
// loop as the single statement of the outer one.
TEST(StructureParserTest, LoopsSharingATerminalStatementNest) {
  ScopedTreeTable table;
  const AST_INDEX unit = FirstUnit(
      ParseCards({"DO 10 I = 1, N", "DO 10 J = 1, N", "X = X + 1", "10 CONTINUE", "Y = 1", "END"}));
  const AST_INDEX outer = list_first(Body(unit));
  ASSERT_EQ(ast_get_node_type(outer), DO);
  EXPECT_EQ(ast_get_son_n(outer, 2), ast_null_node);
  ASSERT_EQ(list_length(Body(outer)), 1);
  const AST_INDEX inner = list_first(Body(outer));
  ASSERT_EQ(ast_get_node_type(inner), DO);
  EXPECT_EQ(ast_get_son_n(inner, 2), ast_null_node);
  EXPECT_EQ(ast_get_node_type(list_last(Body(inner))), CONTINUE);
  EXPECT_EQ(GetParseErrorCode(outer), 0);
  EXPECT_EQ(GetParseErrorCode(inner), 0);
  // Y = 1 comes after the outer loop and not inside it, which shows that the one labelled
  // statement closed both.
  EXPECT_EQ(ast_get_node_type(list_next(outer)), ASSIGNMENT);
}

struct CodeCase {
  std::vector<std::string> statements;
  int node_type;  // of the first statement of the unit
  int code;
};

TEST(StructureParserTest, BadlyClosedConstructsCarryParseErrorCodes) {
  // Only the first statement of the unit is checked. In the second and last rows the outer
  // construct is closed by its own statement and gets 0, although the DO inside it is still open
  // at that point.
  const CodeCase cases[] = {
      {{"DO 10 I = 1, N", "X = 1", "ENDDO", "END"}, DO, kParseErrorWrongClosing},
      {{"DO 10 I = 1, N", "DO J = 1, N", "10 CONTINUE", "END"}, DO, 0},
      {{"IF (X) THEN", "Y = 1", "END"}, IF, kParseErrorUnclosed},
      {{"DO I = 1, N", "Y = 1", "END"}, DO, kParseErrorUnclosed},
      {{"PARBEGIN", "Y = 1", "END"}, PARALLEL, kParseErrorUnclosed},
      {{"IF (X) THEN", "DO I = 1, N", "ENDIF", "END"}, IF, 0},
  };
  for (const CodeCase& c : cases) {
    // The trace names the statement before END, usually the one that closes or fails to close the
    // construct, so a row needs at least two statements.
    SCOPED_TRACE(c.statements.front() + " ... " + c.statements[c.statements.size() - 2]);
    ScopedTreeTable table;
    const AST_INDEX first = list_first(Body(FirstUnit(ParseCards(c.statements))));
    EXPECT_EQ(ast_get_node_type(first), c.node_type);
    EXPECT_EQ(GetParseErrorCode(first), c.code);
  }
}

// DO J has no label, so a labelled statement is the wrong way to end it. The 10 CONTINUE belongs
// to the outer loop and closes the inner one with it, and the inner one carries the code.
TEST(StructureParserTest, BlockDoClosedByALabelledStatementGetsCodeTwo) {
  ScopedTreeTable table;
  const AST_INDEX outer = list_first(
      Body(FirstUnit(ParseCards({"DO 10 I = 1, N", "DO J = 1, N", "10 CONTINUE", "END"}))));
  const AST_INDEX inner = list_first(Body(outer));
  EXPECT_EQ(ast_get_node_type(inner), DO);
  EXPECT_EQ(GetParseErrorCode(inner), kParseErrorWrongClosing);
}

TEST(StructureParserTest, ClosingWithoutOpeningBecomesAnErrorNode) {
  const std::pair<const char*, const char*> cases[] = {
      {"ENDIF", "ENDIF not matched with preceeding IF."},
      {"ELSE", "ELSE not matched with preceeding IF."},
      {"ELSE IF (X) THEN", "ELSEIF not matched with preceeding IF."},
      {"ENDDO", "ENDDO not matched with preceeding DO."},
      {"END LOOP", "END LOOP not matched with preceeding PARALLEL LOOP."},
      {"ENDALL", "ENDALL not matched with preceeding DOALL."},
      {"PAREND", "PAREND not matched with preceeding PARBEGIN."},
      {"PARALLEL", "PARALLEL not matched with preceeding PARBEGIN."},
      {"OTHER PROCESSES:", "OTHER PROCESSES: not matched with preceeding PARBEGIN."},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    ScopedTreeTable table;
    // The header gives the stray closing a real unit to stand in, and END closes that unit, so the
    // error stays with the one statement and the unit keeps code 0.
    const AST_INDEX unit = FirstUnit(ParseCards({"SUBROUTINE S", "X = 1", statement, "END"}));
    EXPECT_EQ(GetParseErrorCode(unit), 0);
    // The ERROR node takes the place of the stray statement in the body. END is not part of the
    // body, so the node is the last element.
    const AST_INDEX error = list_last(Body(unit));
    ASSERT_EQ(ast_get_node_type(error), ERROR);
    EXPECT_EQ(Text(ast_get_son_n(error, 1)), message);
    EXPECT_NE(GetParseErrorCode(error), 0);
  }
}

TEST(StructureParserTest, MismatchedClosingKeepsItsParts) {
  ScopedTreeTable table;
  std::vector<std::string> texts = {Card("SUBROUTINE S"), Card("ENDIF", "20"), Card("END")};
  const AST_INDEX error = list_first(Body(FirstUnit(ParseModuleTexts(texts))));
  ASSERT_EQ(ast_get_node_type(error), ERROR);
  // The label of the stray ENDIF survives as a LABEL_DEF in the second son. In the ERROR node of a
  // statement that fails to parse, that son holds the source text instead.
  EXPECT_EQ(ast_get_node_type(ast_get_son_n(error, 2)), LABEL_DEF);
  EXPECT_EQ(Text(ast_get_son_n(error, 2)), "20");
}

TEST(StructureParserTest, AHeaderClosesAnUnendedUnit) {
  ScopedTreeTable table;
  const AST_INDEX units =
      ast_get_son_n(ParseCards({"SUBROUTINE A", "IF (X) THEN", "SUBROUTINE B", "END", "C = 1"}), 1);
  // The units are A, B and the main program made from C = 1.
  ASSERT_EQ(list_length(units), 3);
  // SUBROUTINE B arrives while both A and its IF are open, so both are ended there and both carry
  // the unclosed code.
  EXPECT_EQ(GetParseErrorCode(list_first(units)), kParseErrorUnclosed);
  EXPECT_EQ(GetParseErrorCode(list_first(Body(list_first(units)))), kParseErrorUnclosed);
  // Positions in list_retrieve start at 1, so this is B, which has its own END.
  EXPECT_EQ(GetParseErrorCode(list_retrieve(units, 2)), 0);
  // Statements after the last END form a main program that lacks its END.
  EXPECT_EQ(GetParseErrorCode(list_last(units)), kParseErrorUnclosed);
}

TEST(StructureParserTest, DeeplyNestedBlocksDoNotExhaustTheStack) {
  // Each level is a block IF with its own ENDIF, so opening and closing must both work without
  // recursion that grows with the source.
  constexpr int kDepth = 20000;
  ScopedTreeTable table;
  std::vector<std::string> statements{"SUBROUTINE S"};
  for (int i = 0; i < kDepth; ++i) statements.push_back("IF (X) THEN");
  statements.push_back("Y = 1");
  for (int i = 0; i < kDepth; ++i) statements.push_back("ENDIF");
  statements.push_back("END");
  AST_INDEX node = FirstUnit(ParseCards(statements));
  int depth = 0;
  for (node = list_first(Body(node)); ast_get_node_type(node) == IF; ++depth) {
    // The third son of an IF is its list of guards. The step takes the first guard and then its
    // first statement, which is the next IF until the assignment is reached.
    node = list_first(gen_get_stmt_list(list_first(ast_get_son_n(node, 3))));
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(ast_get_node_type(node), ASSIGNMENT);
}

TEST(StructureParserTest, ConstructGoalsParseOneConstruct) {
  struct GoalCase {
    ParseGoal goal;
    std::vector<std::string> statements;
    bool ok;
  };
  // The DO row shows that the labelled closing statement is part of the construct. The failing
  // rows give the wrong kind of construct for the goal and a second statement after a complete
  // one.
  const GoalCase cases[] = {
      {ParseGoal::kDo, {"DO 10 I = 1, 2", "10 X = I"}, true},
      {ParseGoal::kIf, {"IF (X) THEN", "ELSE", "ENDIF"}, true},
      {ParseGoal::kProgramUnit, {"FUNCTION F(X)", "F = X", "END"}, true},
      {ParseGoal::kStatement, {"X = 1"}, true},
      {ParseGoal::kIf, {"DO 10 I = 1, 2", "10 X = I"}, false},
      {ParseGoal::kStatement, {"X = 1", "Y = 2"}, false},
  };
  for (const GoalCase& c : cases) {
    SCOPED_TRACE(c.statements.front());
    ScopedTreeTable table;
    std::vector<StatementToken> tokens;
    for (const std::string& statement : c.statements) {
      StatementToken token;
      fp1_Parse(LabelledCard(statement), &token);
      // The vector now holds the node handles, and no token is destroyed in this test; releasing
      // the nodes is left to fp2_Parse and fp2_Destroy.
      tokens.push_back(token);
    }
    AST_INDEX root = ast_null_node;
    EXPECT_EQ(fp2_Parse(c.goal, tokens, &root), c.ok);
    if (c.ok) {
      // fp2_Synch on the result must give back the goal it was parsed with, so the construct can
      // be parsed again under that goal.
      EXPECT_EQ(fp2_Synch(root), c.goal);
      fp2_Destroy(root);
    }
    // This also holds for the failing rows, where only fp2_Parse can have freed the nodes of the
    // tokens.
    EXPECT_EQ(table.LiveNodes(), 0);
  }
}

TEST(StructureParserTest, SynchronisationGoals) {
  ScopedTreeTable table;
  const AST_INDEX global = ParseCards({"SUBROUTINE S", "IF (X) THEN", "Y = A + B", "ENDIF", "END"});
  const AST_INDEX unit = FirstUnit(global);
  const AST_INDEX block_if = list_first(Body(unit));
  const AST_INDEX guard = list_first(ast_get_son_n(block_if, 3));
  const AST_INDEX assignment = list_first(Body(guard));
  EXPECT_EQ(fp2_Synch(global), ParseGoal::kModule);
  EXPECT_EQ(fp2_Synch(unit), ParseGoal::kProgramUnit);
  EXPECT_EQ(fp2_Synch(block_if), ParseGoal::kIf);
  EXPECT_EQ(fp2_Synch(assignment), ParseGoal::kStatement);
  // An expression is too small to be parsed again by itself and has no goal, and neither has a
  // statement list, as the next check shows.
  EXPECT_EQ(fp2_Synch(ast_get_son_n(assignment, 3)), ParseGoal::kNone);
  EXPECT_EQ(fp2_Synch(Body(unit)), ParseGoal::kNone);
}

}  // namespace
}  // namespace korvex
