// Refusal of constructs the translation does not handle (see the header).
#include "codegen/unsupported_constructs.h"

#include <string>
#include <string_view>
#include <vector>

#include "codegen/hidden_names.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/unparser.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

const char* FortranTypeName(int type) {
  switch (type) {
    case TYPE_REAL:
      return "REAL";
    case TYPE_DOUBLE_PRECISION:
      return "DOUBLE PRECISION";
    case TYPE_COMPLEX:
      return "COMPLEX";
    case TYPE_DOUBLE_COMPLEX:
      return "DOUBLE COMPLEX";
    default:
      return TypeName(type);
  }
}

std::string StatementText(AST_INDEX stmt) {
  std::string text;
  for (const std::string& line : unp_UnparseToStrings(stmt)) text += line + "\n";
  return text;
}

// The procedure under check: its name, symbols and active variables.
struct ProcedureView {
  std::string name;
  SymDescriptor& symbols;
  const StringSet& actives;
  const std::string& modulePath;
};

// `keyword` opens the statement: the first line of the procedure that names
// it is the line the message gives.
[[noreturn]] void Refuse(const ProcedureView& proc, AST_INDEX stmt, std::string_view keyword,
                         const std::string& why) {
  StringBuffer message;
  message.Append("%s:%d: unsupported construct in procedure %s:\n", proc.modulePath.c_str(),
                 LineNaming(proc.modulePath, proc.name, keyword), proc.name.c_str());
  message.Append("%s", StatementText(stmt).c_str());
  message.Append("%s", why.c_str());
  KORVEX_FATAL(message.str());
}

// Dense gradients of equivalenced variables are equivalenced element by
// element, so members of different floating types (REAL with DOUBLE
// PRECISION, a REAL pair with a COMPLEX) would share gradient storage that
// means different derivatives in each: the derivatives come out wrong.
void CheckEquivalence(const ProcedureView& proc, AST_INDEX stmt) {
  for (AST_INDEX set = list_first(ast_get_son_n(stmt, 2)); set != ast_null_node;
       set = list_next(set)) {
    std::string active;
    std::vector<std::pair<std::string, int>> floating;
    for (AST_INDEX ref = list_first(ast_get_son_n(set, 1)); ref != ast_null_node;
         ref = list_next(ref)) {
      const std::string name = IdentName(TreeTool_GetVar(ref));
      const int type = kvtUtil_GetTypeAndLength(proc.symbols, name).type;
      if (!isFloatingType(type)) continue;
      floating.emplace_back(name, type);
      if (active.empty() && proc.actives.IsMember(name)) active = name;
    }
    if (active.empty()) continue;
    for (const auto& [name, type] : floating) {
      if (type == floating.front().second) continue;
      Refuse(proc, stmt, "equivalence",
             Format("EQUIVALENCE of %s (%s) with %s (%s) on the active path: derivatives of\n"
                    "variables of different types cannot share storage. Give them one type,\n"
                    "or copy between them by assignment.\n",
                    floating.front().first.c_str(), FortranTypeName(floating.front().second),
                    name.c_str(), FortranTypeName(type)));
    }
  }
}

void CheckProcedure(const ProcedureView& proc, AST_INDEX unit) {
  for (AstIterator it(gen_get_stmt_list(unit), PreOrder, AST_ITER_STMTS_ONLY);
       it.Current() != ast_null_node; ++it) {
    const AST_INDEX stmt = it.Current();
    if (ast_get_node_type(stmt) == EQUIVALENCE) CheckEquivalence(proc, stmt);
  }
}

}  // namespace

void RefuseUnsupportedConstructs(FortTree& tree, const ModuleScripts& scripts,
                                 const std::string& modulePath) {
  const AST_INDEX units = ast_get_son_n(ft_Root(tree), 1);
  for (AST_INDEX unit = list_first(units); unit != ast_null_node; unit = list_next(unit)) {
    const int kind = ast_get_node_type(unit);
    if (kind != SUBROUTINE && kind != FUNCTION) continue;
    const std::string name = IdentName(get_name_in_entry(unit));
    const ProcScript* script = scripts.Query(name);
    SymDescriptor* symbols = ft_SymGetTable(tree, name);
    if (script == nullptr || script->IsVacuous() || symbols == nullptr) continue;
    CheckProcedure({name, *symbols, script->local_actives, modulePath}, unit);
  }
}

}  // namespace korvex
