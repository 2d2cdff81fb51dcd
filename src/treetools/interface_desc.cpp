// Activity descriptions of entry points and call sites, with their copies,
// equality and persisted form.
#include "treetools/interface_desc.h"

#include <cstdio>

#include "treetools/persisted_fields.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Checks the number before the cast, so an invalid value in the file is reported as -1 and never
// becomes a VariableState. On failure `state` keeps its old value.
int ReadState(FormattedFile& file, VariableState& state) {
  int value = 0;
  if (file.Read(value) != 0 || !IsValidVariableState(value)) return -1;
  state = static_cast<VariableState>(value);
  return 0;
}

}  // namespace

// ---- InterfaceDescEntry ----

InterfaceDescEntry::InterfaceDescEntry(int id, bool is_function, std::string name,
                                       InterfaceType type, int num_args)
    : IntegerObject(id),
      is_function_(is_function),
      name_(std::move(name)),
      num_args_(num_args),
      type_(type) {
  KORVEX_ASSERT(num_args >= 0);
  // One slot more than the argument count, since Arg() accepts 0 through num_args inclusive: three
  // arguments give four slots, and zero arguments still give one.
  args_.resize(static_cast<std::size_t>(num_args) + 1);
}

std::unique_ptr<InterfaceDescEntry> InterfaceDescEntry::Clone() const {
  return std::make_unique<InterfaceDescEntry>(*this);
}

InterfaceDescEntry::ArgInfo& InterfaceDescEntry::Arg(int index) {
  KORVEX_ASSERT(index >= 0 && index <= num_args_);
  return args_[static_cast<std::size_t>(index)];
}

const InterfaceDescEntry::ArgInfo& InterfaceDescEntry::Arg(int index) const {
  KORVEX_ASSERT(index >= 0 && index <= num_args_);
  return args_[static_cast<std::size_t>(index)];
}

// Compares every field except the key, so two descriptions with the same contents match even when
// they were numbered differently.
bool InterfaceDescEntry::EqualsIgnoringId(const InterfaceDescEntry& other) const {
  return is_function_ == other.is_function_ && name_ == other.name_ &&
         num_args_ == other.num_args_ && type_ == other.type_ &&
         interface_state_ == other.interface_state_ && args_ == other.args_;
}

// The field order here must stay in step with ReadUpCall. The id is not written. The count written
// is num_args_, but num_args_ + 1 argument records follow it: a count of 2 is followed by three
// records, for slots 0, 1 and 2.
int InterfaceDescEntry::WriteUpCall(FormattedFile& file) const {
  if (WriteFlag(file, is_function_) != 0 || WritePersistedName(file, name_) != 0 ||
      file.Write(num_args_) != 0 || file.Write(static_cast<int>(type_)) != 0 ||
      file.Write(static_cast<int>(interface_state_)) != 0) {
    return -1;
  }
  for (const ArgInfo& arg : args_) {
    if (WritePersistedName(file, arg.name) != 0 || file.Write(static_cast<int>(arg.state)) != 0 ||
        WriteFlag(file, arg.proc_param) != 0 || WriteFlag(file, arg.formal) != 0) {
      return -1;
    }
  }
  return 0;
}

// The fields are read into a fresh entry that replaces this one only when
// all of it was read, so a failed read leaves the entry as it was. The
// arguments are read one by one: a damaged count fails at the end of the
// file instead of reserving room for it first.
int InterfaceDescEntry::ReadUpCall(FormattedFile& file) {
  InterfaceDescEntry read;
  // The id is not among the fields read below, so it is carried over before the fresh entry
  // replaces this one.
  read.set_key(key());
  int type = 0;
  // The count and both enumeration values are checked before use; a negative count would otherwise
  // skip the loop and leave no slot 0.
  if (ReadFlag(file, read.is_function_) != 0 || ReadPersistedName(file, read.name_) != 0 ||
      file.Read(read.num_args_) != 0 || read.num_args_ < 0 || file.Read(type) != 0 ||
      !IsValidInterfaceType(type) || ReadState(file, read.interface_state_) != 0) {
    return -1;
  }
  read.type_ = static_cast<InterfaceType>(type);
  // Empties whatever slots a default entry has, so that the first record read lands at index 0.
  read.args_.clear();
  // The bound is inclusive to match the extra slot. The wide counter matters when the count is the
  // largest int: an int counter would overflow on the step past it, before the loop could end.
  for (long long i = 0; i <= read.num_args_; ++i) {
    ArgInfo arg;
    if (ReadPersistedName(file, arg.name) != 0 || ReadState(file, arg.state) != 0 ||
        ReadFlag(file, arg.proc_param) != 0 || ReadFlag(file, arg.formal) != 0) {
      return -1;
    }
    read.args_.push_back(std::move(arg));
  }
  *this = std::move(read);
  return 0;
}

void InterfaceDescEntry::DumpUpCall() const {
  std::fprintf(stderr, "  %s %s, %d args, %s, state %d\n", is_function_ ? "function" : "procedure",
               name_.c_str(), num_args_, type_ == IsEntry ? "entry" : "call site",
               static_cast<int>(interface_state_));
  for (int i = 0; i <= num_args_; ++i) {
    const ArgInfo& arg = args_[static_cast<std::size_t>(i)];
    std::fprintf(stderr, "  %d: %s state %d%s%s\n", i, arg.name.c_str(),
                 static_cast<int>(arg.state), arg.proc_param ? " procedure" : "",
                 arg.formal ? " formal" : "");
  }
}

// ---- InterfaceDesc ----

InterfaceDesc::InterfaceDesc(const InterfaceDesc& other) : IntegerObjectTable() { *this = other; }

// Makes a deep copy: the old entries are dropped and each entry of the other table is cloned, so
// the two tables share no entries and can be changed independently.
InterfaceDesc& InterfaceDesc::operator=(const InterfaceDesc& other) {
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.NumberOfEntries(); ++i) AddEntry(other.GetEntryByIndex(i)->Clone());
  return *this;
}

std::unique_ptr<IntegerObject> InterfaceDesc::NewEntry() const {
  return std::make_unique<InterfaceDescEntry>();
}

// Accepts only InterfaceDescEntry objects, which the static casts in QueryEntry and
// GetEntryByIndex depend on.
void InterfaceDesc::AddEntry(std::unique_ptr<InterfaceDescEntry> entry) {
  IntegerObjectTable::AddEntry(std::move(entry));
}

InterfaceDescEntry* InterfaceDesc::QueryEntry(int id) const {
  return static_cast<InterfaceDescEntry*>(IntegerObjectTable::QueryEntry(id));
}

InterfaceDescEntry* InterfaceDesc::GetEntryByIndex(int index) const {
  return static_cast<InterfaceDescEntry*>(IntegerObjectTable::GetEntryByIndex(index));
}

// Pairs the entries by their rank in sorted order, not by id: entries with ids 1 and 2 can equal
// entries with ids 5 and 9 if the contents agree pair by pair. The count check comes first because
// the loop tests only `mine` for its end and dereferences `theirs` unchecked.
bool InterfaceDesc::operator==(const InterfaceDesc& other) const {
  if (NumberOfEntries() != other.NumberOfEntries()) return false;
  InterfaceDescSortedIterator mine(*this);
  InterfaceDescSortedIterator theirs(other);
  for (; mine.Current() != nullptr; ++mine, ++theirs) {
    if (!mine.Current()->EqualsIgnoringId(*theirs.Current())) return false;
  }
  return true;
}

}  // namespace korvex
