// Procedure interfaces of a module: what each procedure it defines or calls
// looks like from outside (kind, result type, argument usages and types),
// the keyed sets of them a module provides and needs, and the comparisons
// that decide whether a use fits a definition.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/formatted_file.h"
#include "util/named_object_table.h"

namespace korvex {

enum ProcInterfaceType : int {
  PI_PROGRAM = 0,
  PI_SUBROUTINE = 1,
  PI_FUNCTION = 2,
  PI_BLOCK_DATA = 3,
  PI_UNKNOWN_ROUTINE = 4,
  PI_ILLEGAL = 5,
};

enum ProcInterfaceArgUsage : int {
  PI_LABEL = 0,
  PI_VARIABLE = 1,
  PI_PROCEDURE = 2,
  PI_EXPRESSION = 3,
};

enum CompTypeMatch : int {
  TYPE_MATCH_OK = 0,
  TYPE_MATCH_WARNING = 1,
  TYPE_MATCH_ERROR = 2,
};

// Result type recorded for a subroutine call: it yields no value.
inline constexpr int kNoResultType = 11;

// Rows: the first interface's argument type; columns: the second's.
inline constexpr int kTypeMatchTableSize = 15;
extern const int composition_type_match_table[kTypeMatchTableSize][kTypeMatchTableSize];

// The table entry; a type code outside the table never matches.
int TypeMatch(int first_type, int second_type);

// One dummy or actual argument; the name is empty for labels and expressions.
class ProcInterfaceArg : public NamedObject {
 public:
  ProcInterfaceArg() = default;
  ProcInterfaceArg(std::string name, ProcInterfaceArgUsage usage, int type)
      : NamedObject(std::move(name)), usage(usage), type(type) {}
  const char* ClassName() const override { return "ProcInterfaceArg"; }

  ProcInterfaceArgUsage usage = PI_VARIABLE;
  int type = 0;
};

class ProcInterface : public NamedObject {
 public:
  // An empty interface to read into.
  ProcInterface() = default;
  ProcInterface(std::string_view scope_name, std::string_view proc_name, ProcInterfaceType kind,
                int return_type);
  ProcInterface(const ProcInterface& other);
  ProcInterface& operator=(const ProcInterface&) = delete;

  const char* ClassName() const override { return "ProcInterface"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  // Sets the argument count; n > 0 creates n empty arguments.
  void AllocateAllArgs(int n);
  // Fills the next argument; more than maxArgs calls, or a null name, is an
  // assertion report.
  void InitNextArg(ProcInterfaceArgUsage usage, int type, const char* name);
  // Argument i (from 0); null out of range.
  const ProcInterfaceArg* Arg(int i) const;

  int nextArg = 0;
  std::vector<ProcInterfaceArg> args;
  int maxArgs = -1;
  ProcInterfaceType procType = PI_ILLEGAL;
  int returnType = 0;
  std::string enclosingScopeName;
};

int ReturnTypesConsistent(const ProcInterface& a, const ProcInterface& b);
int ArgCountConsistent(const ProcInterface& a, const ProcInterface& b);
int NumberArgsToTestForConsistency(const ProcInterface& a, const ProcInterface& b);
int ArgPairConsistent(const ProcInterface& a, const ProcInterface& b, int i);
// The worst of the result, count and argument-pair comparisons (a CompTypeMatch).
int Consistent(const ProcInterface& a, const ProcInterface& b);

// Interfaces keyed by procedure name; the module name is not persisted.
class NeedProvSet : public NamedObjectTable {
 public:
  NeedProvSet() = default;
  NeedProvSet(const NeedProvSet& other);
  NeedProvSet& operator=(const NeedProvSet&) = delete;

  const char* ClassName() const override { return "NeedProvSet"; }
  std::unique_ptr<NamedObject> NewEntry() const override;

  ProcInterface* GetEntry(std::string_view name) const;
  void AddInterface(std::unique_ptr<ProcInterface> entry) { AddEntry(std::move(entry)); }

  std::string module_name;
};

// Visits the interfaces in table order.
class NeedProvSetIterator {
 public:
  explicit NeedProvSetIterator(const NeedProvSet& set) : set_(set) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  ProcInterface* Current() const {
    return static_cast<ProcInterface*>(set_.GetEntryByIndex(position_));
  }

 private:
  const NeedProvSet& set_;
  int position_ = 0;
};

}  // namespace korvex
