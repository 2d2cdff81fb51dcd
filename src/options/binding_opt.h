// Option bindings: the table of AD_ options of a run, its entries, the
// accessors through which every stage reads its options, and the one global
// table of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

// Decides the directory relative path values are resolved against and the
// wording of the "Adding bindings" message.
enum class BindingType { System = 0, User = 1 };

class BindingOptEntry : public NamedObject {
 public:
  BindingOptEntry() = default;
  BindingOptEntry(std::string name, std::string dir, std::string value);

  const char* ClassName() const override { return "BindingOptEntry"; }
  // The name is written by NamedObject; the entry adds value and directory.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  std::string optName;             // same text as name()
  std::string dirName;             // ends in '/'; empty for bindings added by the program
  std::string value;               // normalised value, may be empty
  std::unique_ptr<StringSet> set;  // built on request by BindingOptBuildSet
};

class BindingOpt : public NamedObjectTable {
 public:
  // An empty table, filled by Read from a cache file or by AddBinding.
  BindingOpt() = default;
  // The table of a run: system, home and working-directory scripts, then the
  // command line. argv follows main's convention: argv[0] (the program) is
  // not a binding.
  BindingOpt(const char* homeVariable, const char* programName, const char* scriptOption, int argc,
             const char* const* argv);

  const char* ClassName() const override { return "BindingOpt"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  BindingOptEntry* QueryEntry(std::string_view name) const;

  // Null when the option is not bound; valid until the entry changes.
  const char* BindingGetOpt(std::string_view name) const;
  // The value resolved against the binding's directory (turns '\' into '/'
  // in the stored value first); nullopt when not bound.
  std::optional<std::string> BindingGetPathOpt(std::string_view name);
  const char* BindingGetDir(std::string_view name) const;
  void BindingLowerOpt(std::string_view name);
  // Splits the value at blanks into the entry's set, echoing each word.
  // Returns 0, or -1 when the option is not bound.
  int BindingOptBuildSet(std::string_view name);
  bool BindingOptInSet(std::string_view name, std::string_view word) const;
  bool OptIsTrue(std::string_view name) const;
  // The integer the value begins with; -1 when it begins with none.
  int OptIntegerValue(std::string_view name) const;
  // Binds name to value with an empty directory; the name is not checked
  // against the registered options.
  void AddBinding(std::string_view name, std::string_view value);

  std::unique_ptr<BindingOpt> Clone() const;  // sets are not copied
  void Dump() const;
};

// True when exactly one table binds the name or both bind different values.
bool ChangedOption(const BindingOpt& a, const BindingOpt& b, std::string_view name);

// Walks a BindingOpt with one of the table iterators, yielding its entries.
template <typename TableIterator>
class BindingOptEntryIterator {
 public:
  explicit BindingOptEntryIterator(const BindingOpt& table) : iterator_(table) {}
  void Reset() { iterator_.Reset(); }
  void operator++() { ++iterator_; }
  void operator++(int) { ++iterator_; }
  BindingOptEntry* Current() const { return static_cast<BindingOptEntry*>(iterator_.Current()); }

 private:
  TableIterator iterator_;
};

// Visits the entries in table order.
using BindingOptIterator = BindingOptEntryIterator<NamedObjectTableIterator>;
// Visits the entries sorted by option name (byte order).
using BindingOptSortedIterator = BindingOptEntryIterator<NamedObjectTableSortedIterator>;

// The table of the run, set by the entry point before any other work.
extern std::unique_ptr<BindingOpt> GlobalBindingOpt;

// The accessors on GlobalBindingOpt. Each one called while it is unset
// reports the misuse and ends the run with an assertion report.
const char* BindingGetOpt(std::string_view name);
std::optional<std::string> BindingGetPathOpt(std::string_view name);
const char* BindingGetDir(std::string_view name);
void BindingLowerOpt(std::string_view name);
int BindingOptBuildSet(std::string_view name);
bool BindingOptInSet(std::string_view name, std::string_view word);
bool OptIsTrue(std::string_view name);
int OptIntegerValue(std::string_view name);
void AddBinding(std::string_view name, std::string_view value);
BindingOptEntry* QueryEntry(std::string_view name);

}  // namespace korvex
