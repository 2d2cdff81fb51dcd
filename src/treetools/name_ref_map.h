// NameRefMap: the dense numbering 1, 2, ... of a procedure's names (its
// floating variables, the variables visible at its interface). The indices
// are row and column numbers of the dependence matrices stored beside the
// map, so a copy or a map read back from a cache keeps every name's index.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "treetools/typed_table_iterators.h"
#include "util/named_object_table.h"

namespace korvex {

class NameRef : public NamedObject {
 public:
  NameRef() = default;
  explicit NameRef(std::string name) : NamedObject(std::move(name)) {}

  const char* ClassName() const override { return "NameRef"; }
  // The index; the name is written by NamedObject.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  int index() const { return index_; }
  void set_index(int index) { index_ = index; }

 private:
  int index_ = -1;  // -1 until added to a map
};

// The in-memory index from number to NameRef. It points into the map that
// owns the NameRefs and is rebuilt, never stored.
class IntegerToNameRef : public IntegerObject {
 public:
  IntegerToNameRef(int index, NameRef* ref) : IntegerObject(index), ref_(ref) {}
  const char* ClassName() const override { return "IntegerToNameRef"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  NameRef* ref() const { return ref_; }

 private:
  NameRef* ref_;
};

class IntegerToNameRefMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "IntegerToNameRefMap"; }
};

class NameRefMap : public NamedObjectTable {
 public:
  NameRefMap() = default;
  NameRefMap(const NameRefMap& other);
  NameRefMap& operator=(const NameRefMap& other);
  NameRefMap(NameRefMap&&) noexcept = default;
  NameRefMap& operator=(NameRefMap&&) noexcept = default;

  const char* ClassName() const override { return "NameRefMap"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  // Gives the reference the next index and returns it. A name that is
  // already numbered keeps its index (which is returned) and the new
  // reference is dropped: replacing it would leave its old number pointing
  // at nothing.
  int AddIndex(std::unique_ptr<NameRef> ref);
  int AddIndex(std::string_view name);
  int QueryIndex(std::string_view name) const;  // -1 when absent
  int QueryIndex(const NameRef& ref) const { return QueryIndex(ref.name()); }
  int MaxIndex() const { return next_index_ - 1; }
  // The reference numbered i; an i outside 1..MaxIndex() is a failed-
  // assertion report.
  NameRef* FromIndex(int i) const;
  NameRef* QueryEntry(std::string_view name) const;

  // Count, then each name and index in table order, which is index order.
  int Write(FormattedFile& file) const;
  // Adds the names read with AddIndex in file order. A stored index that
  // does not come back the same marks a damaged file: -1.
  int Read(FormattedFile& file);

  void Clear();
  void Dump() const;

 private:
  // Entries come and go only through AddIndex and Clear, which keep the
  // numbering dense and the index in step.
  using NamedObjectTable::AddEntry;
  using NamedObjectTable::DeleteEntry;

  int next_index_ = 1;
  IntegerToNameRefMap index_to_data_;
};

// Sorted walk of both: the same names with the same indices.
bool NameRefMapEqual(const NameRefMap& a, const NameRefMap& b);

using NameRefMapIterator = NamedTableIterator<NameRef>;
using NameRefMapSortedIterator = NamedTableSortedIterator<NameRef>;

}  // namespace korvex
