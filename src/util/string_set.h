// StringSet: a set of texts in insertion order (a NamedObjectTable of plain
// members); OrderedSetOfStrings: an ordered list of texts, duplicates kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/named_object_table.h"

namespace korvex {

class StringSet : public NamedObjectTable {
 public:
  StringSet() = default;
  StringSet(const StringSet& other);
  StringSet& operator=(const StringSet& other);
  StringSet(StringSet&&) noexcept = default;
  StringSet& operator=(StringSet&&) noexcept = default;

  const char* ClassName() const override { return "StringSet"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  void Add(std::string_view text);  // no effect when already a member
  void Delete(std::string_view text);
  bool IsMember(std::string_view text) const;
  const char* GetMember(int index) const;  // null out of range
  int GetMemberIndex(std::string_view text) const;
  bool Empty() const { return NumberOfEntries() == 0; }
  int Size() const { return NumberOfEntries(); }
  // Removes and returns the first member in table order; false when empty.
  bool Extract(std::string& member);
  bool operator==(const StringSet& other) const;
  StringSet& operator|=(const StringSet& other);
  StringSet Clone() const { return *this; }
  void Dump() const;  // "StringSet:\n", then each member followed by a blank

  // Count (int), then each member (string).
  int Write(FormattedFile& file) const;
  // Adds the members read.
  int Read(FormattedFile& file);
};

class StringSetIterator {
 public:
  explicit StringSetIterator(const StringSet& set) : set_(set) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  const char* Current() const { return set_.GetMember(position_); }

 private:
  const StringSet& set_;
  int position_ = 0;
};

class StringSetSortedIterator {
 public:
  explicit StringSetSortedIterator(const StringSet& set);
  void Reset();
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  const char* Current() const;

 private:
  const StringSet& set_;
  std::vector<const char*> sorted_;
  std::size_t position_ = 0;
};

class OrderedSetOfStrings {
 public:
  void Append(std::string text);
  int Size() const { return static_cast<int>(texts_.size()); }
  // An index at or beyond Size() is an assertion report.
  const std::string& operator[](int index) const;
  void Print() const;  // each text and a newline, to standard error
  void DeallocateStrings() { texts_.clear(); }

  int Write(FormattedFile& file) const;  // count (int), then each text
  int Read(FormattedFile& file);         // appends

 private:
  std::vector<std::string> texts_;
};

}  // namespace korvex
