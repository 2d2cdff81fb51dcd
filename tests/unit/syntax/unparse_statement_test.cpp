// Every kind of simple statement written back as one line, with the label in
// columns 1-5 and the statement from column 7.
#include <gtest/gtest.h>

#include <functional>

#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

// The helpers are static so that the lambdas in the tables, which capture nothing, can call them.
// They cover node shapes that recur in declarations, control lists and calls; leaves and display
// flags come from the base fixture.
class UnparseStatementTest : public UnparseTest {
 protected:
  // The node stores the length before the dimensions, the reverse of the parameters here.
  // Decl("s", ast_null_node, Const("5")) therefore has no dimensions and prints as s*5.
  static AST_INDEX Decl(const char* name, AST_INDEX dims = ast_null_node,
                        AST_INDEX len = ast_null_node) {
    return gen_node(ARRAY_DECL_LEN, Id(name), len, dims, ast_null_node);
  }
  // Without a length just the type keyword is written; with Const("10") a CHARACTER type becomes
  // character*10.
  static AST_INDEX TypeLen(int type, AST_INDEX len = ast_null_node) {
    return gen_node(TYPE_LEN, ast_alloc(type), len);
  }
  // The keyword text follows from the node type, so UNIT_SPECIFY around 5 prints as "unit = 5".
  // Hiding the node drops the keyword and keeps the value.
  static AST_INDEX Spec(int type, AST_INDEX value) { return gen_node(type, value); }
  static AST_INDEX Star() { return ast_alloc(STAR); }
  // A null argument list prints the name with no parentheses, as in "call sub".
  static AST_INDEX Invoke(const char* name, AST_INDEX args) {
    return gen_node(INVOCATION, Id(name), args);
  }
};

// Pairs the exact line expected with a function that builds its tree. Building is put off until
// the loop reaches the case, so a tree is made just before it is written.
struct StatementCase {
  const char* expected;
  std::function<AST_INDEX()> build;
};

using T = UnparseStatementTest;

// The first two cases fix the label field: 10 is left-aligned and padded with blanks, while 99999
// fills columns 1-5 and still leaves column 6 blank before the statement.
TEST_F(UnparseStatementTest, ExecutableStatements) {
  const StatementCase cases[] = {
      {"10    x = 1", [] { return gen_node(ASSIGNMENT, Label("10"), Id("x"), Const("1")); }},
      {"99999 x = 1", [] { return gen_node(ASSIGNMENT, Label("99999"), Id("x"), Const("1")); }},
      {"      call sub(a, *20)",
       [] {
         // The asterisk of an alternate return comes from the RETURN_LABEL node; the leaf inside
         // holds the digits alone.
         return gen_node(CALL, ast_null_node,
                         T::Invoke("sub", List({Id("a"), gen_node(RETURN_LABEL, LabelRef("20"))})));
       }},
      {"      call sub", [] { return gen_node(CALL, ast_null_node, T::Invoke("sub", 0)); }},
      {"      goto 10", [] { return gen_node(GOTO, ast_null_node, LabelRef("10")); }},
      {"      goto (10, 20), i",
       [] {
         // The comma after the closing parenthesis is written by default.
         return gen_node(COMPUTED_GOTO, ast_null_node, List({LabelRef("10"), LabelRef("20")}),
                         Id("i"));
       }},
      {"      goto (10, 20) i",
       [] {
         // The flag on the statement removes just the comma before the index; the one between the
         // labels stays.
         return NoComma(gen_node(COMPUTED_GOTO, ast_null_node,
                                 List({LabelRef("10"), LabelRef("20")}), Id("i")));
       }},
      {"      goto k, (10, 20)",
       [] {
         // Here the variable comes before the labels, the opposite of the computed form. With a
         // null list, as in the next case, the comma and parentheses go too.
         return gen_node(ASSIGNED_GOTO, ast_null_node, Id("k"),
                         List({LabelRef("10"), LabelRef("20")}));
       }},
      {"      goto k", [] { return gen_node(ASSIGNED_GOTO, ast_null_node, Id("k"), 0); }},
      {"      assign 10 to k",
       [] { return gen_node(ASSIGN, ast_null_node, LabelRef("10"), Id("k")); }},
      {"      if (x) 10, 20, 30",
       [] {
         // The three targets are separate sons rather than a list, in the order negative, zero,
         // positive that Fortran gives them.
         return gen_node(ARITHMETIC_IF, ast_null_node, Id("x"), LabelRef("10"), LabelRef("20"),
                         LabelRef("30"));
       }},
      {"5     if (x .gt. 0) goto 10",
       [] {
         // The controlled statement is held in a list of one, yet it is written on the same line.
         // Its own label is null; label 5 belongs to the IF.
         return gen_node(LOGICAL_IF, Label("5"), Binary(BINARY_GT, Id("x"), Const("0")),
                         List({gen_node(GOTO, ast_null_node, LabelRef("10"))}));
       }},
      {"100   continue", [] { return gen_node(CONTINUE, Label("100")); }},
      {"      return", [] { return gen_node(RETURN, ast_null_node, ast_null_node); }},
      {"      return 2", [] { return gen_node(RETURN, ast_null_node, Const("2")); }},
      {"      stop 'done'", [] { return gen_node(STOP, ast_null_node, Str("'done'")); }},
      {"      stop", [] { return gen_node(STOP, ast_null_node, ast_null_node); }},
      {"      pause 1", [] { return gen_node(PAUSE, ast_null_node, Const("1")); }},
  };
  // Line gives a text such as "<2 lines>" when the result is not exactly one line, so an unwanted
  // split fails the comparison and shows its count. EXPECT lets the remaining cases run after a
  // failure.
  for (const StatementCase& c : cases) EXPECT_EQ(Line(c.build()), c.expected);
}

TEST_F(UnparseStatementTest, SpecificationStatements) {
  const StatementCase cases[] = {
      {"      common /blk/ a, b, /c/ d",
       [] {
         // The slashes are part of the block name's leaf and are not added by the writer. The
         // comma before /c/ separates the two elements.
         return gen_node(
             COMMON, ast_null_node,
             List({gen_node(COMMON_ELT, gen_leaf(IDENTIFIER, "/blk/", 3),
                            List({T::Decl("a"), T::Decl("b")})),
                   gen_node(COMMON_ELT, gen_leaf(IDENTIFIER, "/c/", 3), List({T::Decl("d")}))}));
       }},
      {"      common x",
       [] {
         // Blank common still has a name leaf, "//"; hiding it gives "common x".
         return gen_node(COMMON, ast_null_node,
                         List({gen_node(COMMON_ELT, Hidden(gen_leaf(IDENTIFIER, "//", 3)),
                                        List({T::Decl("x")}))}));
       }},
      {"      dimension a(n, 0:*)",
       [] {
         // A null lower bound leaves the upper bound alone, as in n; with a lower bound of 0 the
         // colon appears, giving 0:*.
         return gen_node(DIMENSION, ast_null_node,
                         List({T::Decl("a", List({gen_node(DIM, ast_null_node, Id("n")),
                                                  gen_node(DIM, Const("0"), T::Star())}))}));
       }},
      {"      real x, y(10)",
       [] {
         // The flag on the statement concerns the place between the type and the first name. The
         // names themselves are still separated by a comma.
         return NoComma(
             gen_node(TYPE_STATEMENT, ast_null_node, T::TypeLen(REAL),
                      List({T::Decl("x"),
                            T::Decl("y", List({gen_node(DIM, ast_null_node, Const("10"))}))})));
       }},
      {"      character*10, s*5",
       [] {
         // Without the flag a comma follows the type, here after the length 10. The length 5
         // belongs to s and is written after its name.
         return gen_node(TYPE_STATEMENT, ast_null_node, T::TypeLen(CHARACTER, Const("10")),
                         List({T::Decl("s", ast_null_node, Const("5"))}));
       }},
      {"      double precision d",
       [] {
         return NoComma(gen_node(TYPE_STATEMENT, ast_null_node, T::TypeLen(DOUBLE_PRECISION),
                                 List({T::Decl("d")})));
       }},
      {"      parameter (n = 10, m = n * 2)",
       [] {
         // The parentheses and the equals signs come from the node types. The product in the
         // second value has blanks around its asterisk, as in other expressions.
         return gen_node(
             PARAMETER, ast_null_node,
             List({gen_node(PARAM_ELT, Id("n"), Const("10")),
                   gen_node(PARAM_ELT, Id("m"), Binary(BINARY_TIMES, Id("n"), Const("2")))}));
       }},
      {"      data a, b /2*0.0/, c /'x'/",
       [] {
         // A repeat count is a REPEAT node and not a multiplication, so 2*0.0 has no blanks around
         // the asterisk. Each element writes its values between slashes of its own.
         return gen_node(DATA, ast_null_node,
                         List({gen_node(DATA_ELT, List({Id("a"), Id("b")}),
                                        List({gen_node(REPEAT, Const("2"), Const("0.0"))})),
                               gen_node(DATA_ELT, List({Id("c")}), List({Str("'x'")}))}));
       }},
      {"      implicit double precision (a-h, o)",
       [] {
         // A range is a pair node around two letter leaves; a single letter stands in the list as
         // a bare leaf, which gives a-h, o.
         return gen_node(IMPLICIT, ast_null_node,
                         List({gen_node(IMPLICIT_ELT, T::TypeLen(DOUBLE_PRECISION),
                                        List({gen_node(IMPLICIT_PAIR, gen_leaf(LETTER, "a", 21),
                                                       gen_leaf(LETTER, "h", 21)),
                                              gen_leaf(LETTER, "o", 21)}))}));
       }},
      {"      implicit none", [] { return gen_node(IMPLICIT, ast_null_node, ast_alloc(NONE)); }},
      {"      external f, g",
       [] {
         return gen_node(EXTERNAL, ast_null_node, List({Id("f"), Id("g")}));
       }},
      {"      intrinsic sin", [] { return gen_node(INTRINSIC, ast_null_node, List({Id("sin")})); }},
      {"      save", [] { return gen_node(SAVE, ast_null_node, ast_null_node); }},
      {"      save x, /c/",
       [] {
         // Variables and common block names share one list; the block name carries its slashes in
         // the leaf, as it does in COMMON.
         return gen_node(SAVE, ast_null_node, List({Id("x"), gen_leaf(IDENTIFIER, "/c/", 3)}));
       }},
      {"      equivalence (a, b(1)), (c, d)",
       [] {
         // Each group writes its own parentheses, and its members may be names or subscripted
         // elements.
         return gen_node(EQUIVALENCE, ast_null_node,
                         List({gen_node(EQUIV_ELT, List({Id("a"), Sub("b", {Const("1")})})),
                               gen_node(EQUIV_ELT, List({Id("c"), Id("d")}))}));
       }},
      {"      f(x, y) = x * y",
       [] {
         // The line looks like an assignment to an array element, but the formals are a son of
         // their own, between the name and the value.
         return gen_node(STMT_FUNCTION, ast_null_node, Id("f"), List({Id("x"), Id("y")}),
                         Binary(BINARY_TIMES, Id("x"), Id("y")));
       }},
      {"      entry e(x)", [] { return gen_node(ENTRY, ast_null_node, Id("e"), List({Id("x")})); }},
      {"      entry e", [] { return gen_node(ENTRY, ast_null_node, Id("e"), ast_null_node); }},
      {"100   format (i5, 'x')",
       [] { return gen_node(FORMAT, Label("100"), TextLeaf("(i5, 'x')")); }},
      {"      namelist /nl/ a, b",
       [] {
         // As with COMMON, the slashes around the group name are stored in its leaf.
         return gen_node(NAMELIST, ast_null_node,
                         List({gen_node(NAMELIST_ELT, gen_leaf(IDENTIFIER, "/nl/", 22),
                                        List({Id("a"), Id("b")}))}));
       }},
  };
  for (const StatementCase& c : cases) EXPECT_EQ(Line(c.build()), c.expected);
}

TEST_F(UnparseStatementTest, InputOutputStatements) {
  const StatementCase cases[] = {
      {"      read (5, 100, end = 99) a, b",
       [] {
         // Hiding the first two specifiers makes them positional, so 5 and 100 are written bare;
         // END_SPECIFY is not hidden and keeps "end = ".
         return gen_node(READ_LONG, ast_null_node,
                         List({Hidden(T::Spec(UNIT_SPECIFY, Const("5"))),
                               Hidden(T::Spec(FMT_SPECIFY, LabelRef("100"))),
                               T::Spec(END_SPECIFY, LabelRef("99"))}),
                         List({Id("a"), Id("b")}));
       }},
      {"      write (unit = *, fmt = *) (a(i), i = 1, n)",
       [] {
         // The implied loop adds the parentheses around its items and control. Its last son, the
         // step, is null and so no third bound is written.
         return gen_node(WRITE, ast_null_node,
                         List({T::Spec(UNIT_SPECIFY, T::Star()), T::Spec(FMT_SPECIFY, T::Star())}),
                         List({gen_node(IMPLIED_DO, List({Sub("a", {Id("i")})}), Id("i"),
                                        Const("1"), Id("n"), ast_null_node)}));
       }},
      {"      write (6, *)",
       [] {
         // With a null item list the line ends at the closing parenthesis, with no trailing blank.
         return gen_node(WRITE, ast_null_node,
                         List({Hidden(T::Spec(UNIT_SPECIFY, Const("6"))),
                               Hidden(T::Spec(FMT_SPECIFY, T::Star()))}),
                         ast_null_node);
       }},
      {"      print *, x",
       [] { return gen_node(PRINT, ast_null_node, T::Star(), List({Id("x")})); }},
      {"      print 10", [] { return gen_node(PRINT, ast_null_node, LabelRef("10"), 0); }},
      {"      read *, x",
       [] { return gen_node(READ_SHORT, ast_null_node, T::Star(), List({Id("x")})); }},
      {"      open (unit = 10, file = 'a.dat', status = 'old', err = 9)",
       [] {
         // A specifier's value can be a constant, a quoted string or a label reference; err takes
         // the label form.
         return gen_node(
             OPEN, ast_null_node,
             List({T::Spec(UNIT_SPECIFY, Const("10")), T::Spec(FILE_SPECIFY, Str("'a.dat'")),
                   T::Spec(STATUS_SPECIFY, Str("'old'")), T::Spec(ERR_SPECIFY, LabelRef("9"))}));
       }},
      {"      inquire (file = 'f', exist = ex, iostat = ios)",
       [] {
         // The _QUERY types are written like the _SPECIFY ones, keyword first, but here they hold
         // the variables that receive the answers.
         return gen_node(INQUIRE, ast_null_node,
                         List({T::Spec(FILE_SPECIFY, Str("'f'")), T::Spec(EXIST_QUERY, Id("ex")),
                               T::Spec(IOSTAT_QUERY, Id("ios"))}));
       }},
      {"      close (10)",
       [] {
         // Hiding the specifier removes "unit = " and leaves the parentheses, which belong to the
         // statement.
         return gen_node(CLOSE, ast_null_node, List({Hidden(T::Spec(UNIT_SPECIFY, Const("10")))}));
       }},
      {"      rewind 5", [] { return gen_node(REWIND_SHORT, ast_null_node, Const("5")); }},
      {"      backspace (unit = 5)",
       [] {
         // The long form takes a control list and writes parentheses; the short forms around it
         // take the unit directly and write it bare.
         return gen_node(BACKSPACE_LONG, ast_null_node, List({T::Spec(UNIT_SPECIFY, Const("5"))}));
       }},
      {"      endfile 7", [] { return gen_node(ENDFILE_SHORT, ast_null_node, Const("7")); }},
  };
  for (const StatementCase& c : cases) EXPECT_EQ(Line(c.build()), c.expected);
}

// The flag goes on the element before the gap, so /a/ x carries it and /b/ y does not. The
// separator becomes two blanks in place of a comma and a blank.
TEST_F(UnparseStatementTest, ListElementsWithoutCommaAreSeparatedByBlanks) {
  const AST_INDEX first = gen_node(COMMON_ELT, gen_leaf(IDENTIFIER, "/a/", 3), List({Decl("x")}));
  const AST_INDEX second = gen_node(COMMON_ELT, gen_leaf(IDENTIFIER, "/b/", 3), List({Decl("y")}));
  NoComma(first);
  EXPECT_EQ(Line(gen_node(COMMON, ast_null_node, List({first, second}))),
            "      common /a/ x  /b/ y");
}

}  // namespace
}  // namespace korvex
