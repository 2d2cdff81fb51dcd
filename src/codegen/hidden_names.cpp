// Names hidden by a program unit's declarations, and the runtime names no
// unit may declare.
#include "codegen/hidden_names.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "language/intrinsics.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Runtime names by prefix: the library routines of the intrinsic handlers
// (value and first-derivative forms), the sparse gradient operations in
// both families, and the calls knapp expands.
constexpr std::array<std::string_view, 7> kReservedPrefixes = {
    "vxd_", "vxv_", "tsl_", "tslv_", "ad_intrinsic_", "ad_sparse_", "ad_dense",
};

// Runtime routines with names of their own: the procedure set-up and the
// exception reports of each type.
constexpr std::array<std::string_view, 5> kReservedNames = {
    "vxsfid", "vxexcs", "vxexcd", "vxexcc", "vxexcz",
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool HidesRow(SymDescriptor& sd, fst_index_t row) {
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  const auto storage_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
  // Common block names and labels live apart from procedure names, and a
  // statement function's dummy is known only inside its statement.
  if ((object_class & (OC_IS_COMMON_NAME | OC_IS_STMT_FUNC_DUMMY)) != 0) return false;
  if ((storage_class & SC_STMT_LABEL) != 0) return false;
  const bool intrinsic =
      (object_class & OC_IS_EXECUTABLE) != 0 && (storage_class & (SC_INTRINSIC | SC_GENERIC)) != 0;
  return !intrinsic;
}

}  // namespace

bool HidesName(SymDescriptor& sd, std::string_view name) {
  const fst_index_t row = fst_QueryIndex(sd, name);
  return row >= 0 && HidesRow(sd, row);
}

std::vector<std::string> HiddenIntrinsicNames(SymDescriptor& sd) {
  std::vector<std::string> names;
  fst_ForAll(sd, [&names](SymDescriptor& table, fst_index_t row) {
    const std::string& name = fst_GetName(table, row);
    if (builtins_isBuiltinFunction(name) && HidesRow(table, row)) names.push_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

void NoteHiddenNames(TreeTool& tt, SymDescriptor& sd) {
  const std::vector<std::string> names = HiddenIntrinsicNames(sd);
  if (names.empty()) return;
  std::string text(kHiddenNamesNote);
  for (const std::string& name : names) text += " " + name;
  Asttab* previous = ast_select(tt.table());
  tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(text));
  ast_restore_selection(previous);
}

void RefuseHiddenIntrinsicCalls(TreeTool& tt, SymDescriptor& sd, AST_INDEX unit) {
  Asttab* previous = ast_select(tt.table());
  for (AstIterator it(unit); it.Current() != ast_null_node; ++it) {
    if (ast_get_node_type(it.Current()) != INVOCATION) continue;
    const AST_INDEX function = ast_get_son_n(it.Current(), 1);
    if (ast_get_node_type(function) != IDENTIFIER) continue;
    const std::string name = string_table_get_text(ast_get_symbol(function));
    if (!builtins_isBuiltinFunction(name) || !HidesName(sd, name)) continue;
    const fst_index_t row = fst_QueryIndex(sd, name);
    if ((fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS) & SC_STMT_FUNC) != 0) continue;
    StringBuffer message;
    message.Append("Procedure %s declares %s, but its derivative code needs the intrinsic\n",
                   fst_ProcName(sd).c_str(), name.c_str());
    message.Append("%s, which that declaration hides.\n", name.c_str());
    message.Append("Rename %s in %s.\n", name.c_str(), fst_ProcName(sd).c_str());
    KORVEX_FATAL(message.str());
  }
  ast_restore_selection(previous);
}

bool IsReservedRuntimeName(std::string_view name) {
  const std::string lower = Lower(name);
  if (std::find(kReservedNames.begin(), kReservedNames.end(), lower) != kReservedNames.end()) {
    return true;
  }
  return lower == "ad_intrinsic_function_id" ||
         std::any_of(kReservedPrefixes.begin(), kReservedPrefixes.end(),
                     [&lower](std::string_view prefix) { return lower.rfind(prefix, 0) == 0; });
}

std::optional<std::string> ReservedNameClash(SymDescriptor& sd) {
  std::optional<std::string> clash;
  fst_ForAll(sd, [&clash](SymDescriptor& table, fst_index_t row) {
    const std::string& name = fst_GetName(table, row);
    const auto object_class =
        static_cast<int>(fst_GetFieldByIndex(table, row, SYMTAB_OBJECT_CLASS));
    // A common block's name is no variable or procedure of the unit.
    if ((object_class & OC_IS_COMMON_NAME) != 0) return;
    if (!clash && IsReservedRuntimeName(name)) clash = name;
  });
  return clash;
}

}  // namespace korvex
