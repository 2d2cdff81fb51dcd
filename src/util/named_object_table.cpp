// Keyed tables of owned objects by name and by integer, with their dumps and
// persisted forms.
#include "util/named_object_table.h"

#include <algorithm>
#include <cstdio>

#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

namespace {

// The dump and the persisted form are the same for both kinds of table.
template <typename Table>
void DumpTable(const Table& table) {
  std::fprintf(stderr, "%s\n", table.ClassName());
  table.DumpUpCall();
  for (int i = 0; i < table.NumberOfEntries(); ++i) {
    table.GetEntryByIndex(i)->Dump();
    std::fputc('\n', stderr);
  }
}

// Writes the count, then the entries by ascending position, so reading them into an empty table
// gives each entry its old position back. The cast picks the unsigned overload, matching the
// unsigned count in ReadTable. A failed entry stops the loop with the count and earlier entries
// already written.
template <typename Table>
int WriteTable(const Table& table, FormattedFile& file) {
  if (file.Write(static_cast<unsigned>(table.NumberOfEntries())) != 0) return -1;
  for (int i = 0; i < table.NumberOfEntries(); ++i) {
    if (table.GetEntryByIndex(i)->Write(file) != 0) return -1;
  }
  return 0;
}

// Adds to what the table already holds, without clearing it first. With a, b in the table and a, c
// in the file, the new a replaces the old one at position 0, b stays at 1 and c goes to 2. On
// failure the entries read so far stay in the table.
template <typename Table>
int ReadTable(Table& table, FormattedFile& file) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    auto entry = table.NewEntry();
    // The object is filled before it is added, because the table files it under the key that Read
    // brings in. One that fails halfway is destroyed here and does not reach the table.
    if (entry == nullptr || entry->Read(file) != 0) return -1;
    table.AddEntry(std::move(entry));
  }
  return 0;
}

}  // namespace

// ---- NamedObject ----

void NamedObject::Dump() const {
  std::fprintf(stderr, "%s(name = %s)\n", ClassName(), name_.c_str());
  DumpUpCall();
}

int NamedObject::Read(FormattedFile& file) {
  // Uses the same limit as Write, so a name of exactly 1024 characters comes back whole. The name
  // must be read before ReadUpCall, which continues with the items WriteUpCall put after it.
  if (file.ReadString(name_, FormattedFile::kMaxString) != 0) return -1;
  return ReadUpCall(file);
}

int NamedObject::Write(FormattedFile& file) const {
  if (file.WriteString(name_, FormattedFile::kMaxString) != 0) return -1;
  return WriteUpCall(file);
}

// ---- NamedObjectTable ----

NamedObjectTable::NamedObjectTable() = default;
NamedObjectTable::~NamedObjectTable() = default;
NamedObjectTable::NamedObjectTable(NamedObjectTable&&) noexcept = default;
NamedObjectTable& NamedObjectTable::operator=(NamedObjectTable&&) noexcept = default;

// Takes ownership. Null is ruled out first because the table reads the name through the pointer.
// An object already stored under that name is destroyed, so pointers to it obtained earlier
// dangle.
void NamedObjectTable::AddEntry(std::unique_ptr<NamedObject> entry) {
  KORVEX_ASSERT(entry != nullptr);
  table_.AddEntry(std::move(entry));
}

// Destroys the object and moves the last one into its position: deleting position 1 of 4 turns
// position 3 into 1. Indices kept by callers must be looked up again.
int NamedObjectTable::DeleteEntry(std::string_view name) { return table_.DeleteEntry(name); }

// The table yields the address of its owning slot, which moves as the table grows, so the object's
// own address is returned instead. That stays valid until the object is replaced, deleted or
// cleared. Its name must not change while stored, since the lookup cell was chosen from it.
NamedObject* NamedObjectTable::QueryEntry(std::string_view name) const {
  const auto* entry = table_.QueryEntry(name);
  return entry == nullptr ? nullptr : entry->get();
}

int NamedObjectTable::GetEntryIndex(std::string_view name) const {
  return table_.GetEntryIndex(name);
}

// An index outside the table, negative ones included, gives null.
NamedObject* NamedObjectTable::GetEntryByIndex(int index) const {
  const auto* entry = table_.GetEntryByIndex(index);
  return entry == nullptr ? nullptr : entry->get();
}

int NamedObjectTable::NumberOfEntries() const { return table_.NumberOfEntries(); }

void NamedObjectTable::Clear() { table_.Clear(); }

// ReadTable calls this for an empty object to fill. No concrete kind is known at this level, so
// arriving here is reported as an assertion.
std::unique_ptr<NamedObject> NamedObjectTable::NewEntry() const {
  AssertionReport(__FILE__, __LINE__);
}

void NamedObjectTable::Dump() const { DumpTable(*this); }

int NamedObjectTable::Write(FormattedFile& file) const { return WriteTable(*this, file); }

int NamedObjectTable::Read(FormattedFile& file) { return ReadTable(*this, file); }

NamedObjectTable::ConstIterator NamedObjectTable::begin() const {
  return ConstIterator(table_.begin());
}

NamedObjectTable::ConstIterator NamedObjectTable::end() const {
  return ConstIterator(table_.end());
}

// ---- NamedObjectTableSortedIterator ----

NamedObjectTableSortedIterator::NamedObjectTableSortedIterator(const NamedObjectTable& table)
    : table_(table) {
  Reset();
}

// Takes a snapshot of plain pointers. Later additions stay unseen until the next Reset, and a
// deleted entry leaves a dangling pointer until then.
void NamedObjectTableSortedIterator::Reset() {
  sorted_.clear();
  for (NamedObject* entry : table_) sorted_.push_back(entry);
  // std::string compares as unsigned bytes, the order names are listed in.
  std::sort(sorted_.begin(), sorted_.end(),
            [](const NamedObject* a, const NamedObject* b) { return a->name() < b->name(); });
  position_ = 0;
}

NamedObject* NamedObjectTableSortedIterator::Current() const {
  return position_ < sorted_.size() ? sorted_[position_] : nullptr;
}

// ---- IntegerObject ----

void IntegerObject::Dump() const {
  std::fprintf(stderr, "%s(key = %d)\n", ClassName(), key_);
  DumpUpCall();
}

int IntegerObject::Read(FormattedFile& file) {
  if (file.Read(key_) != 0) return -1;
  return ReadUpCall(file);
}

int IntegerObject::Write(FormattedFile& file) const {
  if (file.Write(key_) != 0) return -1;
  return WriteUpCall(file);
}

// ---- IntegerObjectTable ----

IntegerObjectTable::IntegerObjectTable() = default;
IntegerObjectTable::~IntegerObjectTable() = default;
IntegerObjectTable::IntegerObjectTable(IntegerObjectTable&&) noexcept = default;
IntegerObjectTable& IntegerObjectTable::operator=(IntegerObjectTable&&) noexcept = default;

void IntegerObjectTable::AddEntry(std::unique_ptr<IntegerObject> entry) {
  KORVEX_ASSERT(entry != nullptr);
  table_.AddEntry(std::move(entry));
}

int IntegerObjectTable::DeleteEntry(int key) { return table_.DeleteEntry(key); }

// Ownership stays with the table; null means the key is absent.
IntegerObject* IntegerObjectTable::QueryEntry(int key) const {
  const auto* entry = table_.QueryEntry(key);
  return entry == nullptr ? nullptr : entry->get();
}

int IntegerObjectTable::GetEntryIndex(int key) const { return table_.GetEntryIndex(key); }

IntegerObject* IntegerObjectTable::GetEntryByIndex(int index) const {
  const auto* entry = table_.GetEntryByIndex(index);
  return entry == nullptr ? nullptr : entry->get();
}

int IntegerObjectTable::NumberOfEntries() const { return table_.NumberOfEntries(); }

void IntegerObjectTable::Clear() { table_.Clear(); }

std::unique_ptr<IntegerObject> IntegerObjectTable::NewEntry() const {
  AssertionReport(__FILE__, __LINE__);
}

void IntegerObjectTable::Dump() const { DumpTable(*this); }

int IntegerObjectTable::Write(FormattedFile& file) const { return WriteTable(*this, file); }

int IntegerObjectTable::Read(FormattedFile& file) { return ReadTable(*this, file); }

// ---- IntegerObjectTableSortedIterator ----

IntegerObjectTableSortedIterator::IntegerObjectTableSortedIterator(const IntegerObjectTable& table)
    : table_(table) {
  Reset();
}

void IntegerObjectTableSortedIterator::Reset() {
  sorted_.clear();
  for (int i = 0; i < table_.NumberOfEntries(); ++i) sorted_.push_back(table_.GetEntryByIndex(i));
  // Orders by signed value, so -3 comes before 2 and 2 before 10. Keys are unique in the table, so
  // the unstable sort still gives one definite order.
  std::sort(sorted_.begin(), sorted_.end(),
            [](const IntegerObject* a, const IntegerObject* b) { return a->key() < b->key(); });
  position_ = 0;
}

// Null marks the end, which an empty table reaches at once.
IntegerObject* IntegerObjectTableSortedIterator::Current() const {
  return position_ < sorted_.size() ? sorted_[position_] : nullptr;
}

}  // namespace korvex
