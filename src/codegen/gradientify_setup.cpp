// Set-up and finish of the gradient code of one procedure.
#include "codegen/gradientify_setup.h"

#include <string>

#include "codegen/hidden_names.h"
#include "codegen/interface_rewrite_support.h"
#include "codegen/intrinsic_names.h"
#include "codegen/translation_flags.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/statement_token.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Builds the gradient objects of a procedure and completes the derivative code once its body is
// generated. GradientifyInit makes the ProcGradients that the other functions share by reference,
// and they reach the declarations and statements through its VarTool. GradientifyFinishProcedure
// sets the order at the end: statements at the top of the executable part first, then the closing
// declarations, then a check of the calls. The guard and the PARAMETER statement both take the
// maximum from PmaxIdent, so the name tested is the name defined.
const RegisterOption kReadOptions[] = {RegisterOption("AD_TESSALINE_USE_64_PTR")};

AST_INDEX ListOf(AST_INDEX element) {
  const AST_INDEX list = list_create(ast_null_node);
  list_insert_last(list, element);
  return list;
}

// PARAMETER (name = value)
AST_INDEX ParameterStmt(AST_INDEX name, AST_INDEX value) {
  return gen_node(PARAMETER, ast_null_node, ListOf(gen_node(PARAM_ELT, name, value)));
}

// A statement whose type already carries a length, such as integer*8, is not plain. That also
// rejects the statements SplitLongHandleDeclarations inserts, so meeting one again would not split
// it twice.
bool IsPlainIntegerStatement(AST_INDEX stmt) {
  if (ast_get_node_type(stmt) != TYPE_STATEMENT) return false;
  const AST_INDEX type_len = ast_get_son_n(stmt, 2);
  return ast_get_node_type(ast_get_son_n(type_len, 1)) == INTEGER &&
         ast_get_son_n(type_len, 2) == ast_null_node;
}

// Declarations "integer g_x*8" are refused by compilers: the handles move
// into a statement "integer*8 g_x" right after their own statement, which
// stays in place (possibly empty) for the procedure's tree tool.
void SplitLongHandleDeclarations(AST_INDEX scope) {
  for (AST_INDEX stmt : StatementsOf(scope)) {
    if (!IsPlainIntegerStatement(stmt)) continue;
    const AST_INDEX list = ast_get_son_n(stmt, 3);
    AST_INDEX moved = ast_null_node;
    AST_INDEX length = ast_null_node;
    for (AST_INDEX e = list_first(list); e != ast_null_node;) {
      // Read before the element can leave the list, since list_remove_node would cut the walk
      // short.
      const AST_INDEX next = list_next(e);
      if (ast_get_son_n(e, 2) != ast_null_node) {
        if (moved == ast_null_node) {
          moved = list_create(ast_null_node);
          // One copy, taken before the element's own length is freed, serves all names moved from
          // this statement: integer i, g_x*8, g_y*8 becomes integer i and integer*8 g_x, g_y.
          length = tree_copy_with_type(ast_get_son_n(e, 2));
        }
        tree_free(TreeTool_TreeClip(ast_get_son_n(e, 2)));
        list_insert_last(moved, list_remove_node(e));
      }
      e = next;
    }
    if (moved == ast_null_node) continue;
    const AST_INDEX type_len = gen_node(TYPE_LEN, ast_alloc(INTEGER), length);
    const AST_INDEX declaration = gen_node(TYPE_STATEMENT, ast_null_node, type_len, moved);
    ast_put_display(declaration, ast_get_display(declaration) | kDisplayNoComma);
    list_insert_after(stmt, declaration);
  }
}

}  // namespace

std::unique_ptr<ProcGradients> GradientifyInit(VarTool& vt) {
  return std::make_unique<ProcGradients>(vt, CurrentTranslationFlags(),
                                         OptIsTrue("AD_TESSALINE_USE_64_PTR"));
}

void GradientifyGuardPValue(ProcGradients& gradients) {
  // Only the vector flavour has a column count, and with suppress_num_cols PutNumColsFirst adds no
  // such argument, so there is nothing to compare.
  if (!gradients.vector() || gradients.flags().suppress_num_cols) return;
  gradients.KeepNumCols();
  const AST_INDEX p = gradients.NumColsIdent();
  const AST_INDEX pmax = gradients.PmaxIdent();
  const std::string text =
      Format("'Parameter %s is greater than %s'", string_table_get_text(ast_get_symbol(p)),
             string_table_get_text(ast_get_symbol(pmax)));
  const AST_INDEX print =
      gen_node(PRINT, ast_null_node, ast_alloc(STAR), ListOf(TreeTool_BuildStringConstant(text)));
  const AST_INDEX stop = gen_node(STOP, ast_null_node, ast_null_node);
  const AST_INDEX body = ListOf(print);
  list_insert_last(body, stop);
  // Strictly greater, so a run that uses the full maximum passes: with a maximum of 5, 5 columns
  // run and 6 stop.
  const AST_INDEX condition = TreeTool_BuildExprNode(BINARY_GT, p, pmax);
  const AST_INDEX guard = gen_node(GUARD, ast_null_node, condition, body);
  gradients.vt().tree_tool().InsertBeforeFirstExecStmt(
      gen_node(IF, ast_null_node, ast_null_node, ListOf(guard)));
}

void GradientifyFini(ProcGradients& gradients) {
  VarTool& vt = gradients.vt();
  if (gradients.vector()) {
    vt.AddParameterStmt(ParameterStmt(gradients.PmaxIdent(),
                                      TreeTool_BuildIntegerConstant(gradients.flags().pmax)));
  }
  if (gradients.handles_64bit()) SplitLongHandleDeclarations(vt.tree_tool().scope());
  if (gradients.handles_64bit() && gradients.UsedNoHandle()) {
    vt.AddParameterStmt(
        ParameterStmt(gradients.NoHandle(),
                      kvtUtil_BuildUnaryExpr(UNARY_MINUS, TreeTool_BuildIntegerConstant(1))));
  }
}

void GradientifyFinishProcedure(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX unit,
                                const std::string& name, const std::string& modulePath) {
  GradientifyGuardPValue(gradients);
  SetupFunctionId(info.tt(), name);
  NoteHiddenNames(info.tt(), info.tva().symbols(), unit);
  GradientifyFini(gradients);
  // Comes last because the scan must see every call in the finished procedure, and a hit ends the
  // run.
  if (const auto hidden = HiddenIntrinsicCalled(info.tt(), info.tva().symbols(), unit)) {
    RefuseHiddenIntrinsicCall(info.tva().symbols(), *hidden, modulePath);
  }
}

}  // namespace korvex
