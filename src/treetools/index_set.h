// IndexSet: a set of integers (variable indices of the activity analysis),
// iterated in table order and persisted as the integer-keyed table form:
// the count, then each member.
#pragma once

#include <memory>

#include "treetools/typed_table_iterators.h"
#include "util/named_object_table.h"

namespace korvex {

class IndexSetEntry : public IntegerObject {
 public:
  IndexSetEntry() = default;
  explicit IndexSetEntry(int member) : IntegerObject(member) {}
  const char* ClassName() const override { return "IndexSetEntry"; }
};

class IndexSet : public IntegerObjectTable {
 public:
  IndexSet() = default;
  IndexSet(const IndexSet& other);
  IndexSet& operator=(const IndexSet& other);
  IndexSet(IndexSet&&) noexcept = default;
  IndexSet& operator=(IndexSet&&) noexcept = default;

  const char* ClassName() const override { return "IndexSet"; }
  std::unique_ptr<IntegerObject> NewEntry() const override;

  void Add(int member);    // no effect when already a member
  int Delete(int member);  // 0, or -1 when not a member
  bool IsMember(int member) const { return QueryEntry(member) != nullptr; }
  // The member at a table position; only valid for 0 <= position < Size().
  int GetMember(int position) const;
  int Size() const { return NumberOfEntries(); }
  bool Empty() const { return NumberOfEntries() == 0; }

  // Same members, whatever their order.
  bool operator==(const IndexSet& other) const;
};

using IndexSetIterator = IntegerTableIterator<IndexSetEntry>;
using IndexSetSortedIterator = IntegerTableSortedIterator<IndexSetEntry>;

}  // namespace korvex
