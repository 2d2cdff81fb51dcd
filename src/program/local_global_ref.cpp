// Storage references, their kinds and their dense numbering.
#include "program/local_global_ref.h"

#include <cstdio>

#include "semantics/symbol_table.h"
#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Indexed by the numeric value of LGrefType, so the texts must stay in the order of the
// enumerators, 0 to 4.
constexpr const char* kLGrefTypeTexts[] = {"Global", "LocalStatic", "FuncEntry", "Formal", "Other"};

bool Has(int bits, int mask) { return (bits & mask) != 0; }

}  // namespace

const char* LGrefTypeToString(int type) {
  // The range test comes before the array access, which would otherwise run outside the five texts
  // for a value such as 7 or -1.
  if (type < LGrefIsGlobal || type > LGrefIsOther) return "Unknown";
  return kLGrefTypeTexts[type];
}

// The first matching test decides, so their order is part of the result: a formal parameter is
// Formal whatever its storage class says, and data marked both global and static is Global. A
// symbol that is not data can be neither Global nor LocalStatic.
LGrefType OCandSCToType(int objectClass, int storageClass) {
  if (Has(objectClass, OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) return LGrefIsFormal;
  const bool variable = Has(objectClass, OC_IS_DATA);
  if (variable && Has(storageClass, SC_GLOBAL)) return LGrefIsGlobal;
  if (variable && Has(storageClass, SC_STATIC)) return LGrefIsLocalStatic;
  // A function's own name and its ENTRY names hold the function's result.
  if (Has(storageClass, SC_FUNCTION) && Has(storageClass, SC_CURRENT_PROC | SC_ENTRY)) {
    return LGrefIsFuncEntry;
  }
  return LGrefIsOther;
}

std::string string_name_for_triple(std::string_view leader, std::int32_t offset,
                                   std::uint32_t size) {
  // The length is passed with the text because a string_view need not end in a NUL. Leader "blk"
  // with offset 8 and size 4 gives "blk.8.4"; a negative offset keeps its sign. The kind is not
  // part of the name, so references that differ only in kind are the same storage to a map.
  return Format("%.*s.%d.%u", static_cast<int>(leader.size()), leader.data(), offset, size);
}

// ---- LocalGlobalRef ----

LocalGlobalRef::LocalGlobalRef(LGrefType type, std::string_view leader, std::int32_t offset,
                               std::uint32_t size)
    : NamedObject(string_name_for_triple(leader, offset, size)),
      type_(type),
      leader_name_(leader),
      offset_(offset),
      size_(size) {}

// The order of type, leader, offset and size must match ReadUpCall. The index is left out, since
// LocalGlobalRefMap::Read assigns it again from the order of the references.
int LocalGlobalRef::WriteUpCall(FormattedFile& file) const {
  if (file.Write(static_cast<int>(type_)) != 0) return -1;
  if (file.WriteString(leader_name_) != 0) return -1;
  if (file.Write(static_cast<int>(offset_)) != 0) return -1;
  // Written unsigned: the same digits as a signed write for every size that
  // reads back, and sizes of 2 GiB and more no longer make the entry unreadable.
  return file.Write(static_cast<unsigned>(size_));
}

int LocalGlobalRef::ReadUpCall(FormattedFile& file) {
  int type = 0;
  int offset = 0;
  unsigned size = 0;
  if (file.Read(type) != 0) return -1;
  // Checked while still a plain int, so that the cast below yields only one of the declared kinds.
  if (type < LGrefIsGlobal || type > LGrefIsOther) return -1;
  if (file.ReadString(leader_name_) != 0) return -1;
  if (file.Read(offset) != 0) return -1;
  if (file.Read(size) != 0) return -1;
  type_ = static_cast<LGrefType>(type);
  offset_ = offset;
  size_ = size;
  // The name read before the fields is the identity; a damaged one that
  // does not match the storage would break every lookup by storage.
  return name() == string_name_for_triple(leader_name_, offset_, size_) ? 0 : -1;
}

void LocalGlobalRef::Dump() const {
  std::fprintf(stderr, "LocalGlobalRef(%s) has index %d and type %s\n", name().c_str(), index_,
               LGrefTypeToString(type_));
}

// The name is rebuilt from the same leader, offset and size and so equals this one's, while the
// index starts again at -1.
std::unique_ptr<LocalGlobalRef> LocalGlobalRef::Clone() const {
  return std::make_unique<LocalGlobalRef>(type_, leader_name_, offset_, size_);
}

// ---- LocalGlobalRefMap ----

std::unique_ptr<NamedObject> LocalGlobalRefMap::NewEntry() const {
  return std::make_unique<LocalGlobalRef>();
}

int LocalGlobalRefMap::QueryByName(std::string_view printName) const {
  const auto* ref = static_cast<const LocalGlobalRef*>(QueryEntry(printName));
  return ref != nullptr ? ref->GetIndex() : -1;
}

int LocalGlobalRefMap::AddIndex(std::unique_ptr<LocalGlobalRef> ref) {
  KORVEX_ASSERT(ref != nullptr);
  // For a duplicate, `ref` is destroyed on return, so a caller must go on with the returned index
  // and not with a pointer it kept to the object.
  const int present = QueryByName(ref->name());
  if (present >= 0) return present;
  const int index = next_index_++;
  ref->SetIndex(index);
  // The plain pointer is taken before the move, which leaves `ref` null; the number index then
  // refers to the object that the name table holds.
  LocalGlobalRef* placed = ref.get();
  AddEntry(std::move(ref));
  by_index_.AddEntry(std::make_unique<IntegerToLocalGlobalRef>(index, placed));
  return index;
}

int LocalGlobalRefMap::AddIndex(LGrefType type, std::string_view leader, std::int32_t offset,
                                std::uint32_t size) {
  // `type` counts only for storage that is new to the map: a reference already present keeps the
  // kind it was first placed with.
  const int present = QueryIndex(leader, offset, size);
  if (present >= 0) return present;
  return AddIndex(std::make_unique<LocalGlobalRef>(type, leader, offset, size));
}

int LocalGlobalRefMap::QueryIndex(const LocalGlobalRef& ref) const {
  return QueryByName(ref.name());
}

int LocalGlobalRefMap::QueryIndex(std::string_view leader, std::int32_t offset,
                                  std::uint32_t size) const {
  return QueryByName(string_name_for_triple(leader, offset, size));
}

LocalGlobalRef* LocalGlobalRefMap::FromIndex(int index) const {
  // Numbers start at 1, so 0 is no valid index, and in an empty map, where MaxIndex() is 0, no
  // index passes.
  KORVEX_ASSERT(index >= 1 && index <= MaxIndex());
  const auto* entry = static_cast<IntegerToLocalGlobalRef*>(by_index_.QueryEntry(index));
  KORVEX_ASSERT(entry != nullptr);
  return entry->Ref();
}

int LocalGlobalRefMap::Write(FormattedFile& file) const {
  if (file.Write(static_cast<unsigned>(MaxIndex())) != 0) return -1;
  for (int index = 1; index <= MaxIndex(); ++index) {
    if (FromIndex(index)->NamedObject::Write(file) != 0) return -1;
  }
  return 0;
}

// Indices match the written ones only when the map starts out empty: with two references present,
// the first new one read gets 3. After a failure the references read so far stay in the map.
int LocalGlobalRefMap::Read(FormattedFile& file) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    auto ref = std::make_unique<LocalGlobalRef>();
    if (ref->NamedObject::Read(file) != 0) return -1;
    AddIndex(std::move(ref));
  }
  return 0;
}

}  // namespace korvex
