// Derivative names of procedures, chosen for the whole program.
#include "driver/derivative_names_step.h"

#include <set>
#include <string>
#include <vector>

#include "codegen/kvt_compile.h"
#include "codegen/program_derivative_names.h"
#include "interproc/call_graph.h"
#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "semantics/symbol_table.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

using NameSet = std::set<std::string, std::less<>>;

// The symbols of one program unit, its own name among them.
struct UnitSymbols {
  std::string name;
  NameSet symbols;
};

// Only the first character of the value counts: a separator given as "__" yields "_". An unset or
// empty option yields an empty string.
std::string FirstCharacter(const char* option) {
  const char* value = BindingGetOpt(option);
  return value != nullptr && *value != '\0' ? std::string(1, *value) : std::string();
}

NameSet ProcedureNames(const CallGraph& graph) {
  NameSet names;
  for (CallGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    if (it.Current()->type == CGNT_Procedure) names.insert(it.Current()->procName);
  }
  return names;
}

// Walks the current AST table, so the caller must have selected the one that belongs to the tree.
void CollectUnits(FortTree& tree, std::vector<UnitSymbols>& units) {
  const AST_INDEX list = ast_get_son_n(ft_Root(tree), 1);
  for (AST_INDEX unit = list_first(list); unit != ast_null_node; unit = list_next(unit)) {
    // Comments stand in the same list as the program units and have no symbols.
    if (ast_get_node_type(unit) == COMMENT) continue;
    UnitSymbols symbols{UnitName(unit), {}};
    SymDescriptor* table = ft_SymGetTable(tree, symbols.name);
    if (table == nullptr) continue;
    fst_ForAll(*table, [&symbols](SymDescriptor& sd, fst_index_t row) {
      symbols.symbols.insert(fst_GetName(sd, row));
    });
    // Added explicitly, so that the unit's own name counts as taken even if its table has no row
    // for it.
    symbols.symbols.insert(symbols.name);
    units.push_back(std::move(symbols));
  }
}

// The units of one module; records the procedures the module names.
void CollectModule(Composition& composition, const std::string& path, const NameSet& procedures,
                   std::vector<UnitSymbols>& units, ProgramDerivativeNames& table) {
  FortranModule module;
  if (module.Open(path, nullptr) != 0) {
    KORVEX_FATAL(Format("Can't open module %s in context of program.\n", path.c_str()));
  }
  auto* treeAttr = module.AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  KORVEX_ASSERT(treeAttr != nullptr);
  if (treeAttr->NeedsSaving()) module.SaveAttribute(treeAttr);
  // The AST functions work on the selected table; the earlier selection is put back as soon as the
  // units are collected.
  Asttab* previous = ast_current();
  treeAttr->AstSelect();
  // The vector is shared by all modules, so this marks where the present module starts: with 3
  // units already collected and 2 added, the loop below visits indexes 3 and 4.
  const std::size_t first = units.size();
  CollectUnits(treeAttr->Tree(), units);
  ast_restore_selection(previous);
  std::vector<std::string> named;
  for (std::size_t i = first; i < units.size(); ++i) {
    for (const std::string& symbol : units[i].symbols) {
      // A procedure named by two units of the module is listed twice.
      if (procedures.count(symbol) != 0) named.push_back(symbol);
    }
  }
  table.SetModuleProcedures(path, named);
  // The names were copied into strings, so the collected units outlive the tree.
  module.DetachAttribute(treeAttr, CACHE_FLUSH_LRU);
  module.Close();
}

// The unit that holds `node`'s procedure (the containing unit of an entry).
bool HoldsProcedure(const UnitSymbols& unit, const CallGraphNode& node) {
  return unit.name == node.procName ||
         (node.containingProcName && unit.name == *node.containingProcName);
}

}  // namespace

// Works in two passes, because the last module may hold a caller whose symbols rule out a name. No
// name is chosen until the units of every module are collected.
void ChooseDerivativeNames(Composition& composition, const CallGraph& graph) {
  const NameSet procedures = ProcedureNames(graph);
  std::vector<UnitSymbols> units;
  ProgramDerivativeNames table;
  for (CompModulesIterator it(composition); it.Current() != nullptr; ++it) {
    CollectModule(composition, it.Current()->ReferenceFilePathName(), procedures, units, table);
  }
  const std::string prefix = FirstCharacter("AD_PREFIX");
  const std::string separator = FirstCharacter("AD_SEP");
  for (CallGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    const CallGraphNode& node = *it.Current();
    if (node.type != CGNT_Procedure) continue;
    // Points into the collected units, which is sound because that vector no longer grows in this
    // pass.
    std::vector<const NameSet*> scopes;
    for (const UnitSymbols& unit : units) {
      if (HoldsProcedure(unit, node) || unit.symbols.count(node.procName) != 0) {
        scopes.push_back(&unit.symbols);
      }
    }
    // The callback answers whether a candidate is taken. With prefix g and separator _, if a
    // caller of f has its own symbol g_f, the answer is true and the next candidate, g__f, is
    // tried.
    table.names().Choose(node.procName, prefix, separator, [&](std::string_view name) {
      if (procedures.count(name) != 0) return true;
      for (const NameSet* scope : scopes) {
        if (scope->count(name) != 0) return true;
      }
      return false;
    });
  }
  SetRunDerivativeNames(std::move(table));
}

}  // namespace korvex
