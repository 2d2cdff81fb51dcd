// Procedure summaries: what interprocedural work needs to know of each
// procedure and ENTRY of a module without reopening its tree — its kind, its
// formal parameters, where a function keeps its result, and every call it
// makes with a description of each actual argument. The call graph is built
// from these, so call sites keep source order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/local_global_ref.h"
#include "util/named_object_table.h"

namespace korvex {

class FormattedFile;
class FortTree;

enum ProcType : std::int32_t {
  ProcType_SUB = 0,
  ProcType_PGM = 1,
  ProcType_FUN = 2,
  ProcType_BDATA = 3,
  ProcType_DUMMY = 4,
  ProcType_ILLEGAL = 5,
};

// Kinds of formal and actual parameters (a bit set).
inline constexpr std::int32_t PARAM_FORMAL = 0x001;
inline constexpr std::int32_t PARAM_GLOBAL = 0x002;
inline constexpr std::int32_t PARAM_LOCAL = 0x004;
inline constexpr std::int32_t PARAM_TEMP = 0x008;
inline constexpr std::int32_t PARAM_PROC = 0x010;
inline constexpr std::int32_t PARAM_INTRINSIC = 0x020;
inline constexpr std::int32_t PARAM_CONST = 0x040;
inline constexpr std::int32_t PARAM_CONST_EXPR = 0x080;
inline constexpr std::int32_t PARAM_RETURN = 0x100;
inline constexpr std::int32_t PARAM_ARRAY = 0x200;

// Names of actuals that stand for no variable.
inline constexpr const char* kCompilerTempName = "compiler_temp";
inline constexpr const char* kConstExprName = "const_expr";
inline constexpr const char* kReturnLabelName = "*";

// Longest names the persisted form keeps.
inline constexpr unsigned kFormalNameMax = 256;
inline constexpr unsigned kCallNameMax = 80;

class ParameterListEntry {
 public:
  ParameterListEntry() = default;
  ParameterListEntry(std::int32_t ptype, std::string pname, std::int32_t atype)
      : ptype_(ptype), pname_(std::move(pname)), atype_(atype) {}

  std::int32_t type() const { return ptype_; }
  const std::string& name() const { return pname_; }
  std::int32_t argtype() const { return atype_; }

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  std::int32_t ptype_ = 0;
  std::string pname_;
  std::int32_t atype_ = 0;
};

class ActualListEntry {
 public:
  ActualListEntry() = default;
  ActualListEntry(std::string pname, std::int32_t ptype, std::int32_t offset, std::int32_t size)
      : ptype_(ptype), pname_(std::move(pname)), field_{offset, size} {}

  std::int32_t Type() const { return ptype_; }
  const std::string& Name() const { return pname_; }
  // Position 0 the byte offset, 1 the byte size.
  std::int32_t GetField(int position) const;

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  std::int32_t ptype_ = 0;
  std::string pname_;
  std::array<std::int32_t, 2> field_{};
};

// The count in front of a persisted list; a negative count fails to read.
int WriteListCount(FormattedFile& file, int count);
int ReadListCount(FormattedFile& file, int& count);

// A list of entries that writes itself as a signed count and the entries,
// with a current position for First/Next walks.
template <class Entry>
class SummaryList {
 public:
  void Append(Entry entry) { entries_.push_back(std::move(entry)); }
  int Count() const { return static_cast<int>(entries_.size()); }
  const Entry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  const std::vector<Entry>& Entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Null at the end.
  const Entry* First() const {
    position_ = 0;
    return Current();
  }
  const Entry* Next() const {
    if (position_ < entries_.size()) ++position_;
    return Current();
  }

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  const Entry* Current() const {
    return position_ < entries_.size() ? &entries_[position_] : nullptr;
  }

  std::vector<Entry> entries_;
  mutable std::size_t position_ = 0;
};

template <class Entry>
int SummaryList<Entry>::Write(FormattedFile& file) const {
  if (WriteListCount(file, Count()) != 0) return -1;
  for (const Entry& entry : entries_) {
    if (entry.Write(file) != 0) return -1;
  }
  return 0;
}

template <class Entry>
int SummaryList<Entry>::Read(FormattedFile& file) {
  int count = 0;
  if (ReadListCount(file, count) != 0) return -1;
  for (int i = 0; i < count; ++i) {
    Entry entry;
    if (entry.Read(file) != 0) return -1;
    entries_.push_back(std::move(entry));
  }
  return 0;
}

using ParameterList = SummaryList<ParameterListEntry>;
using ActualList = SummaryList<ActualListEntry>;

class CallSite {
 public:
  CallSite() = default;
  CallSite(std::string entryName, std::int32_t id, bool isFunction, bool isProcParam)
      : entry_name_(std::move(entryName)),
        callsite_id_(id),
        entry_is_function_(isFunction),
        entry_is_proc_param_(isProcParam) {}

  // The callee's name as written at the call.
  const std::string& Name() const { return entry_name_; }
  // The node number of the call's INVOCATION, unique within the module.
  std::int32_t Id() const { return callsite_id_; }
  bool CalleeIsFunction() const { return entry_is_function_; }
  bool CalleeIsProcParameter() const { return entry_is_proc_param_; }
  const ActualList& GetActuals() const { return alist_; }
  ActualList& GetActuals() { return alist_; }

  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  std::string entry_name_;
  std::int32_t callsite_id_ = -1;
  bool entry_is_function_ = false;
  bool entry_is_proc_param_ = false;
  ActualList alist_;
};

using CallSites = SummaryList<CallSite>;

class ProcSummary : public NamedObject {
 public:
  // An empty summary, filled by reading.
  ProcSummary() = default;
  ProcSummary(std::string name, ProcType procType, std::int32_t entryId,
              std::optional<std::string> parentName);

  const char* ClassName() const override { return "ProcSummary"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;
  // The summary on standard error.
  void Dump() const;

  ProcType procType() const { return procType_; }
  const ParameterList& formalParamList() const { return formalParamList_; }
  ParameterList& formalParamList() { return formalParamList_; }
  std::int32_t entry_id() const { return entry_id_; }
  // None for a main entry.
  const std::optional<std::string>& parent_name() const { return parent_name_; }
  const CallSites& calls() const { return calls_; }
  CallSites& calls() { return calls_; }
  // The storage of a function entry's result; null otherwise.
  const LocalGlobalRef* entry_ref() const { return entry_ref_.get(); }
  void set_entry_ref(std::unique_ptr<LocalGlobalRef> ref) { entry_ref_ = std::move(ref); }

 private:
  ProcType procType_ = ProcType_ILLEGAL;
  ParameterList formalParamList_;
  std::int32_t entry_id_ = -1;
  std::optional<std::string> parent_name_;
  CallSites calls_;
  std::unique_ptr<LocalGlobalRef> entry_ref_;
};

// One summary per procedure and ENTRY, keyed by name, in source order.
class ModuleProcSummaries : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ModuleProcSummaries"; }
  std::unique_ptr<NamedObject> NewEntry() const override;
  ProcSummary* Lookup(std::string_view name) const {
    return static_cast<ProcSummary*>(QueryEntry(name));
  }
};

// The summaries of a checked tree; empty for a tree without root. Calls of
// procedures named in AD_EXCLUDE_PROCS are left out.
std::unique_ptr<ModuleProcSummaries> CollectProcSummaries(FortTree& tree);

}  // namespace korvex
