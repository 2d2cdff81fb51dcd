// AttributedFileSet: the member files of a program, each opened once (with
// no parent) and kept open until the set is destroyed. The class of each
// file comes from the set's suffix registry.
#pragma once

#include <memory>
#include <string_view>

#include "util/named_object_table.h"

namespace korvex {

class AttributedFile;
class FileSuffixRegistry;

class AttrFileEntry : public NamedObject {
 public:
  AttrFileEntry(std::string path, std::unique_ptr<AttributedFile> file);
  // Closes the file (through its own Close), then destroys it.
  ~AttrFileEntry() override;

  const char* ClassName() const override { return "AttrFileEntry"; }
  AttributedFile* attrFile() const { return attrFile_.get(); }
  int refCnt() const { return refCnt_; }
  void AddUser() { ++refCnt_; }

 private:
  int refCnt_ = 1;
  std::unique_ptr<AttributedFile> attrFile_;
};

class AttributedFileSet : public NamedObjectTable {
 public:
  AttributedFileSet() = default;
  // Closes and destroys every member file.
  ~AttributedFileSet() override;

  virtual const FileSuffixRegistry& GetFileSuffixRegistry() const = 0;
  const char* ClassName() const override { return "AttributedFileSet"; }

  // The member file of that path, opened on first use; null (with a
  // message) when the suffix is unknown or the file cannot be opened.
  AttributedFile* OpenFile(std::string_view path);
};

// Visits the member files in the order they were first opened.
class AttributedFileSetIterator {
 public:
  explicit AttributedFileSetIterator(const AttributedFileSet& set) : set_(set) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  AttributedFile* Current() const;

 private:
  const AttributedFileSet& set_;
  int position_ = 0;
};

}  // namespace korvex
