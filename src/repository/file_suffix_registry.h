// FileSuffixHandle and FileSuffixRegistry: which class of attributed file a
// path becomes, by its suffix (".f" -> a Fortran module), and which suffixes
// the registry knows but refuses, with the reason (".F": the file must be
// preprocessed first). Handles and refusals register themselves during
// static initialisation through the registration function of the registry
// they belong to.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/named_object_table.h"

namespace korvex {

class AttributedFile;

class FileSuffixHandle : public NamedObject {
 public:
  using FileConstructorFn = std::unique_ptr<AttributedFile> (*)();
  using ModificationTimeFn = std::time_t (*)(const char* path);
  using RegistrationFn = void (*)(const FileSuffixHandle& handle);

  // suffix includes its dot. Registers itself through registration.
  FileSuffixHandle(const char* suffix, FileConstructorFn fileConstructorFunction,
                   ModificationTimeFn fileModificationTimeFunction, RegistrationFn registration);
  // A registry's own copy (no registration).
  FileSuffixHandle(const FileSuffixHandle& other)
      : NamedObject(other.name()),
        fileConstructorFunction_(other.fileConstructorFunction_),
        fileModificationTimeFunction_(other.fileModificationTimeFunction_) {}
  FileSuffixHandle& operator=(const FileSuffixHandle&) = delete;

  const char* ClassName() const override { return "FileSuffixHandle"; }
  // A new, unopened file of the handle's class.
  std::unique_ptr<AttributedFile> NewFile() const { return fileConstructorFunction_(); }
  ModificationTimeFn fileModificationTimeFunction() const { return fileModificationTimeFunction_; }

 private:
  FileConstructorFn fileConstructorFunction_;
  ModificationTimeFn fileModificationTimeFunction_;  // may be null
};

// A suffix whose files cannot be opened as they are, and why: a suffix that
// means something to the user deserves more than "not recognized".
class FileSuffixRefusal {
 public:
  // The message for the file `fileName` (no directory), ending in a newline.
  using ExplainFn = std::string (*)(std::string_view suffix, std::string_view fileName);
  using RegistrationFn = void (*)(const FileSuffixRefusal& refusal);

  // suffix includes its dot. Registers itself through registration.
  FileSuffixRefusal(const char* suffix, ExplainFn explain, RegistrationFn registration);

  const std::string& suffix() const { return suffix_; }
  std::string Explain(std::string_view fileName) const { return explain_(suffix_, fileName); }

 private:
  std::string suffix_;
  ExplainFn explain_;
};

class FileSuffixRegistry : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "FileSuffixRegistry"; }
  void Register(const FileSuffixHandle& handle);
  void Refuse(const FileSuffixRefusal& refusal);
  const FileSuffixHandle* Lookup(std::string_view suffix) const;  // null when unknown
  // The refusal of a suffix without a handle; null when there is none.
  const FileSuffixRefusal* Refusal(std::string_view suffix) const;

 private:
  std::vector<FileSuffixRefusal> refusals_;
};

// The text from the last '.' of the path on; "" when there is none.
std::string FileSuffixOf(std::string_view path);

}  // namespace korvex
