// The name-to-name table and its persisted form.
#include "treetools/name_to_name_table.h"

#include <cstdio>

#include "treetools/persisted_fields.h"
#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

// A key longer than the string limit would come back cut short: refuse it.
int NameInfo::WriteUpCall(FormattedFile& file) const {
  if (name().size() > kMaxPersistedName) return -1;
  return WritePersistedName(file, entry_);
}

int NameInfo::ReadUpCall(FormattedFile& file) {
  // A separate flag marks a filled entry, because an empty second name is also a value that can be
  // stored.
  if (has_entry_) {
    KORVEX_FAILED_ASSERTION(Format("NameInfo for %s read when it already maps to %s.\n",
                                   name().c_str(), entry_.c_str()));
  }
  if (ReadPersistedName(file, entry_) != 0) return -1;
  // Set only after a successful read, so a failed one does not mark the entry as filled.
  has_entry_ = true;
  return 0;
}

void NameInfo::DumpUpCall() const { std::fprintf(stderr, "  -> %s\n", entry_.c_str()); }

NameToNameTable::NameToNameTable(const NameToNameTable& other) : NamedObjectTable() {
  *this = other;
}

NameToNameTable& NameToNameTable::operator=(const NameToNameTable& other) {
  // Assigning a table to itself must stop here, or Clear would drop the entries about to be
  // copied.
  if (this == &other) return *this;
  Clear();
  NameToNameTableIterator it(other);
  // Builds new NameInfo objects in table order, so the two tables share no entries.
  for (; it.Current() != nullptr; ++it) Add(it.Current()->name(), it.Current()->entry());
  return *this;
}

std::unique_ptr<NamedObject> NameToNameTable::NewEntry() const {
  return std::make_unique<NameInfo>();
}

void NameToNameTable::Add(std::string_view name, std::string_view entry) {
  AddEntry(std::make_unique<NameInfo>(std::string(name), std::string(entry)));
}

NameInfo* NameToNameTable::QueryEntry(std::string_view name) const {
  return static_cast<NameInfo*>(NamedObjectTable::QueryEntry(name));
}

// The pointer leads into the string of the entry itself, so it must not be kept once that entry is
// replaced or the table is cleared or destroyed.
const char* NameToNameTable::Query(std::string_view name) const {
  const NameInfo* info = QueryEntry(name);
  return info == nullptr ? nullptr : info->entry().c_str();
}

}  // namespace korvex
