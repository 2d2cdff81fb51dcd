// Refusal of constructs the translation does not handle, and the warnings
// for derivatives lost through types outside AD_SLICE (see the header).
#include "codegen/unsupported_constructs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compile_expr.h"
#include "codegen/hidden_names.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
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

// The procedure under check: its name, symbols and active variables (for the
// AD_SLICE check, every variable that carries an active value).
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
  message.Append(
      "%s: unsupported construct in procedure %s:\n",
      SourcePlace(proc.modulePath, proc.name, keyword, unp_UnparseToStrings(stmt)).c_str(),
      proc.name.c_str());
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

bool IsFortranFloatingType(int type) {
  return type == TYPE_REAL || type == TYPE_DOUBLE_PRECISION || type == TYPE_COMPLEX ||
         type == TYPE_DOUBLE_COMPLEX;
}

// Whether `expr` holds a reference to an active variable through floating
// subexpressions of any floating type, in AD_SLICE or not. Subscripts and
// INTEGER, LOGICAL or CHARACTER subexpressions (int(x), x .gt. 0) are not
// entered: what passes through them has no derivative in any slice.
bool HoldsActiveValue(AST_INDEX expr, const StringSet& actives) {
  if (expr == ast_null_node || !IsFortranFloatingType(ast_get_real_type(expr))) return false;
  switch (ast_get_node_type(expr)) {
    case IDENTIFIER:
      return actives.IsMember(IdentifierText(expr));
    case SUBSCRIPT:
      return HoldsActiveValue(ast_get_son_n(expr, 1), actives);
    case INVOCATION:
      for (AST_INDEX arg : InvocationArguments(expr)) {
        if (HoldsActiveValue(arg, actives)) return true;
      }
      return false;
    default:
      break;
  }
  for (int son = 1; son <= ast_son_count(ast_get_node_type(expr)); ++son) {
    if (HoldsActiveValue(ast_get_son_n(expr, son), actives)) return true;
  }
  return false;
}

bool IsOutsideSlice(int type) { return IsFortranFloatingType(type) && !isFloatingType(type); }

// The type of the outermost subexpression of `expr` whose floating type is
// outside AD_SLICE and that holds an active value (real(cmplx(x, 1.0)**2)),
// or TYPE_UNKNOWN: the differentiation does not look into it.
int OutsideSliceValueType(AST_INDEX expr, const StringSet& actives) {
  const int type = expr == ast_null_node ? TYPE_UNKNOWN : ast_get_real_type(expr);
  if (!IsFortranFloatingType(type)) return TYPE_UNKNOWN;
  if (IsOutsideSlice(type)) return HoldsActiveValue(expr, actives) ? type : TYPE_UNKNOWN;
  const int kind = ast_get_node_type(expr);
  if (kind == IDENTIFIER || kind == SUBSCRIPT) return TYPE_UNKNOWN;
  if (kind == INVOCATION) {
    for (AST_INDEX arg : InvocationArguments(expr)) {
      if (const int found = OutsideSliceValueType(arg, actives)) return found;
    }
    return TYPE_UNKNOWN;
  }
  for (int son = 1; son <= ast_son_count(kind); ++son) {
    if (const int found = OutsideSliceValueType(ast_get_son_n(expr, son), actives)) return found;
  }
  return TYPE_UNKNOWN;
}

// `what` names the value that loses its derivatives: the variable, or "a
// subexpression".
std::string SliceWarning(const ProcedureView& proc, AST_INDEX stmt, const std::string& what,
                         int type) {
  const char* slice = BindingGetOpt("AD_SLICE");
  StringBuffer message;
  message.Append("%s: warning: derivatives lost in procedure %s:\n",
                 SourcePlace(proc.modulePath, proc.name, what, unp_UnparseToStrings(stmt)).c_str(),
                 proc.name.c_str());
  message.Append("%s", StatementText(stmt).c_str());
  message.Append("%s is %s, a type not in AD_SLICE (%s):\n", what.c_str(), FortranTypeName(type),
                 slice != nullptr ? slice : "");
  message.Append("it carries no derivative, so derivatives do not pass through it\n");
  message.Append("and those that depend on it are zero.\n");
  message.Append("Add %c to AD_SLICE so that %s values carry derivatives.\n\n", TypeChar(type),
                 FortranTypeName(type));
  return message.str();
}

// The active variables and every variable of the procedure that an active
// one may flow into: a variable that only feeds a COMPLEX (t in t = x*2,
// z = t) is not active, since no derivative leaves it, yet it carries the
// value whose derivative the COMPLEX loses.
StringSet ActiveValueCarriers(const ProcScript& script) {
  StringSet carriers = script.local_actives;
  const SquareMatrix& flows = script.localDepMatrix;
  std::vector<int> pending;
  std::vector<bool> reached(static_cast<std::size_t>(flows.Size()) + 1, false);
  for (int i = 1; i <= std::min(flows.Size(), script.localNames.MaxIndex()); ++i) {
    if (script.local_actives.IsMember(script.localNames.FromIndex(i)->name())) pending.push_back(i);
  }
  while (!pending.empty()) {
    const int from = pending.back();
    pending.pop_back();
    for (int to = 1; to <= flows.Size(); ++to) {
      if (reached[static_cast<std::size_t>(to)] || !flows.Value(from, to)) continue;
      reached[static_cast<std::size_t>(to)] = true;
      pending.push_back(to);
      if (to <= script.localNames.MaxIndex()) carriers.Add(script.localNames.FromIndex(to)->name());
    }
  }
  return carriers;
}

// An active value stored in a variable of a floating type outside AD_SLICE,
// or passing through a subexpression of such a type on its way to a
// variable of the slice.
void CheckSliceLoss(const ProcedureView& proc, AST_INDEX unit, std::string& warnings) {
  for (AstIterator it(gen_get_stmt_list(unit), PreOrder, AST_ITER_STMTS_ONLY);
       it.Current() != ast_null_node; ++it) {
    const AST_INDEX stmt = it.Current();
    if (ast_get_node_type(stmt) != ASSIGNMENT) continue;
    const std::string variable = IdentName(TreeTool_GetVar(ast_get_son_n(stmt, 2)));
    const int type = kvtUtil_GetTypeAndLength(proc.symbols, variable).type;
    const AST_INDEX rhs = ast_get_son_n(stmt, 3);
    if (IsOutsideSlice(type)) {
      if (!HoldsActiveValue(rhs, proc.actives)) continue;
      warnings += SliceWarning(proc, stmt, variable, type);
    } else if (isFloatingType(type)) {
      const int lost = OutsideSliceValueType(rhs, proc.actives);
      if (lost == TYPE_UNKNOWN) continue;
      warnings += SliceWarning(proc, stmt, "a subexpression", lost);
    }
  }
}

// Calls `check` on every FUNCTION or SUBROUTINE of the module that is
// translated: one with a non-vacuous script.
void ForEachTranslatedProcedure(FortTree& tree, const ModuleScripts& scripts,
                                const std::string& modulePath,
                                const std::function<void(const ProcedureView&, AST_INDEX)>& check) {
  const AST_INDEX units = ast_get_son_n(ft_Root(tree), 1);
  for (AST_INDEX unit = list_first(units); unit != ast_null_node; unit = list_next(unit)) {
    const int kind = ast_get_node_type(unit);
    if (kind != SUBROUTINE && kind != FUNCTION) continue;
    const std::string name = IdentName(get_name_in_entry(unit));
    const ProcScript* script = scripts.Query(name);
    SymDescriptor* symbols = ft_SymGetTable(tree, name);
    if (script == nullptr || script->IsVacuous() || symbols == nullptr) continue;
    check({name, *symbols, script->local_actives, modulePath}, unit);
  }
}

}  // namespace

void RefuseUnsupportedConstructs(FortTree& tree, const ModuleScripts& scripts,
                                 const std::string& modulePath) {
  ForEachTranslatedProcedure(tree, scripts, modulePath, CheckProcedure);
}

std::string DerivativesLostOutsideSlice(FortTree& tree, const ModuleScripts& scripts,
                                        const std::string& modulePath) {
  std::string warnings;
  ForEachTranslatedProcedure(
      tree, scripts, modulePath, [&](const ProcedureView& proc, AST_INDEX unit) {
        const StringSet carriers = ActiveValueCarriers(*scripts.Query(proc.name));
        CheckSliceLoss({proc.name, proc.symbols, carriers, modulePath}, unit, warnings);
      });
  return warnings;
}

void RefuseReservedNames(const ModuleScripts& scripts, FortTree& tree,
                         const std::string& modulePath) {
  ForEachTranslatedProcedure(tree, scripts, modulePath, [](const ProcedureView& proc, AST_INDEX) {
    const std::optional<std::string> clash = ReservedNameClash(proc.symbols);
    if (!clash) return;
    StringBuffer message;
    message.Append("%s: procedure %s declares %s,\n",
                   SourcePlace(proc.modulePath, proc.name, *clash).c_str(), proc.name.c_str(),
                   clash->c_str());
    message.Append("the name of a runtime routine that its derivative code calls.\n");
    message.Append("Rename %s.\n", clash->c_str());
    KORVEX_FATAL(message.str());
  });
}

}  // namespace korvex
