// NameToNameTable: a table from a name to a second name (for instance a
// floating variable to the relevant variable that has exactly its storage).
// Persisted as the string-keyed table form, each entry adding its second
// name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "treetools/typed_table_iterators.h"
#include "util/named_object_table.h"

namespace korvex {

class NameInfo : public NamedObject {
 public:
  NameInfo() = default;  // an empty entry for reading
  NameInfo(std::string name, std::string entry)
      : NamedObject(std::move(name)), entry_(std::move(entry)), has_entry_(true) {}

  const char* ClassName() const override { return "NameInfo"; }
  int WriteUpCall(FormattedFile& file) const override;
  // Reading into an entry that already holds a second name is a failed-
  // assertion report.
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  const std::string& entry() const { return entry_; }

 private:
  std::string entry_;
  bool has_entry_ = false;
};

class NameToNameTable : public NamedObjectTable {
 public:
  NameToNameTable() = default;
  NameToNameTable(const NameToNameTable& other);
  NameToNameTable& operator=(const NameToNameTable& other);
  NameToNameTable(NameToNameTable&&) noexcept = default;
  NameToNameTable& operator=(NameToNameTable&&) noexcept = default;

  const char* ClassName() const override { return "NameToNameTable"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  // A name already present gets the new second name in its position.
  void Add(std::string_view name, std::string_view entry);
  // The second name, or null when the name is absent.
  const char* Query(std::string_view name) const;
  NameInfo* QueryEntry(std::string_view name) const;
};

using NameToNameTableIterator = NamedTableIterator<NameInfo>;
using NameToNameTableSortedIterator = NamedTableSortedIterator<NameInfo>;

}  // namespace korvex
