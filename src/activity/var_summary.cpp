// Variable summaries, call-site information and call-site bindings: their
// accessors and persisted forms.
#include "activity/var_summary.h"

#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Stores what is known about a procedure's variables, its call sites and its call-graph edges, and
// converts it to and from a formatted file. Each reader takes the fields in the order its writer
// puts them, so a change to one side needs the same change to the other. Sparse vectors are
// written as their length, the number of filled slots and then the filled slots with their
// positions. The first nonzero status ends the whole read or write with -1.
constexpr int kResultFollows = 1;
constexpr int kNoResult = 2;

std::unique_ptr<LocalGlobalRef> ReadRef(FormattedFile& file) {
  auto ref = std::make_unique<LocalGlobalRef>();
  if (ref->Read(file) != 0) return nullptr;
  return ref;
}

}  // namespace

// ---- CallSiteActuals ----

CallSiteActuals::CallSiteActuals(int numActuals)
    : actuals_(static_cast<std::size_t>(std::max(numActuals, 0))),
      actual_types_(static_cast<std::size_t>(std::max(numActuals, 0)), 0) {}

// The slots own their references, so a copy has to clone them. The initializer list creates the
// right number of null slots, and the loop fills those that are filled in the other object.
CallSiteActuals::CallSiteActuals(const CallSiteActuals& other)
    : actuals_(other.actuals_.size()), actual_types_(other.actual_types_) {
  for (std::size_t p = 0; p < actuals_.size(); ++p) {
    if (other.actuals_[p] != nullptr) actuals_[p] = other.actuals_[p]->Clone();
  }
}

CallSiteActuals& CallSiteActuals::operator=(const CallSiteActuals& other) {
  // The temporary selects the move assignment, so this does not call itself. Cloning finishes
  // before anything here is replaced.
  if (this != &other) *this = CallSiteActuals(other);
  return *this;
}

const LocalGlobalRef* CallSiteActuals::GetActual(int position) const {
  if (position < 0 || position >= NumberActuals()) return nullptr;
  return actuals_[static_cast<std::size_t>(position)].get();
}

int CallSiteActuals::GetActualType(int position) const {
  if (position < 0 || position >= NumberActuals()) return 0;
  return actual_types_[static_cast<std::size_t>(position)];
}

void CallSiteActuals::InstallActual(int position, std::unique_ptr<LocalGlobalRef> ref, int type) {
  KORVEX_ASSERT(position >= 0 && position < NumberActuals());
  // The type must be set before the move in the next statement: once ref has been moved from, it
  // is null and the type would become 0.
  actual_types_[static_cast<std::size_t>(position)] = ref != nullptr ? type : 0;
  actuals_[static_cast<std::size_t>(position)] = std::move(ref);
}

int CallSiteActuals::Write(FormattedFile& file) const {
  // The reader needs the number of filled slots in advance. With three positions and only position
  // 1 filled, the output is 3, 1, then 1, the reference and its type.
  int installed = 0;
  for (const auto& actual : actuals_) installed += actual != nullptr ? 1 : 0;
  if (file.Write(NumberActuals()) != 0 || file.Write(installed) != 0) return -1;
  for (int p = 0; p < NumberActuals(); ++p) {
    const LocalGlobalRef* actual = GetActual(p);
    if (actual == nullptr) continue;
    if (file.Write(p) != 0 || actual->Write(file) != 0 || file.Write(GetActualType(p)) != 0) {
      return -1;
    }
  }
  return 0;
}

int CallSiteActuals::Read(FormattedFile& file) {
  int count = 0;
  int installed = 0;
  if (file.Read(count) != 0 || count < 0) return -1;
  if (file.Read(installed) != 0 || installed < 0 || installed > count) return -1;
  // Entries go into a separate object that replaces this one after the last entry, so a failed
  // read leaves the current actuals as they were.
  CallSiteActuals read(count);
  for (int i = 0; i < installed; ++i) {
    int position = 0;
    int type = 0;
    // Checked here because InstallActual would answer a bad position with an assertion report
    // instead of a failed read.
    if (file.Read(position) != 0 || position < 0 || position >= count) return -1;
    std::unique_ptr<LocalGlobalRef> ref = ReadRef(file);
    if (ref == nullptr || file.Read(type) != 0) return -1;
    read.InstallActual(position, std::move(ref), type);
  }
  *this = std::move(read);
  return 0;
}

// ---- CallSiteInfo ----

CallSiteInfo::CallSiteInfo(int callSiteId, std::unique_ptr<LocalGlobalRef> ref, CallSiteActuals csa)
    : IntegerObject(callSiteId), ref_(std::move(ref)), csa_(std::move(csa)) {}

int CallSiteInfo::WriteUpCall(FormattedFile& file) const {
  // The marker tells the reader whether a reference comes next, since the result is optional.
  if (file.Write(ref_ != nullptr ? kResultFollows : kNoResult) != 0) return -1;
  if (ref_ != nullptr && ref_->Write(file) != 0) return -1;
  return csa_.Write(file);
}

int CallSiteInfo::ReadUpCall(FormattedFile& file) {
  // The starting value 0 is neither marker. With kNoResult, ref_ is left as it is, so the object
  // should be a fresh one, as NewEntry makes it.
  int marker = 0;
  if (file.Read(marker) != 0) return -1;
  if (marker == kResultFollows) {
    ref_ = ReadRef(file);
    if (ref_ == nullptr) return -1;
  } else if (marker != kNoResult) {
    return -1;
  }
  return csa_.Read(file);
}

std::unique_ptr<IntegerObject> CallSiteInfoMap::NewEntry() const {
  return std::make_unique<CallSiteInfo>();
}

// ---- ProcVarSummary ----

ProcVarSummary::ProcVarSummary(std::string name,
                               std::unique_ptr<LocalGlobalRefMap> summaryInternalNames,
                               NameRefMap summaryNames, SquareMatrix summaryDepMatrix,
                               NameRefMap localNames, SquareMatrix localDepMatrix,
                               std::vector<int> summaryToLocalMask, CallSiteInfoMap callSiteInfoMap,
                               NameToNameTable summaryOverlaps)
    : NamedObject(std::move(name)),
      summaryInternalNames_(std::move(summaryInternalNames)),
      localNames_(std::move(localNames)),
      summaryNames_(std::move(summaryNames)),
      callSiteInfoMap_(std::move(callSiteInfoMap)),
      localDepMatrix_(std::move(localDepMatrix)),
      summaryDepMatrix_(std::move(summaryDepMatrix)),
      summaryToLocalMask_(std::move(summaryToLocalMask)),
      summaryOverlaps_(std::move(summaryOverlaps)) {
  // GetSummaryInternalNames and WriteUpCall dereference this pointer without a test.
  KORVEX_ASSERT(summaryInternalNames_ != nullptr);
  // The extra entry is the unused entry 0, which lets a summary index address the mask directly:
  // three names need four entries.
  KORVEX_ASSERT(static_cast<int>(summaryToLocalMask_.size()) == GetNumSummaryNames() + 1);
}

int ProcVarSummary::GetLocalIndex(int summaryIndex) const {
  KORVEX_ASSERT(summaryIndex >= 1 && summaryIndex <= GetNumSummaryNames());
  // The result can be -1, the mask's value for a name without a local index, so it must be tested
  // before it is used as an index.
  return summaryToLocalMask_[static_cast<std::size_t>(summaryIndex)];
}

int ProcVarSummary::WriteUpCall(FormattedFile& file) const {
  if (summaryInternalNames_->Write(file) != 0 || summaryNames_.Write(file) != 0) return -1;
  // The mask is written without a length or its entry 0; the reader takes the length from the
  // summary names, which therefore have to come first.
  for (int k = 1; k <= GetNumSummaryNames(); ++k) {
    if (file.Write(summaryToLocalMask_[static_cast<std::size_t>(k)]) != 0) return -1;
  }
  if (localNames_.Write(file) != 0 || summaryOverlaps_.Write(file) != 0) return -1;
  if (callSiteInfoMap_.Write(file) != 0) return -1;
  if (localDepMatrix_.Write(file) != 0) return -1;
  return summaryDepMatrix_.Write(file);
}

// Every count read must agree with the others: a summary whose matrices do
// not match its names would index out of range later.
int ProcVarSummary::ReadUpCall(FormattedFile& file) {
  // Everything is read into locals and moved into the members only after the last check, so a
  // failure leaves the summary unchanged.
  auto internalNames = std::make_unique<LocalGlobalRefMap>();
  NameRefMap summaryNames;
  if (internalNames->Read(file) != 0 || summaryNames.Read(file) != 0) return -1;
  const int m = internalNames->MaxIndex();
  // Both tables number the same relevant variables, one by storage and one by name, so their
  // highest indices must be equal.
  if (summaryNames.MaxIndex() != m) return -1;
  std::vector<int> mask(static_cast<std::size_t>(m) + 1, -1);
  for (int k = 1; k <= m; ++k) {
    if (file.Read(mask[static_cast<std::size_t>(k)]) != 0) return -1;
  }
  NameRefMap localNames;
  NameToNameTable overlaps;
  CallSiteInfoMap callSites;
  SquareMatrix local;
  SquareMatrix summary;
  if (localNames.Read(file) != 0 || overlaps.Read(file) != 0) return -1;
  // The number of local names is known only from here on, which is why the mask values read
  // earlier are checked further down.
  const int n = localNames.MaxIndex();
  if (callSites.Read(file) != 0 || local.Read(file, n) != 0 || summary.Read(file, m) != 0) {
    return -1;
  }
  for (int k = 1; k <= m; ++k) {
    const int localIndex = mask[static_cast<std::size_t>(k)];
    // With n = 5, the values -1 and 1 to 5 pass, while 0 and 6 make the read fail.
    if (localIndex != -1 && (localIndex < 1 || localIndex > n)) return -1;
  }
  summaryInternalNames_ = std::move(internalNames);
  summaryNames_ = std::move(summaryNames);
  summaryToLocalMask_ = std::move(mask);
  localNames_ = std::move(localNames);
  summaryOverlaps_ = std::move(overlaps);
  callSiteInfoMap_ = std::move(callSites);
  localDepMatrix_ = std::move(local);
  summaryDepMatrix_ = std::move(summary);
  return 0;
}

// Lookup casts entries to ProcVarSummary without a check, so the objects created for this table
// must be of that type.
std::unique_ptr<NamedObject> ModuleVarSummaries::NewEntry() const {
  return std::make_unique<ProcVarSummary>();
}

// ---- CallSiteBinding ----

CallSiteBinding::CallSiteBinding(std::string edgeName, int numCallers, int numCallees)
    : NamedObject(std::move(edgeName)),
      caller_to_callees_(static_cast<std::size_t>(std::max(numCallers, 0))),
      callee_to_callers_(static_cast<std::size_t>(std::max(numCallees, 0))) {}

// Records one direction only; the converse needs its own call to AddCallerToCallers. Just
// callerIndex is checked against the range, while calleeIndex goes into the set as given.
void CallSiteBinding::AddCalleeToCallees(int callerIndex, int calleeIndex) {
  KORVEX_ASSERT(callerIndex >= 1 && callerIndex <= NumCallers());
  auto& set = caller_to_callees_[static_cast<std::size_t>(callerIndex - 1)];
  // A set comes into being with its first index, so an absent set means that nothing was bound,
  // and GetCallees can return null for it.
  if (!set) set.emplace();
  set->Add(calleeIndex);
}

void CallSiteBinding::AddCallerToCallers(int calleeIndex, int callerIndex) {
  KORVEX_ASSERT(calleeIndex >= 1 && calleeIndex <= NumCallees());
  auto& set = callee_to_callers_[static_cast<std::size_t>(calleeIndex - 1)];
  if (!set) set.emplace();
  set->Add(callerIndex);
}

const IndexSet* CallSiteBinding::GetCallees(int callerIndex) const {
  if (callerIndex < 1 || callerIndex > NumCallers()) return nullptr;
  const auto& set = caller_to_callees_[static_cast<std::size_t>(callerIndex - 1)];
  // The pointer refers to a set inside this object, so it must not be kept beyond the object's
  // life or across a ReadUpCall, which replaces the vectors.
  return set ? &*set : nullptr;
}

const IndexSet* CallSiteBinding::GetCallers(int calleeIndex) const {
  if (calleeIndex < 1 || calleeIndex > NumCallees()) return nullptr;
  const auto& set = callee_to_callers_[static_cast<std::size_t>(calleeIndex - 1)];
  return set ? &*set : nullptr;
}

// Positions are written 0-based, as they are in the vector: a set held for caller index 3 goes out
// with position 2. The length is written too, so that trailing indices without a set survive the
// round trip.
int CallSiteBinding::WriteSets(FormattedFile& file, const Sets& sets) {
  int present = 0;
  for (const auto& set : sets) present += set ? 1 : 0;
  if (file.Write(static_cast<int>(sets.size())) != 0 || file.Write(present) != 0) return -1;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (!sets[i]) continue;
    if (file.Write(static_cast<int>(i)) != 0 || sets[i]->Write(file) != 0) return -1;
  }
  return 0;
}

int CallSiteBinding::ReadSets(FormattedFile& file, Sets& sets) {
  int count = 0;
  int present = 0;
  if (file.Read(count) != 0 || count < 0) return -1;
  if (file.Read(present) != 0 || present < 0 || present > count) return -1;
  // Slots that the file does not mention stay absent. The caller's vector is replaced only when
  // all the announced sets have been read.
  Sets read(static_cast<std::size_t>(count));
  for (int i = 0; i < present; ++i) {
    int position = 0;
    if (file.Read(position) != 0 || position < 0 || position >= count) return -1;
    IndexSet set;
    if (set.Read(file) != 0) return -1;
    read[static_cast<std::size_t>(position)] = std::move(set);
  }
  sets = std::move(read);
  return 0;
}

int CallSiteBinding::WriteUpCall(FormattedFile& file) const {
  if (WriteSets(file, caller_to_callees_) != 0) return -1;
  return WriteSets(file, callee_to_callers_);
}

int CallSiteBinding::ReadUpCall(FormattedFile& file) {
  // The two directions are read in the order WriteUpCall stores them and are replaced one at a
  // time: if the second read fails, the first has already been replaced.
  if (ReadSets(file, caller_to_callees_) != 0) return -1;
  return ReadSets(file, callee_to_callers_);
}

std::unique_ptr<NamedObject> CallSiteBindingMap::NewEntry() const {
  return std::make_unique<CallSiteBinding>();
}

}  // namespace korvex
