// Entry points of a module and symbol facts for the summaries.
#include "program/summary_entries.h"

#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"

namespace korvex {

namespace {

// An unnamed main program is known to the symbol table by this name.
constexpr const char* kUnnamedProgram = "main";

// A unit of another type is skipped with its whole body, so its statements are not searched for
// ENTRY either.
bool IsSummarizedUnit(int type) {
  return type == FUNCTION || type == SUBROUTINE || type == PROGRAM;
}

// Only a PROGRAM has a substitute name; another unit without an identifier gets "".
std::string UnitName(AST_INDEX unit) {
  const AST_INDEX name = get_name_in_entry(unit);
  if (ast_get_node_type(name) == IDENTIFIER) return SummaryLeafText(name);
  return ast_get_node_type(unit) == PROGRAM ? kUnnamedProgram : "";
}

// Each ENTRY is passed on with the unit as its container and the unit's name as its parent. A unit
// without a statement list has none.
void VisitEntryStatements(AST_INDEX unit, const std::string& unitName,
                          const std::function<void(const SummaryEntryPoint&)>& visit) {
  const AST_INDEX body = gen_get_stmt_list(unit);
  if (ast_node(body) == nullptr) return;
  for (AstIterator it(body, PreOrder, AST_ITER_FULL_WALK); it.Current() != ast_null_node; ++it) {
    const AST_INDEX node = it.Current();
    if (ast_get_node_type(node) != ENTRY) continue;
    visit({node, unit, SummaryLeafText(get_name_in_entry(node)), unitName});
  }
}

}  // namespace

std::string SummaryLeafText(AST_INDEX leaf) {
  // Null nodes and lists are turned away before the symbol is read from the node.
  if (ast_node(leaf) == nullptr || is_list(leaf)) return "";
  const char* text = string_table_get_text(ast_get_symbol(leaf));
  return text != nullptr ? text : "";
}

void ForEachSummaryEntryPoint(AST_INDEX root,
                              const std::function<void(const SummaryEntryPoint&)>& visit) {
  if (ast_node(root) == nullptr) return;
  const AST_INDEX units = ast_get_son_n(root, 1);
  if (!is_list(units)) return;
  for (AST_INDEX unit = list_first(units); unit != ast_null_node; unit = list_next(unit)) {
    if (!IsSummarizedUnit(ast_get_node_type(unit))) continue;
    const std::string name = UnitName(unit);
    // The empty parent is what tells a unit from an ENTRY.
    visit({unit, unit, name, std::nullopt});
    VisitEntryStatements(unit, name, visit);
  }
}

// For an unknown name the row stays -1 and both classes stay 0, so the class tests all answer
// false; callers that need the symbol must check Found().
SummarySymbol LookupSummarySymbol(SymDescriptor& sd, const std::string& name) {
  SummarySymbol symbol;
  symbol.row = fst_QueryIndex(sd, name);
  if (symbol.row < 0) return symbol;
  symbol.objectClass = static_cast<int>(fst_GetFieldByIndex(sd, symbol.row, SYMTAB_OBJECT_CLASS));
  symbol.storageClass = static_cast<int>(fst_GetFieldByIndex(sd, symbol.row, SYMTAB_STORAGE_CLASS));
  return symbol;
}

}  // namespace korvex
