// Translation scripts: copies, vacuity, equality and the persisted form.
#include "codegen/module_scripts.h"

#include "util/formatted_file.h"

namespace korvex {

// Lets scripts be copied, stored, compared and tested for having nothing to translate. A copied
// table gets a new ProcScript for each entry, so the translation can extend its own copy while the
// caller's stays as it was. Writing and reading follow one order, in which localNames must come
// before localDepMatrix, because the matrix is read with the largest index of the names. A member
// added to ProcScript has to be entered by hand in the copy constructor, the assignment and both
// stream methods.
ProcScript::ProcScript(const ProcScript& other)
    : NamedObject(other.name()),
      entries(other.entries),
      callsites(other.callsites),
      localNames(other.localNames),
      localDepMatrix(other.localDepMatrix),
      local_actives(other.local_actives) {}

ProcScript& ProcScript::operator=(const ProcScript& other) {
  if (this == &other) return *this;
  set_name(other.name());
  entries = other.entries;
  callsites = other.callsites;
  localNames = other.localNames;
  localDepMatrix = other.localDepMatrix;
  local_actives = other.local_actives;
  return *this;
}

int ProcScript::WriteUpCall(FormattedFile& file) const {
  if (entries.Write(file) != 0 || callsites.Write(file) != 0 || local_actives.Write(file) != 0 ||
      localNames.Write(file) != 0) {
    return -1;
  }
  return localDepMatrix.Write(file);
}

int ProcScript::ReadUpCall(FormattedFile& file) {
  entries = InterfaceDesc();
  callsites = InterfaceDesc();
  local_actives = StringSet();
  localNames = NameRefMap();
  localDepMatrix = SquareMatrix(0);
  if (entries.Read(file) != 0 || callsites.Read(file) != 0 || local_actives.Read(file) != 0 ||
      localNames.Read(file) != 0) {
    return -1;
  }
  return localDepMatrix.Read(file, localNames.MaxIndex());
}

namespace {

bool AnyActiveOrForced(const InterfaceDesc& desc) {
  for (int i = 0; i < desc.NumberOfEntries(); ++i) {
    if (desc.GetEntryByIndex(i)->GetInterfaceState() != VarBottom) return true;
  }
  return false;
}

}  // namespace

// A forced entry or call site is enough to keep a procedure in the translation even when none of
// its locals is active.
bool ProcScript::IsVacuous() const {
  return local_actives.Empty() && !AnyActiveOrForced(entries) && !AnyActiveOrForced(callsites);
}

ModuleScripts::ModuleScripts(const ModuleScripts& other) : NamedObjectTable() { *this = other; }

ModuleScripts& ModuleScripts::operator=(const ModuleScripts& other) {
  // Without this test, assigning a table to itself would clear the very entries that are about to
  // be copied.
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.NumberOfEntries(); ++i) {
    Add(std::make_unique<ProcScript>(*other.ScriptAt(i)));
  }
  return *this;
}

// Entries the base table creates for itself must be of this type, since Query and ScriptAt cast to
// ProcScript without a check.
std::unique_ptr<NamedObject> ModuleScripts::NewEntry() const {
  return std::make_unique<ProcScript>();
}

bool ModuleScripts::IsVacuous() const {
  for (int i = 0; i < NumberOfEntries(); ++i) {
    if (!ScriptAt(i)->IsVacuous()) return false;
  }
  return true;
}

bool ModuleScripts::operator==(const ModuleScripts& other) const {
  // With equal counts settled first, the loop below can test one iterator alone: the other cannot
  // run out before it. Sorting makes the order in which scripts were added irrelevant.
  if (NumberOfEntries() != other.NumberOfEntries()) return false;
  NamedObjectTableSortedIterator mine(*this);
  NamedObjectTableSortedIterator theirs(other);
  for (; mine.Current() != nullptr; ++mine, ++theirs) {
    const auto* a = static_cast<const ProcScript*>(mine.Current());
    const auto* b = static_cast<const ProcScript*>(theirs.Current());
    if (!(a->entries == b->entries) || !(a->callsites == b->callsites) ||
        !(a->local_actives == b->local_actives)) {
      return false;
    }
  }
  return true;
}

}  // namespace korvex
