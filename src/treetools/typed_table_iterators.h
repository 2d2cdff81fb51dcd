// Iterators over the keyed tables that yield the table's own entry class, so
// users of the translation maps need no casts. The plain ones follow table
// order (which decides the order of generated statements), the sorted ones
// key order.
#pragma once

#include "util/named_object_table.h"

namespace korvex {

template <typename Entry, typename TableIterator, typename Table>
class TypedTableIterator {
 public:
  explicit TypedTableIterator(const Table& table) : iterator_(table) {}
  void Reset() { iterator_.Reset(); }
  void operator++() { ++iterator_; }
  void operator++(int) { ++iterator_; }
  Entry* Current() const { return static_cast<Entry*>(iterator_.Current()); }

 private:
  TableIterator iterator_;
};

template <typename Entry>
using NamedTableIterator = TypedTableIterator<Entry, NamedObjectTableIterator, NamedObjectTable>;
template <typename Entry>
using NamedTableSortedIterator =
    TypedTableIterator<Entry, NamedObjectTableSortedIterator, NamedObjectTable>;
template <typename Entry>
using IntegerTableIterator =
    TypedTableIterator<Entry, IntegerObjectTableIterator, IntegerObjectTable>;
template <typename Entry>
using IntegerTableSortedIterator =
    TypedTableIterator<Entry, IntegerObjectTableSortedIterator, IntegerObjectTable>;

}  // namespace korvex
