// Procedure summaries: their parts, persisted forms and dumps.
#include "program/proc_summary.h"

#include <cstdio>

#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Saves procedure summaries to a formatted file, reads them back and prints them to stderr. The
// data is nested: a ProcSummary holds formals and call sites, and each call site holds its
// actuals, every level writing its own fields and then handing over to the next. Each Read takes
// the fields in the order the matching Write put them, so the two must change together. A nonzero
// result at any step is passed up as failure and can leave the object partly filled.
int WriteFlag(FormattedFile& file, bool flag) { return file.Write(flag ? 1 : 0); }

// Only 0 and 1 are flags; anything else is a damaged entry.
int ReadFlag(FormattedFile& file, bool& flag) {
  // Read into an int first, so flag keeps its old value when the read fails or yields something
  // like 2.
  int value = 0;
  if (file.Read(value) != 0 || (value != 0 && value != 1)) return -1;
  flag = value == 1;
  return 0;
}

}  // namespace

int WriteListCount(FormattedFile& file, int count) { return file.Write(count); }

int ReadListCount(FormattedFile& file, int& count) {
  if (file.Read(count) != 0) return -1;
  // Zero is a valid count, for an empty list; a negative one such as -1 cannot be a number of
  // elements and fails the read.
  return count >= 0 ? 0 : -1;
}

// ---- ParameterListEntry ----

int ParameterListEntry::Write(FormattedFile& file) const {
  // The name limit here and in Read is the same constant, so both sides agree on how long a stored
  // name may be.
  if (file.WriteString(pname_, kFormalNameMax) != 0) return -1;
  if (file.Write(static_cast<int>(ptype_)) != 0) return -1;
  return file.Write(static_cast<int>(atype_));
}

int ParameterListEntry::Read(FormattedFile& file) {
  if (file.ReadString(pname_, kFormalNameMax) != 0) return -1;
  if (file.Read(ptype_) != 0) return -1;
  return file.Read(atype_);
}

// ---- ActualListEntry ----

std::int32_t ActualListEntry::GetField(int position) const {
  // Checked before the cast below, which would turn a negative position into a huge index.
  KORVEX_ASSERT(position == 0 || position == 1);
  return field_[static_cast<std::size_t>(position)];
}

int ActualListEntry::Write(FormattedFile& file) const {
  if (file.WriteString(pname_, kCallNameMax) != 0) return -1;
  if (file.Write(static_cast<int>(ptype_)) != 0) return -1;
  if (file.Write(static_cast<int>(field_[0])) != 0) return -1;
  return file.Write(static_cast<int>(field_[1]));
}

int ActualListEntry::Read(FormattedFile& file) {
  if (file.ReadString(pname_, kCallNameMax) != 0) return -1;
  if (file.Read(ptype_) != 0) return -1;
  if (file.Read(field_[0]) != 0) return -1;
  return file.Read(field_[1]);
}

// ---- CallSite ----

int CallSite::Write(FormattedFile& file) const {
  if (file.WriteString(entry_name_, kCallNameMax) != 0) return -1;
  if (file.Write(static_cast<int>(callsite_id_)) != 0) return -1;
  if (WriteFlag(file, entry_is_function_) != 0) return -1;
  if (WriteFlag(file, entry_is_proc_param_) != 0) return -1;
  // The actuals come last, after the fixed fields of the call site.
  return alist_.Write(file);
}

int CallSite::Read(FormattedFile& file) {
  if (file.ReadString(entry_name_, kCallNameMax) != 0) return -1;
  if (file.Read(callsite_id_) != 0) return -1;
  if (ReadFlag(file, entry_is_function_) != 0) return -1;
  if (ReadFlag(file, entry_is_proc_param_) != 0) return -1;
  return alist_.Read(file);
}

// ---- ProcSummary ----

ProcSummary::ProcSummary(std::string name, ProcType procType, std::int32_t entryId,
                         std::optional<std::string> parentName)
    : NamedObject(std::move(name)),
      procType_(procType),
      entry_id_(entryId),
      parent_name_(std::move(parentName)) {}

int ProcSummary::WriteUpCall(FormattedFile& file) const {
  if (file.Write(static_cast<unsigned>(procType_)) != 0) return -1;
  // Each optional part is preceded by a flag saying whether it follows. A summary with no parent
  // and no result reference is stored as kind, 0, entry id, 0, formals, calls.
  if (WriteFlag(file, parent_name_.has_value()) != 0) return -1;
  if (parent_name_ && file.WriteString(*parent_name_) != 0) return -1;
  if (file.Write(static_cast<int>(entry_id_)) != 0) return -1;
  if (WriteFlag(file, entry_ref_ != nullptr) != 0) return -1;
  if (entry_ref_ && entry_ref_->Write(file) != 0) return -1;
  if (formalParamList_.Write(file) != 0) return -1;
  return calls_.Write(file);
}

int ProcSummary::ReadUpCall(FormattedFile& file) {
  unsigned procType = 0;
  // The value is unsigned, so this one comparison bounds it before the cast to the enum;
  // ProcType_ILLEGAL itself is accepted.
  if (file.Read(procType) != 0 || procType > ProcType_ILLEGAL) return -1;
  procType_ = static_cast<ProcType>(procType);
  bool hasParent = false;
  if (ReadFlag(file, hasParent) != 0) return -1;
  // When the flag is 0, parent_name_ is left as it was, and entry_ref_ is treated alike below. The
  // read therefore counts on starting from a summary in which neither is set.
  if (hasParent) {
    std::string parent;
    if (file.ReadString(parent) != 0) return -1;
    parent_name_ = std::move(parent);
  }
  if (file.Read(entry_id_) != 0) return -1;
  bool hasRef = false;
  if (ReadFlag(file, hasRef) != 0) return -1;
  if (hasRef) {
    // Filled through a local pointer, so entry_ref_ is set only once the whole reference was read.
    auto ref = std::make_unique<LocalGlobalRef>();
    if (ref->Read(file) != 0) return -1;
    entry_ref_ = std::move(ref);
  }
  if (formalParamList_.Read(file) != 0) return -1;
  return calls_.Read(file);
}

void ProcSummary::Dump() const { NamedObject::Dump(); }

void ProcSummary::DumpUpCall() const {
  std::fprintf(stderr, "  kind %d, entry node %d", static_cast<int>(procType_), entry_id_);
  if (parent_name_) std::fprintf(stderr, ", entry in %s", parent_name_->c_str());
  std::fprintf(stderr, "\n");
  if (entry_ref_) std::fprintf(stderr, "  result %s\n", entry_ref_->name().c_str());
  for (const ParameterListEntry& formal : formalParamList_) {
    std::fprintf(stderr, "  formal %s ptype 0x%x type %d\n", formal.name().c_str(),
                 static_cast<unsigned>(formal.type()), formal.argtype());
  }
  for (const CallSite& call : calls_) {
    // The two suffixes are independent and may both appear: call site 3 of F prints as "call F@3
    // function through a procedure parameter" when both flags are set.
    std::fprintf(stderr, "  call %s@%d%s%s\n", call.Name().c_str(), call.Id(),
                 call.CalleeIsFunction() ? " function" : "",
                 call.CalleeIsProcParameter() ? " through a procedure parameter" : "");
    for (const ActualListEntry& actual : call.GetActuals()) {
      // Position 0 of an actual is printed as its offset and position 1 as its size, the only two
      // positions GetField accepts.
      std::fprintf(stderr, "    actual %s ptype 0x%x offset %d size %d\n", actual.Name().c_str(),
                   static_cast<unsigned>(actual.Type()), actual.GetField(0), actual.GetField(1));
    }
  }
}

// Supplies a blank summary, with no parent and no result reference, which is the state ReadUpCall
// needs to start from.
std::unique_ptr<NamedObject> ModuleProcSummaries::NewEntry() const {
  return std::make_unique<ProcSummary>();
}

}  // namespace korvex
