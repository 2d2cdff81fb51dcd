// Translation scripts: what the activity analysis found for each procedure
// of a module, condensed into what its translation needs (activity of its
// entry points and call sites, its local names and dependences, its active
// locals). They are cached with the module and in its translation state
// file, so their persisted form is part of both file formats.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "activity/square_matrix.h"
#include "treetools/interface_desc.h"
#include "treetools/name_ref_map.h"
#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

class ProcScript : public NamedObject {
 public:
  ProcScript() = default;
  explicit ProcScript(std::string name) : NamedObject(std::move(name)) {}
  ProcScript(const ProcScript& other);
  ProcScript& operator=(const ProcScript& other);

  const char* ClassName() const override { return "ProcScript"; }
  // entries, callsites, local_actives, localNames, localDepMatrix.
  int WriteUpCall(FormattedFile& file) const override;
  // Each member is emptied first; the first failing read ends with -1.
  int ReadUpCall(FormattedFile& file) override;

  // No active local and no active or forced entry point or call site.
  bool IsVacuous() const;

  InterfaceDesc entries;
  InterfaceDesc callsites;
  NameRefMap localNames;
  SquareMatrix localDepMatrix{0};
  StringSet local_actives;
};

// Procedure name -> ProcScript.
class ModuleScripts : public NamedObjectTable {
 public:
  ModuleScripts() = default;
  ModuleScripts(const ModuleScripts& other);
  ModuleScripts& operator=(const ModuleScripts& other);
  ModuleScripts(ModuleScripts&&) noexcept = default;
  ModuleScripts& operator=(ModuleScripts&&) noexcept = default;

  const char* ClassName() const override { return "ModuleScripts"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  void Add(std::unique_ptr<ProcScript> script) { AddEntry(std::move(script)); }
  ProcScript* Query(std::string_view name) const {
    return static_cast<ProcScript*>(QueryEntry(name));
  }
  ProcScript* ScriptAt(int index) const { return static_cast<ProcScript*>(GetEntryByIndex(index)); }

  // Every script vacuous (so an empty table is vacuous).
  bool IsVacuous() const;
  // Sorted by name side by side: the same number of scripts, each pair with
  // equal entries, call sites and active locals. Names, local numbering and
  // dependences are not compared: they do not change the generated code.
  bool operator==(const ModuleScripts& other) const;
};

}  // namespace korvex
