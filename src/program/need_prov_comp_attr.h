// NeedProvCompAttr: the program-wide view of what every module defines and
// calls. The first pass maps each defined procedure to its module (and finds
// a second main program or a second definition); the second pass checks
// every call against the definition it reaches: undefined procedures,
// result types, argument counts and argument types.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "program/composition.h"
#include "semantics/proc_interface.h"
#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

// A defined procedure's interface together with the module that defines it.
class ProcModuleMapEntry : public ProcInterface {
 public:
  ProcModuleMapEntry() = default;
  ProcModuleMapEntry(const ProcInterface& definition, std::string_view module)
      : ProcInterface(definition), moduleName(module) {}

  const char* ClassName() const override { return "ProcModuleMapEntry"; }
  // The module's path, then the interface fields.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  std::string moduleName;
};

// Defined procedures keyed by name.
class ProcModuleMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ProcModuleMap"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<ProcModuleMapEntry>();
  }
  ProcModuleMapEntry* GetEntry(std::string_view name) const {
    return static_cast<ProcModuleMapEntry*>(QueryEntry(name));
  }
};

class ProcModuleMapIterator {
 public:
  explicit ProcModuleMapIterator(const ProcModuleMap& map) : map_(map) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  ProcModuleMapEntry* Current() const {
    return static_cast<ProcModuleMapEntry*>(map_.GetEntryByIndex(position_));
  }

 private:
  const ProcModuleMap& map_;
  int position_ = 0;
};

class NeedProvCompAttr : public CompositionCheckAttr {
 public:
  explicit NeedProvCompAttr(AttributedFile* file) : CompositionCheckAttr(file) {}

  const OrderedSetOfStrings& CheckErrors() const override { return errs; }
  const OrderedSetOfStrings& CheckWarnings() const override { return warnings; }

  bool DependentOptionUpCall(std::string_view optionName) const override;
  // Both passes over the modules of the composition.
  int ComputeUpCall() override;
  // needs, provides, errs, programName, then warnings: a program stopped by
  // a warning must stop again when the attribute comes from the cache.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  // First pass for one module: its defined procedures.
  void AddProvides(std::string_view modulePath, const NeedProvSet& provides);
  // Second pass for one module: its calls against the definitions.
  void CheckNeeds(std::string_view modulePath, const NeedProvSet& needs);
  // A module whose interface could not be computed.
  void ReportMissingInterface(std::string_view modulePath);
  // Compares one call with the definition it reaches; messages go to errs
  // or warnings.
  void CompareCallWithDefinition(const ProcInterface& call, const ProcModuleMapEntry& definition);

  void Reset();

  ProcModuleMap needs;  // always empty
  ProcModuleMap provides;
  std::string programName;  // empty until a main program is met
  OrderedSetOfStrings errs;
  OrderedSetOfStrings warnings;

 private:
  void AddProgramUnit(std::string_view modulePath, const ProcInterface& program);
  void AddDefinition(std::string_view modulePath, const ProcInterface& definition);
  // Where the first main program was defined, for the second one's message.
  std::string programModule_;
};

}  // namespace korvex
