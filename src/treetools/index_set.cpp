// Sets of integers.
#include "treetools/index_set.h"

#include "util/reports.h"

namespace korvex {

// Starts with an empty table and leaves the copying to the assignment below.
IndexSet::IndexSet(const IndexSet& other) : IntegerObjectTable() { *this = other; }

IndexSet& IndexSet::operator=(const IndexSet& other) {
  // Without this test, Clear() would empty the source before its members are read.
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.Size(); ++i) Add(other.GetMember(i));
  return *this;
}

std::unique_ptr<IntegerObject> IndexSet::NewEntry() const {
  return std::make_unique<IndexSetEntry>();
}

void IndexSet::Add(int member) {
  if (!IsMember(member)) AddEntry(std::make_unique<IndexSetEntry>(member));
}

int IndexSet::Delete(int member) { return DeleteEntry(member); }

int IndexSet::GetMember(int position) const {
  const IntegerObject* entry = GetEntryByIndex(position);
  KORVEX_ASSERT(entry != nullptr);
  return entry->key();
}

// Table order does not matter. With equal sizes and no duplicates, one-way containment is enough:
// {1, 2} equals {2, 1}, while {1, 2} against {1, 3} fails at 2.
bool IndexSet::operator==(const IndexSet& other) const {
  if (Size() != other.Size()) return false;
  for (int i = 0; i < Size(); ++i) {
    if (!other.IsMember(GetMember(i))) return false;
  }
  return true;
}

}  // namespace korvex
