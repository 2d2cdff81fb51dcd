// Anchors, generated declarations and insertion points of TreeTool, checked
// on small parsed procedures against their exact unparsed text.
#include "treetools/tree_tool.h"

#include <gtest/gtest.h>

#include <memory>

#include "language/type_codes.h"
#include "tree_tool_test_support.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

// Each test builds a small procedure tree, mostly by parsing a few fixed-form lines, lets a
// TreeTool edit it and checks the result. While the tool lives, the statement list also holds its
// anchors and two groups of type statements, one statement per declarable type in each group. Its
// destructor takes out the anchors and the type statements left empty, so tests of the final text
// end an inner scope before unparsing, while tests of the anchors look before that. The tool must
// be gone before TearDown destroys the tree table it works on.
class TreeToolInsertion : public TreeToolTest {
 protected:
  static AST_INDEX Comment(const char* text) { return TreeTool_BuildComment(text); }
  static AST_INDEX NameStatement(int node_type, const char* name) {
    return gen_node(node_type, ast_null_node, List({TreeTool_gen_ID(TYPE_REAL, name)}));
  }
};

// Every insertion point used once or twice on a procedure that has
// statements of every kind the anchors look at.
TEST_F(TreeToolInsertion, EveryInsertionPointLandsInItsPlace) {
  const AST_INDEX unit = Parse({
      "      function f(x)",
      "      implicit double precision (a-h)",
      "      parameter (n = 3)",
      "      real x(n)",
      "   10 format (f10.3)",
      "      entry e(x)",
      "      data k /1/",
      "      f = x(1)",
      "      return",
      "      end",
  });
  {
    TreeTool tt(unit);
    // Repeated inserts at this point keep the order of the calls, so entry 1 stays above entry 2,
    // and both land above the procedure's own implicit statement.
    tt.InsertBeforeFirstDeclStmt(Comment("dummy entry 1"));
    tt.InsertBeforeFirstDeclStmt(Comment("dummy entry 2"));
    tt.DeclareParamVariable(TYPE_INTEGER, "g_pmax_", ast_null_node, ast_null_node);
    tt.InsertParameterStmt(
        gen_node(PARAMETER, ast_null_node,
                 List({gen_node(PARAM_ELT, TreeTool_gen_ID(TYPE_INTEGER, "g_pmax_"),
                                TreeTool_BuildIntegerConstant(10))})));
    // The double precision name is declared before the real one, yet real comes first in the text:
    // a name joins the statement of its type, and those stand in type-code order whatever the
    // order of the calls.
    tt.DeclareVariable(TYPE_DOUBLE_PRECISION, "g_k", ast_null_node, ast_null_node);
    tt.DeclareVariable(TYPE_REAL, "g_x", ast_null_node, ast_null_node);
    tt.InsertCommonStmt(Comment("common"));
    tt.InsertEquivalenceStmt(Comment("equivalence"));
    tt.DeclareIntrinsic("sin");
    // An external with a type shows up twice: g_h joins g_x in the real statement and also gets an
    // external statement.
    tt.DeclareExternal("g_h", TYPE_REAL);
    tt.SaveVariable("g_k");
    tt.InsertTypeStmt(Comment("type statement"));
    // Here the newest insert goes on top, the reverse of the first-declaration point, so exec 2
    // ends up above exec 1. A caller that needs a sequence has to insert it backwards.
    tt.InsertBeforeFirstExecStmt(Comment("exec 1"));
    tt.InsertBeforeFirstExecStmt(Comment("exec 2"));
  }
  // The generated declarations follow the procedure's own format and entry statements but precede
  // its data statement.
  EXPECT_EQ(Text(unit),
            "      function f(x)\n"
            "C       Cdummy entry 1\n"
            "C       Cdummy entry 2\n"
            "        implicit double precision (a-h)\n"
            "        parameter (n = 3)\n"
            "        real x(n)\n"
            "10      format (f10.3)\n"
            "        entry e(x)\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        real g_x, g_h\n"
            "        double precision g_k\n"
            "C       Ccommon\n"
            "C       Cequivalence\n"
            "C       Ctype statement\n"
            "        save g_k\n"
            "        external g_h\n"
            "        intrinsic sin\n"
            "        data k /1/\n"
            "C       Cexec 2\n"
            "C       Cexec 1\n"
            "        f = x(1)\n"
            "        return\n"
            "      end\n");
}

// The statement function and the data statement separate the declarations from the first
// executable statement, so the last two anchors cannot be neighbours here. The walk through the
// list then proves that nothing unexpected stands between the first three.
TEST_F(TreeToolInsertion, AnchorsStandWhereTheirStatementsBelong) {
  const AST_INDEX unit = Parse({
      "      subroutine s(x)",
      "      real x",
      "C     a comment among the declarations",
      "      g(t) = t*2.0",
      "      data k /1/",
      "      x = g(x)",
      "      end",
  });
  TreeTool tt(unit);
  const AST_INDEX list = get_stmts_in_scope(unit);
  EXPECT_EQ(list_first(list), tt.first_decl_anchor());
  EXPECT_EQ(ast_get_node_type(list_next(tt.other_decl_anchor())), STMT_FUNCTION);
  EXPECT_EQ(ast_get_node_type(list_prev(tt.first_exec_anchor())), DATA);
  EXPECT_EQ(ast_get_node_type(list_next(tt.first_exec_anchor())), ASSIGNMENT);
  // The generated type statements of both kinds follow the procedure's own
  // declarations and comments, in type-code order.
  AST_INDEX stmt = list_next(tt.first_decl_anchor());
  EXPECT_EQ(ast_get_node_type(stmt), TYPE_STATEMENT);  // real x
  stmt = list_next(stmt);
  EXPECT_EQ(TreeTool_GetCommentText(stmt), "C     a comment among the declarations");
  // Round 0 walks the type statements of the parameter group and round 1 those of the other
  // variables. Each group ends at its own anchor, which is why the anchor is checked after the
  // eight types.
  for (int round = 0; round < 2; ++round) {
    for (int node_type :
         {INTEGER, REAL, DOUBLE_PRECISION, COMPLEX, DOUBLE_COMPLEX, LOGICAL, CHARACTER, EXACT}) {
      stmt = list_next(stmt);
      ASSERT_EQ(ast_get_node_type(stmt), TYPE_STATEMENT);
      // Son 2 of a type statement is a list whose first element carries the type keyword node; son
      // 3 holds the declared names.
      EXPECT_EQ(ast_get_node_type(ast_get_son_n(ast_get_son_n(stmt, 2), 1)), node_type);
    }
    stmt = list_next(stmt);
    EXPECT_EQ(stmt, round == 0 ? tt.param_decl_anchor() : tt.other_decl_anchor());
  }
}

TEST_F(TreeToolInsertion, NothingRemainsOfAnUnusedTool) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  const std::string before = Text(unit);
  {
    TreeTool tt(unit);
    // Four anchors (first declaration, parameter, other declaration, first executable) and eight
    // type statements in each of two groups make 4 + 16 = 20 entries in a procedure that had none.
    EXPECT_EQ(list_length(get_stmts_in_scope(unit)), 4 + 2 * 8);
    // With no statement functions, data or executable statements, the last two anchors are direct
    // neighbours.
    EXPECT_EQ(list_next(tt.other_decl_anchor()), tt.first_exec_anchor());
  }
  EXPECT_EQ(Text(unit), before);
  EXPECT_TRUE(list_empty(get_stmts_in_scope(unit)));
}

// The node is built by hand because it must carry a null node in place of a statement list. The
// inserted call can only appear in the text if the tool has hung a new list on the unit.
TEST_F(TreeToolInsertion, AProcedureWithoutStatementListGetsOne) {
  const AST_INDEX unit = gen_node(SUBROUTINE, ast_null_node, ast_null_node,
                                  TreeTool_gen_ID(TYPE_NONE, "s"), ast_null_node, ast_null_node);
  {
    TreeTool tt(unit);
    tt.InsertBeforeFirstExecStmt(TreeTool_BuildCall("t", ast_null_node));
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        call t\n"
            "      end\n");
}

TEST_F(TreeToolInsertion, DeclarationsCarryLengthAndDimensions) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  {
    TreeTool tt(unit);
    // The first DIM has no lower bound and unparses as g_pmax_ alone; the second has both bounds
    // and unparses as 0:5.
    const AST_INDEX dims =
        List({gen_node(DIM, ast_null_node, TreeTool_gen_ID(TYPE_INTEGER, "g_pmax_")),
              gen_node(DIM, TreeTool_BuildIntegerConstant(0), TreeTool_BuildIntegerConstant(5))});
    const AST_INDEX eight = TreeTool_BuildIntegerConstant(8);
    tt.DeclareVariable(TYPE_CHARACTER, "c", dims, eight);
    tt.DeclareVariable(TYPE_INTEGER, "g_ires_", ast_null_node, eight);
    tt.DeclareVariable(TYPE_COMPLEX, "g_z", dims, ast_null_node);
    // TYPE_NONE is accepted but declares nothing, so g_t is missing from the expected text.
    tt.DeclareVariable(TYPE_NONE, "g_t", ast_null_node, ast_null_node);
    // Although declared last, l comes first in the text because the parameter group stands above
    // the group of other variables.
    tt.DeclareParamVariable(TYPE_LOGICAL, "l", ast_null_node, ast_null_node);
    // The tool made copies.
    tree_free(dims);
    tree_free(eight);
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        logical l\n"
            "        integer g_ires_*8\n"
            "        complex g_z(g_pmax_, 0:5)\n"
            "        character c(g_pmax_, 0:5)*8\n"
            "      end\n");
}

// A save statement takes ten names. The eleventh opens a new statement, which is placed above the
// full one, while names within a statement keep their call order.
TEST_F(TreeToolInsertion, ElevenSavedNamesMakeTwoSaveStatementsNewestFirst) {
  const AST_INDEX unit = Parse({"      subroutine s", "      x = 1.0", "      end"});
  {
    TreeTool tt(unit);
    for (const char* name : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"}) {
      tt.SaveVariable(name);
    }
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        save a11\n"
            "        save a1, a2, a3, a4, a5, a6, a7, a8, a9, a10\n"
            "        x = 1.0\n"
            "      end\n");
}

// Type statements also hold ten names, but a new one goes below the full one, unlike save: 21
// names give statements of 10, 10 and 1 in ascending order. The integer i starts its own statement
// because it belongs to the other group.
TEST_F(TreeToolInsertion, ParameterTypeStatementsSplitAfterTenNamesToo) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  {
    TreeTool tt(unit);
    for (int i = 1; i <= 21; ++i) {
      tt.DeclareParamVariable(TYPE_INTEGER, "p" + std::to_string(i), ast_null_node, ast_null_node);
    }
    tt.DeclareVariable(TYPE_INTEGER, "i", ast_null_node, ast_null_node);
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        integer p1, p2, p3, p4, p5, p6, p7, p8, p9, p10\n"
            "        integer p11, p12, p13, p14, p15, p16, p17, p18, p19, p20\n"
            "        integer p21\n"
            "        integer i\n"
            "      end\n");
}

TEST_F(TreeToolInsertion, TypeStatementsEmptiedByOthersAreRemovedAndOthersKept) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  {
    TreeTool tt(unit);
    tt.DeclareVariable(TYPE_REAL, "a", ast_null_node, ast_null_node);
    tt.DeclareVariable(TYPE_LOGICAL, "b", ast_null_node, ast_null_node);
    // A later pass takes the only declaration of REAL away again.
    const AST_INDEX real_stmt = list_next(list_next(tt.param_decl_anchor()));
    ASSERT_EQ(ast_get_node_type(real_stmt), TYPE_STATEMENT);
    // Unlinking the entry and then freeing it leaves an empty name list. The destructor must
    // therefore go by what the list holds at the end, not by whether something was once declared
    // there.
    tree_free(list_remove_first(ast_get_son_n(real_stmt, 3)));
  }
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        logical b\n"
            "      end\n");
}

// EXPECT_DEATH runs its statement in a child process, so a failed assertion there leaves tt usable
// for the checks that follow.
TEST_F(TreeToolInsertion, ViolatedPreconditionsAreAssertionReports) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  // The constructor needs a program unit; an identifier node is refused.
  EXPECT_DEATH(TreeTool bad(TreeTool_gen_ID(TYPE_REAL, "x")), "Assertion failed: file");
  TreeTool tt(unit);
  EXPECT_DEATH(tt.DeclareVariable(TYPE_UNKNOWN, "x", ast_null_node, ast_null_node),
               "Assertion failed: file");
  // Valid type codes run from 0 to 14, so 15 is the first one outside the table.
  EXPECT_DEATH(tt.DeclareVariable(15, "x", ast_null_node, ast_null_node), "Assertion failed: file");
  // A label or error type has no type keyword to declare it with.
  EXPECT_DEATH(tt.DeclareVariable(TYPE_LABEL, "x", ast_null_node, ast_null_node),
               "Assertion failed: file");
  EXPECT_DEATH(tt.DeclareParamVariable(TYPE_ERROR, "x", ast_null_node, ast_null_node),
               "Assertion failed: file");
  EXPECT_DEATH(tt.DeclareExternal("g_f", TYPE_UNKNOWN), "Assertion failed: file");
}

}  // namespace
}  // namespace korvex::testing_support
