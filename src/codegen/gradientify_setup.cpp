// Set-up and finish of the gradient code of one procedure.
#include "codegen/gradientify_setup.h"

#include <string>

#include "codegen/translation_flags.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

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

}  // namespace

std::unique_ptr<ProcGradients> GradientifyInit(VarTool& vt) {
  return std::make_unique<ProcGradients>(vt, CurrentTranslationFlags(),
                                         OptIsTrue("AD_TESSALINE_USE_64_PTR"));
}

void GradientifyGuardPValue(ProcGradients& gradients) {
  if (!gradients.vector() || gradients.flags().suppress_num_cols) return;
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
  if (gradients.handles_64bit() && gradients.UsedNoHandle()) {
    vt.AddParameterStmt(
        ParameterStmt(gradients.NoHandle(),
                      kvtUtil_BuildUnaryExpr(UNARY_MINUS, TreeTool_BuildIntegerConstant(1))));
  }
}

}  // namespace korvex
