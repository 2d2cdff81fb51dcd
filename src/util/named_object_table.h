// Keyed tables of owned objects, by name (NamedObjectTable) and by integer
// (IntegerObjectTable). Iteration order is insertion order; replacing a key
// keeps its position; deleting moves the last entry into the hole. Later
// stages (cached attributes, summaries, numbering) rely on that order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/hash_table.h"

namespace korvex {

class FormattedFile;

class NamedObject {
 public:
  NamedObject() = default;
  explicit NamedObject(std::string name) : name_(std::move(name)) {}
  virtual ~NamedObject() = default;

  virtual const char* ClassName() const { return "NamedObject"; }
  virtual int ReadUpCall(FormattedFile&) { return 0; }
  virtual int WriteUpCall(FormattedFile&) const { return 0; }
  // Writes "%s(name = %s)\n" (class name, name), then DumpUpCall().
  void Dump() const;
  virtual void DumpUpCall() const {}

  // The name (a string of at most 1024 characters), then the up-call.
  int Read(FormattedFile& file);
  int Write(FormattedFile& file) const;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

class NamedObjectTable {
 public:
  NamedObjectTable();
  virtual ~NamedObjectTable();
  NamedObjectTable(NamedObjectTable&&) noexcept;
  NamedObjectTable& operator=(NamedObjectTable&&) noexcept;

  // A new name is appended; an existing name is replaced in place.
  void AddEntry(std::unique_ptr<NamedObject> entry);
  // Returns 0, or -1 when the name is absent.
  int DeleteEntry(std::string_view name);
  NamedObject* QueryEntry(std::string_view name) const;
  int GetEntryIndex(std::string_view name) const;  // -1 when absent
  NamedObject* GetEntryByIndex(int index) const;   // null out of range
  int NumberOfEntries() const;

  // An empty entry of the table's entry class, used when reading. The base
  // version is an assertion report: every table read from a file overrides it.
  virtual std::unique_ptr<NamedObject> NewEntry() const;
  virtual const char* ClassName() const { return "NamedObjectTable"; }
  virtual void DumpUpCall() const {}
  void Dump() const;

  // Count (unsigned), then each entry: name, then its WriteUpCall.
  int Write(FormattedFile& file) const;
  // Reads count entries through NewEntry and AddEntry; stops at the first
  // failure (-1), keeping what was read.
  int Read(FormattedFile& file);

  // Deletes every entry.
  void Clear();

  // Range-for in table order, yielding NamedObject*.
  class ConstIterator {
   public:
    using Base = HashTable<std::unique_ptr<NamedObject>>::const_iterator;
    explicit ConstIterator(Base base) : base_(base) {}
    NamedObject* operator*() const { return base_->get(); }
    ConstIterator& operator++() {
      ++base_;
      return *this;
    }
    bool operator==(const ConstIterator& other) const = default;

   private:
    Base base_;
  };
  ConstIterator begin() const;
  ConstIterator end() const;

 private:
  HashTable<std::unique_ptr<NamedObject>> table_;
};

// Visits the entries in table order.
class NamedObjectTableIterator {
 public:
  explicit NamedObjectTableIterator(const NamedObjectTable& table) : table_(table) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  NamedObject* Current() const { return table_.GetEntryByIndex(position_); }

 private:
  const NamedObjectTable& table_;
  int position_ = 0;
};

// Visits the entries of the moment sorted by name (byte order).
class NamedObjectTableSortedIterator {
 public:
  explicit NamedObjectTableSortedIterator(const NamedObjectTable& table);
  void Reset();
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  NamedObject* Current() const;

 private:
  const NamedObjectTable& table_;
  std::vector<NamedObject*> sorted_;
  std::size_t position_ = 0;
};

class IntegerObject {
 public:
  IntegerObject() = default;
  explicit IntegerObject(int key) : key_(key) {}
  virtual ~IntegerObject() = default;

  virtual const char* ClassName() const { return "IntegerObject"; }
  virtual int ReadUpCall(FormattedFile&) { return 0; }
  virtual int WriteUpCall(FormattedFile&) const { return 0; }
  void Dump() const;  // "%s(key = %d)\n", then DumpUpCall()
  virtual void DumpUpCall() const {}
  int Read(FormattedFile& file);
  int Write(FormattedFile& file) const;

  int key() const { return key_; }
  void set_key(int key) { key_ = key; }

 private:
  int key_ = 0;
};

class IntegerObjectTable {
 public:
  IntegerObjectTable();
  virtual ~IntegerObjectTable();
  IntegerObjectTable(IntegerObjectTable&&) noexcept;
  IntegerObjectTable& operator=(IntegerObjectTable&&) noexcept;

  void AddEntry(std::unique_ptr<IntegerObject> entry);
  int DeleteEntry(int key);
  IntegerObject* QueryEntry(int key) const;
  int GetEntryIndex(int key) const;
  IntegerObject* GetEntryByIndex(int index) const;
  int NumberOfEntries() const;

  virtual std::unique_ptr<IntegerObject> NewEntry() const;
  virtual const char* ClassName() const { return "IntegerObjectTable"; }
  virtual void DumpUpCall() const {}
  void Dump() const;
  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

  // Deletes every entry.
  void Clear();

 private:
  HashTable<std::unique_ptr<IntegerObject>> table_;
};

class IntegerObjectTableIterator {
 public:
  explicit IntegerObjectTableIterator(const IntegerObjectTable& table) : table_(table) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  IntegerObject* Current() const { return table_.GetEntryByIndex(position_); }

 private:
  const IntegerObjectTable& table_;
  int position_ = 0;
};

// By key, ascending.
class IntegerObjectTableSortedIterator {
 public:
  explicit IntegerObjectTableSortedIterator(const IntegerObjectTable& table);
  void Reset();
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  IntegerObject* Current() const;

 private:
  const IntegerObjectTable& table_;
  std::vector<IntegerObject*> sorted_;
  std::size_t position_ = 0;
};

}  // namespace korvex
