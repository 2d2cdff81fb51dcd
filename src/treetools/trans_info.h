// The translation context of a module: per procedure its node, its
// TreeTool and VarTool, the map from its entry statements and invocations
// to their activity descriptions, and the names of its active-or-forced
// entries and callees.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/ast_to_generic_map.h"
#include "treetools/tree_tool.h"
#include "treetools/var_tool.h"
#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

class ProcTransInfo : public NamedObject {
 public:
  // Places the TreeTool in `scope` and makes the VarTool on `symbols` with
  // the given prefix and separator (a character each, or empty).
  ProcTransInfo(std::string name, AST_INDEX scope, SymDescriptor& symbols, std::string_view prefix,
                std::string_view separator);
  // Destroys the VarTool first (which declares what is undeclared), then
  // the TreeTool (which takes its anchors away), the map and the two sets.
  ~ProcTransInfo() override;
  ProcTransInfo(const ProcTransInfo&) = delete;
  ProcTransInfo& operator=(const ProcTransInfo&) = delete;

  const char* ClassName() const override { return "ProcTransInfo"; }

  AST_INDEX scope() const { return scope_; }
  TreeTool& tt() const { return *tt_; }
  VarTool& tva() const { return *tva_; }
  AstToGenericMap& a2g() const { return *a2g_; }
  StringSet& active_or_forced_entries() const { return *active_or_forced_entries_; }
  StringSet& active_or_forced_callees() const { return *active_or_forced_callees_; }

 private:
  AST_INDEX scope_;
  std::unique_ptr<TreeTool> tt_;
  std::unique_ptr<VarTool> tva_;
  std::unique_ptr<AstToGenericMap> a2g_;
  std::unique_ptr<StringSet> active_or_forced_entries_;
  std::unique_ptr<StringSet> active_or_forced_callees_;
};

// Procedure name -> ProcTransInfo, in the order the procedures were added.
class ModuleTransInfo : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ModuleTransInfo"; }
  void Add(std::unique_ptr<ProcTransInfo> info) { AddEntry(std::move(info)); }
  // Null when the procedure has no translation context.
  ProcTransInfo* Query(std::string_view name) const {
    return static_cast<ProcTransInfo*>(QueryEntry(name));
  }
};

}  // namespace korvex
