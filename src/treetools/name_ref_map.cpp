// The numbering of a procedure's names, its copy, equality and persisted form.
#include "treetools/name_ref_map.h"

#include <cstdio>

#include "treetools/persisted_fields.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

// ---- NameRef ----

// NamedObject writes the name cut to the string limit; refuse such a name
// here so the map never reads back different from what it was.
int NameRef::WriteUpCall(FormattedFile& file) const {
  if (name().size() > kMaxPersistedName) return -1;
  return file.Write(index_);
}

int NameRef::ReadUpCall(FormattedFile& file) { return file.Read(index_); }

void NameRef::DumpUpCall() const { std::fprintf(stderr, "  index = %d\n", index_); }

// ---- IntegerToNameRef ----

int IntegerToNameRef::WriteUpCall(FormattedFile&) const {
  KORVEX_FAILED_ASSERTION("IntegerToNameRef::WriteUpCall should never be invoked.");
}

int IntegerToNameRef::ReadUpCall(FormattedFile&) {
  KORVEX_FAILED_ASSERTION("IntegerToNameRef::ReadUpCall should never be invoked.");
}

// ---- NameRefMap ----

NameRefMap::NameRefMap(const NameRefMap& other) : NamedObjectTable() { *this = other; }

// Copies by numbering the names afresh: Clear restarts at 1 and the walk follows table order, so
// the n-th name gets n, the number it has in the source. The number index cannot be copied across,
// because its entries point at the NameRefs of their own map.
NameRefMap& NameRefMap::operator=(const NameRefMap& other) {
  // Without this test, Clear would empty the source before the walk.
  if (this == &other) return *this;
  Clear();
  NameRefMapIterator it(other);
  for (; it.Current() != nullptr; ++it) AddIndex(it.Current()->name());
  return *this;
}

std::unique_ptr<NamedObject> NameRefMap::NewEntry() const { return std::make_unique<NameRef>(); }

int NameRefMap::AddIndex(std::unique_ptr<NameRef> ref) {
  KORVEX_ASSERT(ref != nullptr);
  const int existing = QueryIndex(ref->name());
  if (existing != -1) return existing;
  // In an empty map "a" gets 1 and "b" gets 2; adding "a" again returns 1 above and uses up no
  // number.
  const int index = next_index_++;
  ref->set_index(index);
  // The number index takes its plain pointer before the name table takes ownership, as ref is null
  // after the move.
  index_to_data_.AddEntry(std::make_unique<IntegerToNameRef>(index, ref.get()));
  NamedObjectTable::AddEntry(std::move(ref));
  return index;
}

int NameRefMap::AddIndex(std::string_view name) {
  return AddIndex(std::make_unique<NameRef>(std::string(name)));
}

NameRef* NameRefMap::QueryEntry(std::string_view name) const {
  return static_cast<NameRef*>(NamedObjectTable::QueryEntry(name));
}

int NameRefMap::QueryIndex(std::string_view name) const {
  const NameRef* ref = QueryEntry(name);
  return ref == nullptr ? -1 : ref->index();
}

NameRef* NameRefMap::FromIndex(int i) const {
  // In an empty map MaxIndex() is 0, so every i is rejected.
  if (i < 1 || i > MaxIndex()) {
    KORVEX_FAILED_ASSERTION("Out-of-range access to element of NameRefMap.\n");
  }
  const auto* entry = static_cast<IntegerToNameRef*>(index_to_data_.QueryEntry(i));
  return entry == nullptr ? nullptr : entry->ref();
}

int NameRefMap::Write(FormattedFile& file) const { return NamedObjectTable::Write(file); }

// Expects an empty map, since nothing is cleared here: with two names present, the first new name
// would get 3 and a stored 1 would fail. After a failure the names read so far stay in the map.
int NameRefMap::Read(FormattedFile& file) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    auto ref = std::make_unique<NameRef>();
    if (ref->Read(file) != 0) return -1;
    // Saved now because AddIndex takes the reference away and overwrites its index.
    const int stored = ref->index();
    if (AddIndex(std::move(ref)) != stored) return -1;
  }
  return 0;
}

// The number index goes first, as it points at NameRefs that the name table owns. Restarting at 1
// lets a reused map number its names as a new one does.
void NameRefMap::Clear() {
  index_to_data_.Clear();
  NamedObjectTable::Clear();
  next_index_ = 1;
}

void NameRefMap::Dump() const {
  std::fprintf(stderr, "NameRefMap (max index %d)\n", MaxIndex());
  NameRefMapIterator it(*this);
  for (; it.Current() != nullptr; ++it) {
    std::fprintf(stderr, "  %d: %s\n", it.Current()->index(), it.Current()->name().c_str());
  }
}

bool NameRefMapEqual(const NameRefMap& a, const NameRefMap& b) {
  if (a.NumberOfEntries() != b.NumberOfEntries()) return false;
  NameRefMapSortedIterator left(a);
  NameRefMapSortedIterator right(b);
  // Testing the left side is enough: the counts are equal, so both walks end together.
  for (; left.Current() != nullptr; ++left, ++right) {
    if (left.Current()->name() != right.Current()->name() ||
        left.Current()->index() != right.Current()->index()) {
      return false;
    }
  }
  return true;
}

}  // namespace korvex
