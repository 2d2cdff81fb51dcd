// The declarations and set-up statements of a translated procedure, made
// with the calls and in the order the module translation uses, end up in
// the documented layout: dummy entry block, own declarations, generated
// parameters, generated types with COMMON, then SAVE, EXTERNAL and
// INTRINSIC statements, DATA, the set-up block and the executable part.
#include <gtest/gtest.h>

#include <memory>

#include "language/type_codes.h"
#include "syntax/ast_tree.h"
#include "syntax/statement_token.h"
#include "tree_tool_test_support.h"
#include "treetools/trans_info.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

// Runs one small function through the variable and tree tools and compares the printed result as a
// whole. VarTool hands out generated names and remembers what must be declared, while TreeTool
// inserts statements at the head of the declarations or of the executable part. The calls are made
// in an order that differs from the layout, so the expected text shows where each piece is placed.
// The context must be destroyed before the text is taken, which is why it lives in an inner block.
class TranslationLayout : public TreeToolTest {
 protected:
  static AST_INDEX Int(int value) { return TreeTool_BuildIntegerConstant(value); }
  static AST_INDEX IntId(const char* name) { return TreeTool_gen_ID(TYPE_INTEGER, name); }
  static AST_INDEX Dims(AST_INDEX upper) { return List({gen_node(DIM, ast_null_node, upper)}); }

  // if (g_p_ .gt. g_pmax_) then / print *, '...' / stop / endif
  static AST_INDEX Guard() {
    const AST_INDEX print =
        gen_node(PRINT, ast_null_node, ast_alloc(STAR),
                 List({TreeTool_BuildStringConstant("'Parameter g_p_ is greater than g_pmax_'")}));
    const AST_INDEX stop = gen_node(STOP, ast_null_node, ast_null_node);
    const AST_INDEX condition = TreeTool_BuildExprNode(BINARY_GT, IntId("g_p_"), IntId("g_pmax_"));
    const AST_INDEX guard = gen_node(GUARD, ast_null_node, condition, List({print, stop}));
    // The guards hang in a list as the third son of the IF, and a guard holds its condition as
    // second son and its statements as third.
    return gen_node(IF, ast_null_node, ast_null_node, List({guard}));
  }
};

TEST_F(TranslationLayout, ADenseFunctionGetsEveryGeneratedPartInPlace) {
  const AST_INDEX unit = Parse({
      "      function f(x)",
      "      real x",
      "      common /b/ c",
      "      data k /1/",
      "      f = x*c",
      "      end",
  });
  Symbols({"f", "x", "c", "k"});
  {
    // Ties the symbol table and the name parts g and _ to this unit. The closing brace ends its
    // life before the tree is printed.
    ProcTransInfo info("f", unit, sd(), "g", "_");
    VarTool& vt = info.tva();
    TreeTool& tt = info.tt();
    // Per-procedure set-up of the dense flavour.
    const AST_INDEX pmax = vt.TempParamIdent(TYPE_INTEGER, ast_null_node, 1, 11, "@ppmax$");
    // These calls are made for their side effect, the registration of g_i_ and g_p_ for
    // declaration. The returned identifier nodes go into no tree, so they are freed at once.
    tree_free(vt.TempIdent(TYPE_INTEGER, ast_null_node, 1, 9, "@pi$"));
    tree_free(vt.TempIdent(TYPE_INTEGER, ast_null_node, 1, 10, "@pp$"));
    // The bound is copied because pmax itself becomes part of another dimension list below, and a
    // node can have one father.
    tree_free(vt.TempIdent(TYPE_REAL, ast_null_node, 1, 16, "@p@tres$", std::nullopt,
                           Dims(tree_copy(pmax))));
    // Gradients of a formal and of a COMMON member; a temporary of a statement.
    const int gx = vt.AllocateAugmentedIdent(TYPE_REAL, "@p@v", "x");
    // Uses the number allocated for g_x just before. The formal gets the leading dimension ldg_x,
    // whereas the COMMON member c below is dimensioned with g_pmax_.
    tree_free(
        vt.AugmentedIdent(TYPE_REAL, ast_null_node, gx, 7, "@p@v", "x", Dims(IntId("ldg_x"))));
    tree_free(vt.AugmentedIdent(TYPE_REAL, ast_null_node, 1, 7, "@p@v", "c", Dims(pmax)));
    // Registers r1_v, which is deleted again below and must therefore be missing from the expected
    // REAL statement.
    tree_free(vt.TempIdent(TYPE_REAL, ast_null_node, 1, 2, "@t@d$v"));
    vt.AddIntrinsic("real", 0);
    // The external function also has a type, so g_h shows up twice in the text: in the REAL
    // statement and in EXTERNAL.
    vt.AddExternal("g_h", TYPE_REAL, ast_null_node, 12);
    vt.AddSave("/g_b/");
    // The name of the generated block is derived from /b/ by the same pattern as variable names
    // and becomes /g_b/, matching the SAVE entry above.
    const AST_INDEX common_elt = gen_node(
        COMMON_ELT, gen_leaf(IDENTIFIER, vt.TempName(TYPE_NONE, 1, "/@p@v/", "/b/").c_str(), 3),
        List({gen_node(ARRAY_DECL_LEN, TreeTool_gen_ID(TYPE_REAL, "g_c"), ast_null_node,
                       ast_null_node, ast_null_node)}));
    vt.AddCommonStmt(gen_node(COMMON, ast_null_node, List({common_elt})));
    // Unreferenced temporaries are not declared.
    vt.DeleteTempIdent("r1_v");
    tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment(""));
    tt.InsertBeforeFirstDeclStmt(
        gen_node(ENTRY, ast_null_node, IntId("dummy_f_"), List({IntId("g_rres_")})));
    tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment(""));
    // Has to follow the deletion of r1_v, since it declares the identifiers still registered at
    // this point.
    vt.DeclareUndeclared();
    // Guard, then identification of the procedure for the intrinsic handlers.
    tt.InsertBeforeFirstExecStmt(Guard());
    const AST_INDEX id_decl = gen_node(
        TYPE_STATEMENT, ast_null_node, gen_node(TYPE_LEN, ast_alloc(INTEGER), ast_null_node),
        List({gen_node(ARRAY_DECL_LEN, IntId("AD_INTRINSIC_FUNCTION_ID"), ast_null_node,
                       ast_null_node, ast_null_node)}));
    // Suppresses the comma after the type, so the text reads "integer AD_INTRINSIC_FUNCTION_ID".
    ast_put_display(id_decl, kDisplayNoComma);
    tt.InsertTypeStmt(id_decl);
    tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(""));
    tt.InsertBeforeFirstExecStmt(TreeTool_BuildCall(
        "AD_INTRINSIC_SETUP_FUNCTION_ID",
        List({IntId("AD_INTRINSIC_FUNCTION_ID"), TreeTool_BuildStringConstant("'f'")})));
    tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(""));
    // Inserted last and so printed first, directly after the function's own DATA statement and
    // ahead of the executable statements.
    tt.InsertBeforeFirstExecStmt(gen_node(
        DATA, ast_null_node,
        List({gen_node(DATA_ELT, List({IntId("AD_INTRINSIC_FUNCTION_ID")}), List({Int(0)}))})));
    // Although added at the very end, the PARAMETER statement is printed before the arrays,
    // because g_pmax_ must have its value where it serves as a bound.
    vt.AddParameterStmt(
        gen_node(PARAMETER, ast_null_node, List({gen_node(PARAM_ELT, IntId("g_pmax_"), Int(10))})));
  }
  EXPECT_EQ(Text(unit),
            "      function f(x)\n"
            "C       C\n"
            "        entry dummy_f_(g_rres_)\n"
            "C       C\n"
            "        real x\n"
            "        common /b/ c\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_\n"
            "        real g_rres_(g_pmax_), g_x(ldg_x), g_c(g_pmax_), g_h\n"
            "        common /g_b/ g_c\n"
            "        integer AD_INTRINSIC_FUNCTION_ID\n"
            "        save /g_b/\n"
            "        external g_h\n"
            "        intrinsic real\n"
            "        data k /1/\n"
            "        data AD_INTRINSIC_FUNCTION_ID /0/\n"
            "C       C\n"
            "        call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID, 'f')\n"
            "C       C\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        f = x * c\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
