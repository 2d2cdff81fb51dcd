// The tree builders of the translation: constants, operators with their
// types, invocations, calls and loops, replacing and inserting statements,
// and the helpers of the statement derivative compilation.
#include "treetools/tree_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "language/type_codes.h"
#include "syntax/ast_tree.h"
#include "syntax/export.h"
#include "tree_tool_test_support.h"
#include "treetools/kvt_util.h"
#include "treetools/trans_info.h"

namespace korvex::testing_support {
namespace {

// Builds small expressions and statements, then checks both their node types and their printed
// text. A node has a type of its own, read by Real, and the type its context converts it to, read
// by Converted; builders set both, and replacing an operand updates them up to the enclosing
// statement. Expr and Text turn trees into source lines for comparison. The derived fixtures reuse
// these helpers on a parsed unit and on names from VarTool. Nodes that were replaced or clipped
// have left their tree, so the tests free them separately.
class TreeBuilders : public TreeToolTest {
 protected:
  static AST_INDEX Id(int type, const char* name) { return TreeTool_gen_ID(type, name); }
  // The text of an expression, shown as the right-hand side of y = ...
  static std::string Expr(AST_INDEX expr) {
    const AST_INDEX assignment = TreeTool_BuildAssignment(Id(TYPE_REAL, "y"), expr);
    const std::string line = Text(assignment);
    // Cuts off the ten characters "      y = " and the final newline. For "      y = x" plus
    // newline the size is 12, which leaves 12 - 11 = 1 character, x.
    return line.substr(10, line.size() - 11);
  }
  static int Real(AST_INDEX node) { return ast_get_real_type(node); }
  static int Converted(AST_INDEX node) { return ast_get_converted_type(node); }
};

struct ConstantCase {
  int type;
  const char* zero;
  const char* one;
  // The type of the real and imaginary parts. For the types that are not complex it repeats the
  // type itself, and the test tells the two kinds apart that way.
  int part_type;
};

constexpr ConstantCase kConstantCases[] = {
    {TYPE_INTEGER, "0", "1", TYPE_INTEGER},
    {TYPE_REAL, "0.0", "1.0", TYPE_REAL},
    {TYPE_DOUBLE_PRECISION, "0.0d0", "1.0d0", TYPE_DOUBLE_PRECISION},
    {TYPE_COMPLEX, "(0.0, 0.0)", "(1.0, 0.0)", TYPE_REAL},
    {TYPE_DOUBLE_COMPLEX, "(0.0d0, 0.0d0)", "(1.0d0, 0.0d0)", TYPE_DOUBLE_PRECISION},
};

TEST_F(TreeBuilders, ZeroAndOneOfEachNumericType) {
  for (const ConstantCase& c : kConstantCases) {
    for (const bool zero : {true, false}) {
      const AST_INDEX constant = zero ? TreeTool_BuildAZero(c.type) : TreeTool_BuildAOne(c.type);
      EXPECT_EQ(Real(constant), c.type);
      // Checked before Expr is called, because Expr makes the constant the value of an assignment
      // to a REAL variable, which may change its converted type.
      EXPECT_EQ(Converted(constant), c.type);
      const bool complex = c.part_type != c.type;
      EXPECT_EQ(ast_get_node_type(constant), complex ? COMPLEX_CONSTANT : CONSTANT);
      if (complex) EXPECT_EQ(Real(ast_get_son_n(constant, 2)), c.part_type);
      EXPECT_EQ(Expr(constant), zero ? c.zero : c.one) << TypeName(c.type);
    }
  }
  EXPECT_EQ(Expr(TreeTool_BuildIntegerConstant(-42)), "-42");
  // The argument is source text: it brings its own outer quotes, and the inner quote is already
  // doubled.
  EXPECT_EQ(Expr(TreeTool_BuildStringConstant("'it''s'")), "'it''s'");
}

TEST_F(TreeBuilders, ConstantsOfOtherTypesAreReported) {
  // Numeric constants make no sense for LOGICAL or CHARACTER. The builder first reports the type
  // by name and then fails its assertion, so both parts appear in the expected output.
  EXPECT_DEATH(TreeTool_BuildAZero(TYPE_LOGICAL),
               "TreeTool_BuildAZero invoked with type LOGICAL\nAssertion failed: file");
  EXPECT_DEATH(TreeTool_BuildAOne(TYPE_CHARACTER),
               "TreeTool_BuildAOne invoked with type CHARACTER\nAssertion failed: file");
}

// One operator with the types of its operands, the type of the result, and the types the operands
// are converted to once the node is built.
struct OperatorCase {
  int op;
  int left;
  int right;
  int result;
  int left_converted;
  int right_converted;
};

// A power converts only its exponent: the base keeps its own type.
constexpr OperatorCase kOperatorCases[] = {
    {BINARY_TIMES, TYPE_INTEGER, TYPE_REAL, TYPE_REAL, TYPE_REAL, TYPE_REAL},
    {BINARY_DIVIDE, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER},
    {BINARY_MINUS, TYPE_DOUBLE_PRECISION, TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_DOUBLE_PRECISION,
     TYPE_DOUBLE_PRECISION},
    {BINARY_LT, TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_LOGICAL, TYPE_DOUBLE_PRECISION,
     TYPE_DOUBLE_PRECISION},
    {BINARY_AND, TYPE_LOGICAL, TYPE_LOGICAL, TYPE_LOGICAL, TYPE_LOGICAL, TYPE_LOGICAL},
    {BINARY_CONCAT, TYPE_CHARACTER, TYPE_CHARACTER, TYPE_CHARACTER, TYPE_CHARACTER, TYPE_CHARACTER},
    {BINARY_EXPONENT, TYPE_REAL, TYPE_INTEGER, TYPE_REAL, TYPE_REAL, TYPE_INTEGER},
    {BINARY_EXPONENT, TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_DOUBLE_PRECISION, TYPE_REAL,
     TYPE_DOUBLE_PRECISION},
};

TEST_F(TreeBuilders, OperatorsTakeTheTypesOfTheTypeRules) {
  for (const OperatorCase& c : kOperatorCases) {
    const AST_INDEX left = Id(c.left, "l");
    const AST_INDEX right = Id(c.right, "r");
    const AST_INDEX node = TreeTool_BuildExprNode(c.op, left, right);
    const std::string what = ast_node_type_name(c.op);
    // The result need not be the type the operands meet in: REAL .lt. DOUBLE PRECISION converts
    // both sides to DOUBLE PRECISION but yields LOGICAL.
    EXPECT_EQ(Real(node), c.result) << what;
    EXPECT_EQ(Converted(left), c.left_converted) << what;
    EXPECT_EQ(Converted(right), c.right_converted) << what;
    // A new node converts to nothing until a context does.
    EXPECT_EQ(Converted(node), c.result) << what;
  }
  const AST_INDEX negated =
      TreeTool_BuildExprNode(UNARY_MINUS, Id(TYPE_COMPLEX, "z"), ast_null_node);
  EXPECT_EQ(Real(negated), TYPE_COMPLEX);
  const AST_INDEX not_node =
      TreeTool_BuildExprNode(UNARY_NOT, Id(TYPE_LOGICAL, "l"), ast_null_node);
  EXPECT_EQ(Real(not_node), TYPE_LOGICAL);
  // A COMPLEX operand decides the sum, so adding the REAL x leaves the result COMPLEX.
  const AST_INDEX sum = TreeTool_BuildExprNode(BINARY_PLUS, negated, Id(TYPE_REAL, "x"));
  EXPECT_EQ(Real(sum), TYPE_COMPLEX);
  EXPECT_EQ(Expr(sum), "-z + x");
  // An assignment is a statement and not an operator, so the expression builder refuses it.
  EXPECT_DEATH(TreeTool_BuildExprNode(ASSIGNMENT, Id(TYPE_REAL, "x"), Id(TYPE_REAL, "y")),
               "Assertion failed: file");
}

TEST_F(TreeBuilders, AssignmentConvertsItsValueToTheTarget) {
  const AST_INDEX value =
      TreeTool_BuildExprNode(BINARY_PLUS, Id(TYPE_REAL, "x"), TreeTool_BuildAOne(TYPE_REAL));
  const AST_INDEX assignment = TreeTool_BuildAssignment(Id(TYPE_INTEGER, "k"), value);
  EXPECT_EQ(Real(value), TYPE_REAL);
  // The sum keeps its own type, REAL; only the converted type follows the INTEGER target.
  EXPECT_EQ(Converted(value), TYPE_INTEGER);
  EXPECT_EQ(Text(assignment), "      k = x + 1.0\n");
}

TEST_F(TreeBuilders, ReplacingAnOperandRetypesTheExpressionUpToItsStatement) {
  const AST_INDEX b = Id(TYPE_REAL, "b");
  const AST_INDEX sum = TreeTool_BuildExprNode(BINARY_PLUS, Id(TYPE_REAL, "a"), b);
  const AST_INDEX product = TreeTool_BuildExprNode(BINARY_TIMES, sum, Id(TYPE_REAL, "c"));
  const AST_INDEX assignment = TreeTool_BuildAssignment(Id(TYPE_REAL, "y"), product);
  const AST_INDEX d = Id(TYPE_DOUBLE_PRECISION, "d");
  // The new node is returned and takes the place of b. The old one is detached, not freed, and now
  // belongs to the caller.
  EXPECT_EQ(TreeTool_TreeReplace(b, d), d);
  // The change climbs: d makes the sum DOUBLE PRECISION, and the sum does the same to the product.
  EXPECT_EQ(Real(sum), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Real(product), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Converted(sum), TYPE_DOUBLE_PRECISION);
  // The climb ends at the assignment. Its target y is still REAL, so the product is DOUBLE
  // PRECISION by itself but converted to REAL.
  EXPECT_EQ(Converted(product), TYPE_REAL);
  EXPECT_EQ(Text(assignment), "      y = (a + d) * c\n");
  EXPECT_EQ(ast_get_father(b), ast_null_node);
  tree_free(b);

  // Returns the STAR node that now holds the place of d, so the statement stays complete and can
  // still be printed while d is worked on elsewhere.
  const AST_INDEX star = TreeTool_TreeReplaceWithPlaceholder(d);
  EXPECT_EQ(ast_get_node_type(star), STAR);
  EXPECT_EQ(Text(assignment), "      y = (a + *) * c\n");
  // Unlike the replacement above, clipping puts nothing in the gap: the first operand of the
  // product becomes null, and the caller has to free the clipped sum.
  EXPECT_EQ(TreeTool_TreeClip(sum), sum);
  EXPECT_EQ(ast_get_son_n(product, 1), ast_null_node);
  tree_free(d);
  tree_free(sum);
}

TEST_F(TreeBuilders, TypesAreFixedInArgumentsAndBelowLoopControls) {
  const AST_INDEX x = Id(TYPE_REAL, "x");
  const AST_INDEX call = TreeTool_BuildCall("s", List({x}));
  const AST_INDEX sum = TreeTool_BuildExprNode(BINARY_PLUS, Id(TYPE_INTEGER, "i"),
                                               TreeTool_BuildAOne(TYPE_DOUBLE_PRECISION));
  // The new operand stands in an argument list, where no operator above it needs a new type. The
  // replacement must cope with that and leave the sum DOUBLE PRECISION.
  TreeTool_TreeReplace(x, sum);
  EXPECT_EQ(Real(sum), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Text(call), "      call s(i + 1.0d0)\n");
  tree_free(x);

  const AST_INDEX upper = Id(TYPE_INTEGER, "n");
  // The call built above becomes the body of the loop and is printed inside it, indented by one
  // step.
  const AST_INDEX loop = TreeTool_BuildInductiveDo(
      Id(TYPE_INTEGER, "g_i_"), TreeTool_BuildAOne(TYPE_INTEGER), upper, ast_null_node, call);
  const AST_INDEX minus =
      TreeTool_BuildExprNode(BINARY_MINUS, Id(TYPE_INTEGER, "m"), TreeTool_BuildAOne(TYPE_INTEGER));
  // The upper bound lies below the loop control, which is no arithmetic operator either, so the
  // climb has to end there too.
  TreeTool_TreeReplace(upper, minus);
  EXPECT_EQ(Real(minus), TYPE_INTEGER);
  EXPECT_EQ(Text(loop),
            "      do g_i_ = 1, m - 1\n"
            "        call s(i + 1.0d0)\n"
            "      enddo\n");
  tree_free(upper);
}

TEST_F(TreeBuilders, FixTypesStumblesOverNodesThatAreNoExpressions) {
  // A placeholder has no type rules, so retyping it is reported with the name of the node type
  // before the assertion fails.
  const AST_INDEX placeholder = ast_alloc(PLACE_HOLDER);
  EXPECT_DEATH(FixTypes(placeholder),
               "FixTypesInternal stumbles over node of type PLACE_HOLDER\nAssertion failed: file");
}

TEST_F(TreeBuilders, InvocationsSubscriptsAndCalls) {
  const AST_INDEX sine = TreeTool_BuildInvocation(TYPE_DOUBLE_PRECISION, "dsin",
                                                  List({Id(TYPE_DOUBLE_PRECISION, "d")}));
  EXPECT_EQ(Real(sine), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Real(ast_get_son_n(sine, 1)), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Expr(sine), "dsin(d)");
  // A null argument list prints as empty parentheses, the same form that an empty list gives for
  // the call further down.
  EXPECT_EQ(Expr(TreeTool_BuildInvocation(TYPE_REAL, "f", ast_null_node)), "f()");
  // The result type cannot be derived from the name, so the caller has to supply a real one; an
  // unknown type is refused.
  EXPECT_DEATH(TreeTool_BuildInvocation(TYPE_UNKNOWN, "f", ast_null_node),
               "Assertion failed: file");

  const AST_INDEX element = TreeTool_BuildSubscript(
      TYPE_COMPLEX, "g_z", List({Id(TYPE_INTEGER, "g_i_"), TreeTool_BuildIntegerConstant(3)}));
  EXPECT_EQ(Real(element), TYPE_COMPLEX);
  EXPECT_EQ(Expr(element), "g_z(g_i_, 3)");
  // This overload takes an identifier node instead of a name, and the element inherits the type of
  // that node.
  EXPECT_EQ(Real(TreeTool_BuildSubscript(Id(TYPE_INTEGER, "k"), Id(TYPE_INTEGER, "j"))),
            TYPE_INTEGER);
  EXPECT_DEATH(TreeTool_BuildSubscript(TYPE_NONE, "s", ast_null_node), "Assertion failed: file");
  EXPECT_DEATH(TreeTool_BuildSubscript(Id(TYPE_UNKNOWN, "u"), ast_null_node),
               "Assertion failed: file");

  const AST_INDEX call = TreeTool_BuildCall("AD_INTRINSIC_SETUP_FUNCTION_ID", List({}));
  // The second son of a CALL is an invocation whose first son is the subroutine's name. A
  // subroutine returns nothing, hence TYPE_NONE.
  EXPECT_EQ(Real(ast_get_son_n(ast_get_son_n(call, 2), 1)), TYPE_NONE);
  EXPECT_EQ(Text(call), "      call AD_INTRINSIC_SETUP_FUNCTION_ID()\n");
}

TEST_F(TreeBuilders, MakeBinaryNestsToTheRight) {
  // Four arguments are folded from the right: c and d form the innermost call, b joins it, and a
  // stays in the outer one.
  const AST_INDEX four = TreeTool_BuildInvocation(
      TYPE_REAL, "amax1",
      List({Id(TYPE_REAL, "a"), Id(TYPE_REAL, "b"), Id(TYPE_REAL, "c"), Id(TYPE_REAL, "d")}));
  // The tree is changed in place and the outer node is returned, so references to it stay usable.
  EXPECT_EQ(TreeTool_MakeBinary(four), four);
  EXPECT_EQ(Expr(four), "amax1(a, amax1(b, amax1(c, d)))");
  // The nested call sits in the last argument position and takes over the type of the outer
  // invocation.
  const AST_INDEX inner = list_last(ast_get_son_n(four, 2));
  EXPECT_EQ(Real(inner), TYPE_REAL);
  EXPECT_EQ(Converted(inner), TYPE_REAL);
  const AST_INDEX two = TreeTool_BuildInvocation(
      TYPE_INTEGER, "max", List({Id(TYPE_INTEGER, "i"), Id(TYPE_INTEGER, "j")}));
  // Two arguments are already binary and must stay as they are.
  TreeTool_MakeBinary(two);
  EXPECT_EQ(Expr(two), "max(i, j)");
}

TEST_F(TreeBuilders, GetVarFindsTheIdentifierOfAReference) {
  const AST_INDEX x = Id(TYPE_CHARACTER, "x");
  const AST_INDEX element = TreeTool_BuildSubscript(x, Id(TYPE_INTEGER, "i"));
  // A substring of an array element has two layers around the identifier, and GetVar must go
  // through both to reach x.
  const AST_INDEX substring = gen_node(SUBSTRING, element, TreeTool_BuildIntegerConstant(1),
                                       TreeTool_BuildIntegerConstant(2));
  EXPECT_EQ(TreeTool_GetVar(substring), x);
  EXPECT_EQ(TreeTool_GetVar(element), x);
  EXPECT_EQ(TreeTool_GetVar(x), x);
  // A constant names no variable, which is answered with the null node instead of a failed
  // assertion.
  EXPECT_EQ(TreeTool_GetVar(TreeTool_BuildAOne(TYPE_REAL)), ast_null_node);
}

TEST_F(TreeBuilders, FunctionEntriesAreResultVariables) {
  // The four symbols separate the conditions. f is the current function and e a function entry, so
  // both count; s is an entry but a subroutine, and h is a function but external.
  const fst_index_t f = fst_Index(sd(), "f");
  fst_PutFieldByIndex(sd(), f, SYMTAB_STORAGE_CLASS, SC_FUNCTION | SC_CURRENT_PROC | SC_LOCAL);
  const fst_index_t e = fst_Index(sd(), "e");
  fst_PutFieldByIndex(sd(), e, SYMTAB_STORAGE_CLASS, SC_FUNCTION | SC_ENTRY | SC_LOCAL);
  const fst_index_t s = fst_Index(sd(), "s");
  fst_PutFieldByIndex(sd(), s, SYMTAB_STORAGE_CLASS, SC_SUBROUTINE | SC_ENTRY);
  const fst_index_t h = fst_Index(sd(), "h");
  fst_PutFieldByIndex(sd(), h, SYMTAB_STORAGE_CLASS, SC_FUNCTION | SC_EXTERNAL);
  EXPECT_TRUE(TreeTool_IsFunctionEntry(sd(), "f"));
  EXPECT_TRUE(TreeTool_IsFunctionEntry(sd(), "e"));
  EXPECT_FALSE(TreeTool_IsFunctionEntry(sd(), "s"));
  EXPECT_FALSE(TreeTool_IsFunctionEntry(sd(), "h"));
  // A name that is not in the symbol table is simply no entry.
  EXPECT_FALSE(TreeTool_IsFunctionEntry(sd(), "unknown"));
}

TEST_F(TreeBuilders, CommentsAndPlaceholders) {
  // A generated comment is stored as a whole line behind its own mark.
  EXPECT_EQ(TreeTool_GetCommentText(TreeTool_BuildComment("--------")), "C--------");
  // Printing shows two marks: the one the printer puts in column one, and the one stored with the
  // text.
  EXPECT_EQ(Text(TreeTool_BuildComment("")), "C     C\n");
  EXPECT_EQ(TreeTool_GetCommentText(gen_node(COMMENT, ast_null_node)), "");
  EXPECT_DEATH(TreeTool_GetCommentText(Id(TYPE_REAL, "x")), "Assertion failed: file");

  const AST_INDEX unit = Parse({"      subroutine s", "      y = x", "      end"});
  const AST_INDEX assignment = list_first(get_stmts_in_scope(unit));
  // The markers become ordinary comment statements directly before and after the assignment. The
  // returned nodes can be recognised later by the two predicates.
  const AST_INDEX start = insertStartPlaceholder(assignment);
  const AST_INDEX end = insertEndPlaceholder(assignment);
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "C       C<<\n"
            "        y = x\n"
            "C       C>>\n"
            "      end\n");
  EXPECT_TRUE(isStartPlaceholder(start));
  EXPECT_FALSE(isStartPlaceholder(end));
  EXPECT_TRUE(isEndPlaceholder(end));
  // The predicate must also accept a statement that is no comment and answer false.
  EXPECT_FALSE(isEndPlaceholder(assignment));
}

// Generated comments written out as in a translation's output file: the
// whole text must survive behind the comment mark (the marker "*KORVEX*" is
// what users search for), also when a long text is cut.
TEST_F(TreeBuilders, GeneratedCommentsAreExportedWhole) {
  // A mark and 79 characters fill a line of 80 columns, so 100 characters give a second line with
  // its own mark and the remaining 21.
  const std::string long_text(100, 'x');
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"--------", {"C--------"}},
      {"*KORVEX* I/O statement contains active variables",
       {"C*KORVEX* I/O statement contains active variables"}},
      {"Inactive procedure or block data 'main' excluded from output",
       {"CInactive procedure or block data 'main' excluded from output"}},
      {"   KORVEX compiled on June, 1998.", {"C   KORVEX compiled on June, 1998."}},
      {"", {"C"}},
      {long_text, {"C" + long_text.substr(0, 79), "C" + long_text.substr(79)}},
  };
  const CommentHandlers handlers = TranslationCommentHandlers();
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    const AST_INDEX comment = TreeTool_BuildComment(c.text);
    // The lines arrive one by one through the callback, which copies them into strings and returns
    // 0; the export as a whole must then return 0 as well.
    const int result = unp_ExportLine(comment, "", kTranslationContinuation, &handlers,
                                      [&lines](std::string_view line) {
                                        lines.emplace_back(line);
                                        return 0;
                                      });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// Supplies a unit with a label inside an IF and another on a FORMAT, so that the tests can watch
// where labels go when statements are inserted next to them.
class StatementInsertion : public TreeBuilders {
 protected:
  void SetUp() override {
    TreeBuilders::SetUp();
    unit_ = Parse({
        "      subroutine s(x)",
        "      if (x .gt. 0.0) then",
        "   10   x = 1.0",
        "      endif",
        "   20 format (f10.3)",
        "      end",
    });
  }
  // Positions start at 1 and refer to the list as it is now. FORMAT is statement 2 at first and
  // statement 4 once a statement has been put on either side of the IF.
  AST_INDEX Statement(int position) { return list_retrieve(get_stmts_in_scope(unit_), position); }
  AST_INDEX Labelled() {
    // Goes from the IF to its first guard and from there to the first statement in it, the
    // assignment with label 10.
    const AST_INDEX guard = list_first(ast_get_son_n(Statement(1), 3));
    return list_first(ast_get_son_n(guard, 3));
  }
  static AST_INDEX New(const char* target) {
    return TreeTool_BuildAssignment(Id(TYPE_REAL, target), TreeTool_BuildAZero(TYPE_REAL));
  }
  AST_INDEX unit_ = ast_null_node;
};

TEST_F(StatementInsertion, ALabelMovesToTheStatementInsertedBeforeIt) {
  // From an expression of the statement, with the label moving.
  const AST_INDEX x = Labelled();
  TreeTool_InsertStmtBefore(New("a"), ast_get_son_n(x, 3), true);
  // Label 10 has already gone to a, so x has none left to give, and b lands without a label
  // between a and x.
  TreeTool_InsertStmtBefore(New("b"), x, true);
  // Here the position is the target of the assignment rather than the statement; the insertion
  // climbs to the statement that contains it.
  TreeTool_InsertStmtAfter(New("c"), ast_get_son_n(x, 2));
  EXPECT_EQ(Text(unit_),
            "      subroutine s(x)\n"
            "        if (x .gt. 0.0) then\n"
            "10        a = 0.0\n"
            "          b = 0.0\n"
            "          x = 1.0\n"
            "          c = 0.0\n"
            "        endif\n"
            "20      format (f10.3)\n"
            "      end\n");
}

TEST_F(StatementInsertion, APositionInAGuardCountsAsItsIf) {
  const AST_INDEX guard = list_first(ast_get_son_n(Statement(1), 3));
  // The condition belongs to no statement inside the IF, so a goes in front of the whole IF. Label
  // 10 stays on x = 1.0, because it is not the label of the IF.
  TreeTool_InsertStmtBefore(New("a"), ast_get_son_n(guard, 2), true);
  TreeTool_InsertStmtAfter(New("b"), guard);
  // FORMAT keeps its label: it is no executable statement.
  TreeTool_InsertStmtBefore(New("c"), Statement(4), true);
  EXPECT_EQ(Text(unit_),
            "      subroutine s(x)\n"
            "        a = 0.0\n"
            "        if (x .gt. 0.0) then\n"
            "10        x = 1.0\n"
            "        endif\n"
            "        b = 0.0\n"
            "        c = 0.0\n"
            "20      format (f10.3)\n"
            "      end\n");
}

TEST_F(StatementInsertion, AStatementOutsideAnyListCannotTakeNeighbours) {
  // A statement that has just been built is in no list, so there is nowhere to put a neighbour and
  // both insertions must fail.
  const AST_INDEX alone = New("a");
  EXPECT_DEATH(TreeTool_InsertStmtBefore(New("b"), alone, false), "Assertion failed: file");
  EXPECT_DEATH(TreeTool_InsertStmtAfter(New("b"), alone), "Assertion failed: file");
}

// Adds nothing to its base; the name groups the tests of the derivative helpers into a suite of
// their own.
class DerivativeHelpers : public TreeBuilders {};

TEST_F(DerivativeHelpers, CoercionWrapsTheExpressionWhereItStands) {
  const AST_INDEX i = Id(TYPE_INTEGER, "i");
  const AST_INDEX sum = TreeTool_BuildExprNode(BINARY_PLUS, i, Id(TYPE_DOUBLE_PRECISION, "d"));
  const AST_INDEX assignment = TreeTool_BuildAssignment(Id(TYPE_DOUBLE_PRECISION, "y"), sum);
  EXPECT_EQ(Converted(i), TYPE_DOUBLE_PRECISION);
  // The call takes the place of i in the sum, and i becomes its argument. That is why i goes back
  // to INTEGER while the call delivers the DOUBLE PRECISION the sum needs.
  const AST_INDEX call = KvtUtil_Coerce(i, TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Text(assignment), "      y = dble(i) + d\n");
  EXPECT_EQ(Converted(i), TYPE_INTEGER);
  EXPECT_EQ(Real(call), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Converted(call), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(Expr(KvtUtil_Coerce(Id(TYPE_REAL, "x"), TYPE_DOUBLE_COMPLEX)), "dcmplx(x)");
  EXPECT_STREQ(KvtUtil_CoercionName(TYPE_COMPLEX), "cmplx");
  EXPECT_STREQ(KvtUtil_CoercionName(TYPE_REAL), "real");
  // No conversion to INTEGER is offered: the name lookup answers null, and the coercion itself
  // fails its assertion.
  EXPECT_EQ(KvtUtil_CoercionName(TYPE_INTEGER), nullptr);
  EXPECT_DEATH(KvtUtil_Coerce(Id(TYPE_REAL, "x"), TYPE_INTEGER), "Assertion failed: file");
}

TEST_F(DerivativeHelpers, PartialsAndTemporariesComeFromTheVarTool) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  // Occupies r2_p in the symbol table, so the allocator must step from r1_p to r3_p.
  Symbols({"r2_p"});
  {
    TreeTool tt(unit);
    // Declared after the tree tool it refers to and therefore destroyed before it. The
    // declarations expected below are in the tree once this block has ended.
    VarTool vt(sd(), tt, "g", "_");
    EXPECT_EQ(TextOf(KvtUtil_AllocatePartial(vt, TYPE_REAL)), "r1_p");
    EXPECT_EQ(TextOf(KvtUtil_AllocatePartial(vt, TYPE_REAL)), "r3_p");
    EXPECT_EQ(vt.TempVarTag("r3_p"), kPartialTag);
    const AST_INDEX dims =
        List({gen_node(DIM, ast_null_node, TreeTool_gen_ID(TYPE_INTEGER, "g_pmax_"))});
    const AST_INDEX g =
        kvtUtil_BuildArrayIdent(vt, TYPE_REAL, ast_null_node, 1, 16, "@p@tres$", dims);
    EXPECT_EQ(TextOf(g), "g_rres_");
    EXPECT_EQ(TextOf(kvtUtil_BuildIdent(vt, TYPE_INTEGER, ast_null_node, 1, 9, "@pi$")), "g_i_");
    // Requested last but declared first in the text, since g_rres_ uses g_pmax_ as its bound.
    EXPECT_EQ(TextOf(kvtUtil_BuildParamIdent(vt, TYPE_INTEGER, ast_null_node, 1, 11, "@ppmax$")),
              "g_pmax_");
    const AST_INDEX product = kvtUtil_BuildBinaryExpr(
        BINARY_TIMES, g, kvtUtil_BuildUnaryExpr(UNARY_MINUS, TreeTool_BuildAOne(TYPE_REAL)));
    // The negative operand needs parentheses, because two operators may not follow each other in
    // Fortran.
    EXPECT_EQ(Expr(product), "g_rres_ * (-1.0)");
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        integer g_pmax_\n"
            "        integer g_i_\n"
            "        real r1_p, r3_p, g_rres_(g_pmax_)\n"
            "      end\n");
}

TEST_F(DerivativeHelpers, TypeAndLengthOfASymbol) {
  Symbols({"x"});
  Symbols({"c1", "c8", "cs"}, TYPE_CHARACTER);
  // The stored lengths cover three outcomes: 1 is the default and gives no length node, 8 gives
  // the constant 8, and -1 stands for an assumed length, printed as (*).
  fst_PutField(sd(), "c1", SYMTAB_CHAR_LENGTH, 1);
  fst_PutField(sd(), "c8", SYMTAB_CHAR_LENGTH, 8);
  fst_PutField(sd(), "cs", SYMTAB_CHAR_LENGTH, -1);
  const TypeAndLength x = kvtUtil_GetTypeAndLength(sd(), "x");
  EXPECT_EQ(x.type, TYPE_REAL);
  EXPECT_EQ(x.length, ast_null_node);
  EXPECT_EQ(kvtUtil_GetTypeAndLength(sd(), "c1").length, ast_null_node);
  const TypeAndLength c8 = kvtUtil_GetTypeAndLength(sd(), "c8");
  EXPECT_EQ(c8.type, TYPE_CHARACTER);
  EXPECT_EQ(TextOf(c8.length), "8");
  // The length node is placed in a declaration because its form shows best in the printed text,
  // t*(*).
  const AST_INDEX decl =
      gen_node(ARRAY_DECL_LEN, Id(TYPE_CHARACTER, "t"), kvtUtil_GetTypeAndLength(sd(), "cs").length,
               ast_null_node, ast_null_node);
  const AST_INDEX stmt =
      gen_node(TYPE_STATEMENT, ast_null_node,
               gen_node(TYPE_LEN, ast_alloc(CHARACTER), ast_null_node), List({decl}));
  EXPECT_EQ(Text(stmt), "      character, t*(*)\n");
  EXPECT_DEATH(kvtUtil_GetTypeAndLength(sd(), "unknown"), "Assertion failed: file");
}

TEST_F(DerivativeHelpers, AProcedureContextDeclaresBeforeItTakesItsAnchorsAway) {
  const AST_INDEX unit = Parse({"      subroutine s(x)", "      x = 2.0*x", "      end"});
  Symbols({"x"});
  ModuleTransInfo module;
  // The module takes ownership of the context. The pointer fetched below is borrowed from it and
  // ends with the module's entry.
  module.Add(std::make_unique<ProcTransInfo>("s", unit, sd(), "g", "_"));
  ProcTransInfo* info = module.Query("s");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(module.Query("t"), nullptr);
  EXPECT_EQ(info->scope(), unit);
  VarTool& vt = info->tva();
  const int number = vt.AllocateAugmentedIdent(TYPE_REAL, "@p@v", "x");
  // The identifier is requested to have g_x declared; the node itself is not needed and is freed.
  tree_free(vt.AugmentedIdent(TYPE_REAL, ast_null_node, number, 7, "@p@v", "x"));
  info->tt().InsertBeforeFirstExecStmt(TreeTool_BuildComment("set-up"));
  info->active_or_forced_entries().Add("s");
  // Destroys the context, which must write out the declaration of g_x while the places for
  // declarations and set-up are still marked in the tree. Neither info nor vt may be used after
  // this.
  module.Clear();
  EXPECT_EQ(Text(unit),
            "      subroutine s(x)\n"
            "        real g_x\n"
            "C       Cset-up\n"
            "        x = 2.0 * x\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
