// Variable summaries: for each procedure and ENTRY of a module, its floating
// variables with the dependences that assignments make between them, the
// relevant variables (those visible at its interface or used at its call
// sites) named by storage, what every call site passes, and the exact
// storage aliases of the relevant variables. The interprocedural activity
// problems start from these; they never reopen a tree.
//
// Also the per-edge binding of caller variables to callee variables
// (CallSiteBinding) that the binding problem fills.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/square_matrix.h"
#include "program/local_global_ref.h"
#include "treetools/index_set.h"
#include "treetools/name_ref_map.h"
#include "treetools/name_to_name_table.h"
#include "util/named_object_table.h"

namespace korvex {

class FormattedFile;
class FortTree;
class ModuleProcSummaries;
class ModuleCommonSummaries;

// What one call passes: per 0-based position the storage of a floating
// variable passed there (or none) and its type code (0 when none).
class CallSiteActuals {
 public:
  explicit CallSiteActuals(int numActuals = 0);
  CallSiteActuals(const CallSiteActuals& other);
  CallSiteActuals& operator=(const CallSiteActuals& other);
  CallSiteActuals(CallSiteActuals&&) noexcept = default;
  CallSiteActuals& operator=(CallSiteActuals&&) noexcept = default;

  int NumberActuals() const { return static_cast<int>(actuals_.size()); }
  // None for an empty slot or a position out of range.
  const LocalGlobalRef* GetActual(int position) const;
  int GetActualType(int position) const;
  // A position out of range is an assertion report.
  void InstallActual(int position, std::unique_ptr<LocalGlobalRef> ref, int type);

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  std::vector<std::unique_ptr<LocalGlobalRef>> actuals_;
  std::vector<int> actual_types_;
};

// One call site, keyed by its call-site id: the variable that receives the
// result when the invocation is the whole right side of an assignment, and
// the actuals.
class CallSiteInfo : public IntegerObject {
 public:
  CallSiteInfo() = default;  // empty, for reading
  CallSiteInfo(int callSiteId, std::unique_ptr<LocalGlobalRef> ref, CallSiteActuals csa);

  const char* ClassName() const override { return "CallSiteInfo"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  int GetCallSiteId() const { return key(); }
  const LocalGlobalRef* GetLocalGlobalRef() const { return ref_.get(); }
  const CallSiteActuals& GetCallSiteActuals() const { return csa_; }

 private:
  std::unique_ptr<LocalGlobalRef> ref_;
  CallSiteActuals csa_;
};

class CallSiteInfoMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "CallSiteInfoMap"; }
  std::unique_ptr<IntegerObject> NewEntry() const override;
  CallSiteInfo* Lookup(int callSiteId) const {
    return static_cast<CallSiteInfo*>(QueryEntry(callSiteId));
  }
};

class ProcVarSummary : public NamedObject {
 public:
  ProcVarSummary() = default;  // empty, for reading
  ProcVarSummary(std::string name, std::unique_ptr<LocalGlobalRefMap> summaryInternalNames,
                 NameRefMap summaryNames, SquareMatrix summaryDepMatrix, NameRefMap localNames,
                 SquareMatrix localDepMatrix, std::vector<int> summaryToLocalMask,
                 CallSiteInfoMap callSiteInfoMap, NameToNameTable summaryOverlaps);

  const char* ClassName() const override { return "ProcVarSummary"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  const std::string& Name() const { return name(); }
  // Summary index 1..m -> storage of the relevant variable.
  const LocalGlobalRefMap& GetSummaryInternalNames() const { return *summaryInternalNames_; }
  // Summary index 1..m -> name of the relevant variable.
  const NameRefMap& GetSummaryNames() const { return summaryNames_; }
  // Local index 1..n -> name of the floating variable.
  const NameRefMap& GetLocalNames() const { return localNames_; }
  int GetNumLocalNames() const { return localNames_.MaxIndex(); }
  int GetNumSummaryNames() const { return summaryNames_.MaxIndex(); }
  const SquareMatrix& GetLocalDepMatrix() const { return localDepMatrix_; }
  const SquareMatrix& GetSummaryDepMatrix() const { return summaryDepMatrix_; }
  // Floating variable -> relevant variable with exactly its storage.
  const NameToNameTable& GetSummaryOverlaps() const { return summaryOverlaps_; }
  const CallSiteInfoMap& GetCallSiteInfoMap() const { return callSiteInfoMap_; }
  // Summary index k (1 <= k <= m) -> local index; anything else is an
  // assertion report.
  int GetLocalIndex(int summaryIndex) const;

 private:
  std::unique_ptr<LocalGlobalRefMap> summaryInternalNames_ = std::make_unique<LocalGlobalRefMap>();
  NameRefMap localNames_;
  NameRefMap summaryNames_;
  CallSiteInfoMap callSiteInfoMap_;
  SquareMatrix localDepMatrix_;
  SquareMatrix summaryDepMatrix_;
  std::vector<int> summaryToLocalMask_;  // entries 1..m; entry 0 unused
  NameToNameTable summaryOverlaps_;
};

// One variable summary per procedure and ENTRY, keyed by name, in the order
// of the module walk.
class ModuleVarSummaries : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ModuleVarSummaries"; }
  std::unique_ptr<NamedObject> NewEntry() const override;
  ProcVarSummary* Lookup(std::string_view name) const {
    return static_cast<ProcVarSummary*>(QueryEntry(name));
  }
};

// The variable summaries of a checked tree (its entry points as for the
// procedure summaries; BLOCK DATA units get none). Floating types are those
// whose letter occurs in `slice`.
std::unique_ptr<ModuleVarSummaries> CollectVarSummaries(FortTree& tree,
                                                        const ModuleProcSummaries& procSummaries,
                                                        const ModuleCommonSummaries& commons,
                                                        std::string_view slice);
// The same with the run's AD_SLICE.
std::unique_ptr<ModuleVarSummaries> CollectVarSummaries(FortTree& tree,
                                                        const ModuleProcSummaries& procSummaries,
                                                        const ModuleCommonSummaries& commons);

// How the variables of a caller and of a callee are bound at one call-graph
// edge: per caller variable index (1..num_callers) the set of callee indices
// it is bound to, and the converse. The indices are the computed-variable
// indices of the two procedures.
class CallSiteBinding : public NamedObject {
 public:
  CallSiteBinding() = default;  // empty, for reading
  CallSiteBinding(std::string edgeName, int numCallers, int numCallees);

  const char* ClassName() const override { return "CallSiteBinding"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  const std::string& GetEdgeName() const { return name(); }
  int NumCallers() const { return static_cast<int>(caller_to_callees_.size()); }
  int NumCallees() const { return static_cast<int>(callee_to_callers_.size()); }
  // Indices out of range are assertion reports.
  void AddCalleeToCallees(int callerIndex, int calleeIndex);
  void AddCallerToCallers(int calleeIndex, int callerIndex);
  // None when nothing is bound there (or the index is out of range).
  const IndexSet* GetCallees(int callerIndex) const;
  const IndexSet* GetCallers(int calleeIndex) const;

 private:
  using Sets = std::vector<std::optional<IndexSet>>;
  static int WriteSets(FormattedFile& file, const Sets& sets);
  static int ReadSets(FormattedFile& file, Sets& sets);

  Sets caller_to_callees_;  // position i-1 for caller index i
  Sets callee_to_callers_;
};

class CallSiteBindingMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "CallSiteBindingMap"; }
  std::unique_ptr<NamedObject> NewEntry() const override;
  CallSiteBinding* Lookup(std::string_view edgeName) const {
    return static_cast<CallSiteBinding*>(QueryEntry(edgeName));
  }
};

}  // namespace korvex
