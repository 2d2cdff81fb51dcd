// Composition: a program, given as a composition file that names its Fortran
// source files (possibly through nested composition files). The composition
// is an attributed file whose components form a file set: opening it reads
// the composition file, opens every module and runs the program checks,
// whose messages it collects for the driver.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repository/attribute.h"
#include "repository/attributed_file.h"
#include "repository/attributed_file_set.h"
#include "repository/file_suffix_registry.h"
#include "util/string_set.h"

namespace korvex {

inline constexpr const char* kParseErrorsCompAttr = "ParseErrorsCompAttr";
inline constexpr const char* kNeedProvCompAttr = "NeedProvCompAttr";
inline constexpr const char* kCommonsCompAttr = "CommonsCompAttr";

// What the composition reads from its check attributes: the messages of
// ParseErrorsCompAttr, NeedProvCompAttr and CommonsCompAttr. Those classes
// derive from it.
class CompositionCheckAttr : public Attribute {
 public:
  using Attribute::Attribute;
  virtual const OrderedSetOfStrings& CheckErrors() const = 0;
  virtual const OrderedSetOfStrings& CheckWarnings() const = 0;
};

// The state of an open composition: the two check attributes kept attached
// while it is open (null when the module parse errors kept them from being
// attached). Destroying it detaches them.
struct CompositionS {
  explicit CompositionS(AttributedFile* composition) : composition(composition) {}
  ~CompositionS();
  CompositionS(const CompositionS&) = delete;
  CompositionS& operator=(const CompositionS&) = delete;

  AttributedFile* composition;  // not owned
  CompositionCheckAttr* npcAttr = nullptr;
  CompositionCheckAttr* ccAttr = nullptr;
};

class Composition : public AttributedFile, public AttributedFileSet {
 public:
  Composition() = default;
  // Closes the composition, then (through the file set) every module.
  ~Composition() override;

  const char* ClassName() const override { return "Composition"; }
  const AttributeConstructorRegistry& GetAttributeConstructorRegistry() const override;
  const FileSuffixRegistry& GetFileSuffixRegistry() const override;
  // The latest of the modification times of the composition files read and
  // of every module's time stamp. A change that this time cannot show (a
  // module replaced by a file of the same time) drops the cached attributes
  // of the program instead.
  std::time_t GetLastModificationTime() override;
  // 0, or -1 with the reasons in `errors`; the check messages are in
  // `errors` and `warnings` either way.
  int Open(std::string_view path, AttributedFile* parent) override;
  int Close() override;

  // Copies of NeedProvCompAttr's errors and warnings, then CommonsCompAttr's
  // errors.
  OrderedSetOfStrings Errors() const;
  // Both check attributes must be attached (assertion report otherwise).
  bool IsCompleteAndConsistent() const;

  const OrderedSetOfStrings& componentNames() const { return componentNames_; }
  const OrderedSetOfStrings& errors() const { return errors_; }
  const OrderedSetOfStrings& warnings() const { return warnings_; }
  // The stamps of every composition file read and of every component, in
  // that order.
  std::vector<std::pair<std::string, FileTimeStamp>> FileStampsNow() const;
  CompositionCheckAttr* NeedProvAttr() const;
  CompositionCheckAttr* CommonsAttr() const;

  static void RegisterAttributeConstructor(const AttributeConstructor& constructor);
  static void RegisterFileSuffixHandle(const FileSuffixHandle& handle);
  static void RegisterFileSuffixRefusal(const FileSuffixRefusal& refusal);

 private:
  int OpenComponents();
  int RunProgramChecks();
  CompositionCheckAttr* AttachCheck(const char* name);
  void DropCacheOnUnseenChanges();
  bool AnyModuleChangedUnseen() const;

  std::unique_ptr<CompositionS> attributedCompositionRepr_;
  OrderedSetOfStrings componentNames_;
  OrderedSetOfStrings errors_;
  OrderedSetOfStrings warnings_;
  // Every composition file read, the top one first: a change in a nested
  // one changes the program as much as a change in the top one.
  std::vector<std::string> compositionFiles_;
};

// The components in set order (first occurrence in the flattened
// composition), each once.
class CompComponentsIterator {
 public:
  explicit CompComponentsIterator(const Composition& composition) : files_(composition) {}
  void Reset() { files_.Reset(); }
  void operator++() { ++files_; }
  void operator++(int) { ++files_; }
  AttributedFile* Current() const { return files_.Current(); }

 private:
  AttributedFileSetIterator files_;
};

// The modules of the composition, descending into components that are
// compositions themselves, in their place.
class CompModulesIterator {
 public:
  explicit CompModulesIterator(const Composition& composition);
  void Reset();
  void operator++();
  void operator++(int) { ++*this; }
  AttributedFile* Current() const;

 private:
  void Settle();

  const Composition& composition_;
  std::vector<CompComponentsIterator> stack_;
};

}  // namespace korvex
