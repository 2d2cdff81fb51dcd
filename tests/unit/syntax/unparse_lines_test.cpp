// The line step: program units, nested blocks and their indentation, loops
// ended by labelled statements, constructs closed wrongly or not at all, and
// statements that did not parse.
#include <gtest/gtest.h>

#include <vector>

#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

// Trees are put together by hand, with no parser involved, and most tests compare the joined text
// of the whole subtree, so a wrong column, a missing line and a wrong order of lines all show up
// as a failure. The builders below leave sons as ast_null_node where the source has nothing to
// print.
class UnparseLinesTest : public UnparseTest {
 protected:
  // A null label leaves the first son empty and columns 1-5 blank; Incr("20") gives "20" in the
  // label field and the same x = x + 1 after it.
  static AST_INDEX Incr(const char* label = nullptr) {
    return gen_node(ASSIGNMENT, label != nullptr ? Label(label) : ast_null_node, Id("x"),
                    Binary(BINARY_PLUS, Id("x"), Const("1")));
  }
  // The flag for the comma after the label sits on the label reference, not on the DO node: it is
  // set unless `comma` is true, giving "do 10 i = 1, n" or "do 10, i = 1, n". The caller must put
  // the statement that carries the terminal label into `body`; it is not added here.
  static AST_INDEX LabelledDo(const char* terminal, AST_INDEX body, bool comma = false) {
    const AST_INDEX control = gen_node(INDUCTIVE, Id("i"), Const("1"), Id("n"), ast_null_node);
    const AST_INDEX ref = LabelRef(terminal);
    if (!comma) NoComma(ref);
    return gen_node(DO, ast_null_node, ast_null_node, ref, control, body);
  }
  static AST_INDEX Global(std::initializer_list<AST_INDEX> units) {
    return gen_node(GLOBAL, List(units));
  }
  // An unshown program is hidden twice, on the name and on the PROGRAM node itself; its body and
  // END line are still written.
  static AST_INDEX Program(const char* name, AST_INDEX body, bool shown) {
    const AST_INDEX id = Id(name);
    if (!shown) Hidden(id);
    const AST_INDEX program = gen_node(PROGRAM, ast_null_node, ast_null_node, id, body);
    return shown ? program : Hidden(program);
  }
  // A null condition makes the guard an ELSE, and `label` goes on the line that opens the guard.
  static AST_INDEX Guard(AST_INDEX label, AST_INDEX condition, AST_INDEX body) {
    return gen_node(GUARD, label, condition, body);
  }
};

// Each level adds two columns: the unit starts in column 7, its body in 9 and the loop body in 11,
// while ENDDO returns to the column of its DO.
TEST_F(UnparseLinesTest, SubroutineBodyAndBlockDoAreIndented) {
  const AST_INDEX unit =
      Subroutine("s", List({Id("x"), Id("n")}), List({DoLoop(List({Incr()})), Incr()}));
  EXPECT_EQ(Lines(Global({unit})),
            "      subroutine s(x, n)\n"
            "        do i = 1, n\n"
            "          x = x + 1\n"
            "        enddo\n"
            "        x = x + 1\n"
            "      end\n");
}

TEST_F(UnparseLinesTest, ProgramUnitHeaders) {
  // The second son is the label of the END line, so 9 appears beside "end" and not beside the
  // header.
  const AST_INDEX function =
      gen_node(FUNCTION, ast_null_node, Label("9"), gen_node(TYPE_LEN, ast_alloc(REAL), 0), Id("f"),
               List({Id("x")}), List({gen_node(ASSIGNMENT, ast_null_node, Id("f"), Id("x"))}));
  // Hiding the name leaves the bare header "block data", although the node still holds an
  // identifier.
  const AST_INDEX block_data =
      gen_node(BLOCK_DATA, ast_null_node, ast_null_node, Hidden(Id("data")), List({}));
  const AST_INDEX named = Program("p", List({}), true);
  EXPECT_EQ(Lines(Global({function, block_data, named})),
            "      real function f(x)\n"
            "        f = x\n"
            "9     end\n"
            "      block data\n"
            "      end\n"
            "      program p\n"
            "      end\n");
}

// The body keeps its extra two columns and its END even though no header line stands above it.
TEST_F(UnparseLinesTest, ImplicitMainProgramHasNoProgramLine) {
  const AST_INDEX root = Global({Comment(" main"), Program("main", List({Incr()}), false)});
  EXPECT_EQ(Lines(root),
            "C      main\n"
            "        x = x + 1\n"
            "      end\n");
}

// The CONTINUE is held in the inner loop's list, yet it is written in column 9, where the outer DO
// starts, because it ends both loops. Neither loop gets an ENDDO.
TEST_F(UnparseLinesTest, LabelledLoopsShowTheirTerminalAtTheLoopsIndentation) {
  // DO 10 I ... / DO 10 J ... sharing one terminal statement.
  const AST_INDEX inner = LabelledDo("10", List({Incr(), gen_node(CONTINUE, Label("10"))}));
  const AST_INDEX outer = LabelledDo("10", List({inner}), /*comma=*/true);
  EXPECT_EQ(Lines(Subroutine("s", ast_null_node, List({outer}))),
            "      subroutine s\n"
            "        do 10, i = 1, n\n"
            "          do 10 i = 1, n\n"
            "            x = x + 1\n"
            "10      continue\n"
            "      end\n");
}

TEST_F(UnparseLinesTest, WronglyClosedAndUnclosedConstructs) {
  // A labelled DO closed by ENDDO keeps its ENDDO and its terminal's place.
  const AST_INDEX wrong = LabelledDo("20", List({Incr("20")}));
  // Code 2 changes two things for a labelled loop: ENDDO is written, and statement 20 stays at the
  // body's indentation instead of moving out to the loop's.
  SetParseError(wrong, 2);
  // A block DO that was never closed gets no made-up ENDDO.
  const AST_INDEX open = DoLoop(List({Incr()}));
  SetParseError(open, 1);
  const AST_INDEX unit = Subroutine("s", ast_null_node, List({wrong, open}));
  // The same code 1 on a program unit leaves out its END, so the output stops after the open
  // loop's body.
  SetParseError(unit, 1);
  EXPECT_EQ(Lines(unit),
            "      subroutine s\n"
            "        do 20 i = 1, n\n"
            "20        x = x + 1\n"
            "        enddo\n"
            "        do i = 1, n\n"
            "          x = x + 1\n");
}

TEST_F(UnparseLinesTest, BlockIfWithElseIfAndElse) {
  // The IF node has two labels of its own, 20 for the opening line and 30 for ENDIF; 25 belongs to
  // the ELSE guard. The first guard's condition is written on the IF line, so that guard adds no
  // line.
  const AST_INDEX block =
      gen_node(IF, Label("20"), Label("30"),
               List({Guard(ast_null_node, Id("a"), List({Incr()})),
                     Guard(ast_null_node, Id("b"), List({Incr(), DoLoop(List({Incr()}))})),
                     Guard(Label("25"), ast_null_node, List({Incr()}))}));
  EXPECT_EQ(Lines(Subroutine("s", ast_null_node, List({block}))),
            "      subroutine s\n"
            "20      if (a) then\n"
            "          x = x + 1\n"
            "        elseif (b) then\n"
            "          x = x + 1\n"
            "          do i = 1, n\n"
            "            x = x + 1\n"
            "          enddo\n"
            "25      else\n"
            "          x = x + 1\n"
            "30      endif\n"
            "      end\n");
}

TEST_F(UnparseLinesTest, LineRecordsBindNodesAndBrackets) {
  const AST_INDEX stmt = Incr();
  const AST_INDEX loop = DoLoop(List({stmt}));
  const AST_INDEX block = gen_node(IF, ast_null_node, ast_null_node,
                                   List({Guard(ast_null_node, Id("a"), List({loop}))}));
  std::vector<UnparseLine> lines;
  // The second argument is the starting indentation: the IF is at 4, the loop at 6 and the
  // assignment at 8.
  unp2_Unparse(block, 4, lines);
  // This must be an ASSERT, since the checks below index up to lines[4].
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].node, block);
  EXPECT_EQ(lines[0].bracket, kBracketOpen);
  EXPECT_EQ(lines[1].node, loop);
  EXPECT_EQ(lines[2].node, stmt);
  EXPECT_EQ(lines[2].bracket, kBracketSimple);
  EXPECT_EQ(lines[2].indent, 8);
  EXPECT_EQ(lines[3].node, loop);
  EXPECT_EQ(lines[3].bracket, kBracketClose);
  EXPECT_EQ(lines[4].node, block);

  int first = 0;
  int last = 0;
  int indent = 0;
  // The range is zero-based and includes its last line: 1 to 3 covers DO, the assignment and
  // ENDDO. The indentation returned is that of the loop, not of its body.
  ASSERT_TRUE(unp2_NodeToText(lines, loop, first, last, indent));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(indent, 6);
  EXPECT_EQ(unp2_TextToNode(lines, 2), stmt);
  // An index one past the last line gives the null node.
  EXPECT_EQ(unp2_TextToNode(lines, 5), ast_null_node);
}

TEST_F(UnparseLinesTest, StatementsThatDidNotParse) {
  const std::string mark(1, '\x02');
  // The statement's own text, card pieces joined again.
  const AST_INDEX plain = gen_node(ERROR, TextLeaf("syntax error"),
                                   TextLeaf(("      x = = 1" + mark).c_str()), 0, 0, 0, 0);
  // A closing statement that closes nothing keeps its kind of line and label.
  const AST_INDEX endif =
      gen_node(ERROR, TextLeaf("ENDIF not matched with preceeding IF."), Label("30"), 0, 0, 0, 0);
  // With the code set, the node is written as the closing line named in its message, with the
  // label from the second son; for ELSEIF the condition comes from the third.
  SetParseError(endif, 1);
  const AST_INDEX elseif = gen_node(ERROR, TextLeaf("ELSEIF not matched with preceeding IF."),
                                    ast_null_node, Id("c"), 0, 0, 0);
  SetParseError(elseif, 1);
  // The closing implied by a labelled statement has no line of its own.
  const AST_INDEX implied =
      gen_node(ERROR, TextLeaf("labeled statement not matched with preceeding DO."), 0, 0, 0, 0, 0);
  SetParseError(implied, 1);
  // A statement of several cards, as the parser keeps it.
  const AST_INDEX cards = gen_node(ERROR, TextLeaf("syntax error"),
                                   TextLeaf("      call f(a,\n     &b,\n     1c"), 0, 0, 0, 0);
  // Five nodes give four lines. In the statement of several cards, the first six columns of the
  // second and third card go, marks & and 1 included, which leaves "f(a,b,c"; the trailing \x02 of
  // the first statement is not written either.
  EXPECT_EQ(Lines(List({plain, cards, endif, elseif, implied})),
            "      x = = 1\n"
            "      call f(a,b,c\n"
            "30    endif\n"
            "      elseif (c) then\n");

  UnparseLine line;
  line.node = plain;
  RenderedText text;
  unp1_Unparse(line, text);
  // Columns 1-6 are blank, so index 6 is the first character of the statement; the bits above the
  // low eight hold its style.
  EXPECT_EQ(text[6] >> 8, kStyleBold);
}

TEST_F(UnparseLinesTest, ParallelConstructs) {
  const AST_INDEX cases =
      List({gen_node(PARALLEL_CASE, ast_null_node, List({Const("1")}), List({Incr()})),
            gen_node(PARALLEL_CASE, ast_null_node, List({}), List({Incr()}))});
  // The statements before the cases are a son of their own and share the cases' indentation. A
  // case with an empty list of process numbers becomes "other processes:".
  const AST_INDEX parallel =
      gen_node(PARALLEL, ast_null_node, ast_null_node, Id("p"), Const("4"), List({Incr()}), cases);
  EXPECT_EQ(Lines(parallel),
            "      parbegin (p = 4)\n"
            "        x = x + 1\n"
            "        parallel:  (1)\n"
            "          x = x + 1\n"
            "        other processes:\n"
            "          x = x + 1\n"
            "      parend\n");
}

TEST_F(UnparseLinesTest, StatementPlaceholdersGetALineOfTheirOwn) {
  // The placeholder line starts with a tab in place of the six blank columns.
  EXPECT_EQ(Lines(List({ph_from_mtype(META_STMT)})), "\tstmt\n");
}

}  // namespace
}  // namespace korvex
