// Storage-based names of variables: a LocalGlobalRef names a byte range of
// an equivalence leader or common block, and a LocalGlobalRefMap numbers such
// ranges densely from 1. The summaries and every later analysis identify
// variables by these names rather than by source names, so two names that
// share storage are one variable to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/named_object_table.h"

namespace korvex {

class FormattedFile;

enum LGrefType : int {
  LGrefIsGlobal = 0,
  LGrefIsLocalStatic = 1,
  LGrefIsFuncEntry = 2,
  LGrefIsFormal = 3,
  LGrefIsOther = 4,
};

// "Global", "LocalStatic", "FuncEntry", "Formal", "Other"; "Unknown" for a
// value outside the enumeration (a damaged cache entry).
const char* LGrefTypeToString(int type);

// The kind of storage a symbol of the given object and storage class has.
LGrefType OCandSCToType(int objectClass, int storageClass);

// "leader.offset.size": the identity of a piece of storage.
std::string string_name_for_triple(std::string_view leader, std::int32_t offset,
                                   std::uint32_t size);

class LocalGlobalRef : public NamedObject {
 public:
  // An empty reference, filled by reading.
  LocalGlobalRef() = default;
  LocalGlobalRef(LGrefType type, std::string_view leader, std::int32_t offset, std::uint32_t size);

  const char* ClassName() const override { return "LocalGlobalRef"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  // "LocalGlobalRef(%s) has index %d and type %s\n" on standard error.
  void Dump() const;

  LGrefType Type() const { return type_; }
  const std::string& LeaderName() const { return leader_name_; }
  std::int32_t Offset() const { return offset_; }
  std::uint32_t Size() const { return size_; }
  std::string PrintName() const { return name(); }
  std::int32_t GetIndex() const { return index_; }
  void SetIndex(std::int32_t index) { index_ = index; }
  // Same kind and storage, not yet placed in a map.
  std::unique_ptr<LocalGlobalRef> Clone() const;

 private:
  LGrefType type_ = LGrefIsOther;
  std::string leader_name_;
  std::int32_t offset_ = 0;
  std::uint32_t size_ = 0;
  std::int32_t index_ = -1;
};

// The in-memory index from number to reference; never written.
class IntegerToLocalGlobalRef : public IntegerObject {
 public:
  IntegerToLocalGlobalRef(int index, LocalGlobalRef* ref) : IntegerObject(index), ref_(ref) {}
  const char* ClassName() const override { return "IntegerToLocalGlobalRef"; }
  LocalGlobalRef* Ref() const { return ref_; }

 private:
  LocalGlobalRef* ref_;  // owned by the LocalGlobalRefMap
};

class IntegerToLocalGlobalRefMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "IntegerToLocalGlobalRefMap"; }
};

class LocalGlobalRefMap : public NamedObjectTable {
 public:
  LocalGlobalRefMap() = default;
  LocalGlobalRefMap(const LocalGlobalRefMap&) = delete;
  LocalGlobalRefMap& operator=(const LocalGlobalRefMap&) = delete;

  const char* ClassName() const override { return "LocalGlobalRefMap"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  // Places the reference under the next index and returns it. A reference
  // whose print name is already present is dropped and the present one's
  // index returned, so that earlier indices stay valid.
  int AddIndex(std::unique_ptr<LocalGlobalRef> ref);
  // The index of the storage, placing a new reference of `type` when absent.
  int AddIndex(LGrefType type, std::string_view leader, std::int32_t offset, std::uint32_t size);
  // The index, or -1 when the storage is not in the map.
  int QueryIndex(const LocalGlobalRef& ref) const;
  int QueryIndex(std::string_view leader, std::int32_t offset, std::uint32_t size) const;
  int MaxIndex() const { return next_index_ - 1; }
  // Requires 1 <= index <= MaxIndex().
  LocalGlobalRef* FromIndex(int index) const;

  // Count (unsigned), then each reference in index order.
  int Write(FormattedFile& file) const;
  // Adds what it reads in file order, so indices come back unchanged.
  int Read(FormattedFile& file);

 private:
  int QueryByName(std::string_view printName) const;

  std::int32_t next_index_ = 1;
  IntegerToLocalGlobalRefMap by_index_;
};

}  // namespace korvex
