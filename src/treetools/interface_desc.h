// Activity descriptions of entry points and call sites: for a procedure (or a
// call of one), whether it is active and, per argument, its name, state and
// two flags. Index 0 stands for the function result, 1..n for the arguments.
// Both are cached (translation scripts, translation state files), so their
// persisted forms are part of the file format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "treetools/typed_table_iterators.h"
#include "treetools/variable_state.h"
#include "util/named_object_table.h"

namespace korvex {

// Keyed by the number of the entry statement's or invocation's tree node.
class InterfaceDescEntry : public IntegerObject {
 public:
  InterfaceDescEntry() = default;  // an empty entry for reading
  InterfaceDescEntry(int id, bool is_function, std::string name, InterfaceType type, int num_args);
  InterfaceDescEntry(const InterfaceDescEntry&) = default;
  InterfaceDescEntry& operator=(const InterfaceDescEntry&) = default;
  std::unique_ptr<InterfaceDescEntry> Clone() const;

  const char* ClassName() const override { return "InterfaceDescEntry"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  int Id() const { return key(); }
  bool IsFunction() const { return is_function_; }
  const std::string& Name() const { return name_; }
  int GetNumArgs() const { return num_args_; }
  InterfaceType GetInterfaceType() const { return type_; }

  VariableState GetInterfaceState() const { return interface_state_; }
  void SetInterfaceState(VariableState state) { interface_state_ = state; }

  // Index 0..GetNumArgs(); any other index is an assertion report.
  const std::string& GetArgName(int index) const { return Arg(index).name; }
  void SetArgName(int index, std::string name) { Arg(index).name = std::move(name); }
  VariableState GetArgState(int index) const { return Arg(index).state; }
  void SetArgState(int index, VariableState state) { Arg(index).state = state; }
  bool GetArgProcParamFlag(int index) const { return Arg(index).proc_param; }
  void SetArgProcParamFlag(int index, bool flag) { Arg(index).proc_param = flag; }
  bool GetArgFormalFlag(int index) const { return Arg(index).formal; }
  void SetArgFormalFlag(int index, bool flag) { Arg(index).formal = flag; }

  // Every field but the id.
  bool EqualsIgnoringId(const InterfaceDescEntry& other) const;

 private:
  struct ArgInfo {
    std::string name;
    VariableState state = VarBottom;
    bool proc_param = false;  // the argument is a procedure
    bool formal = false;
    bool operator==(const ArgInfo&) const = default;
  };

  ArgInfo& Arg(int index);
  const ArgInfo& Arg(int index) const;

  bool is_function_ = false;
  std::string name_;
  int num_args_ = 0;
  InterfaceType type_ = IsEntry;
  VariableState interface_state_ = VarBottom;
  std::vector<ArgInfo> args_ = std::vector<ArgInfo>(1);  // num_args_ + 1 elements
};

// The descriptions of a procedure's entry points or of its call sites, by id.
class InterfaceDesc : public IntegerObjectTable {
 public:
  InterfaceDesc() = default;
  InterfaceDesc(const InterfaceDesc& other);
  InterfaceDesc& operator=(const InterfaceDesc& other);
  InterfaceDesc(InterfaceDesc&&) noexcept = default;
  InterfaceDesc& operator=(InterfaceDesc&&) noexcept = default;

  const char* ClassName() const override { return "InterfaceDesc"; }
  std::unique_ptr<IntegerObject> NewEntry() const override;

  // Replaces an entry with the same id in its position.
  void AddEntry(std::unique_ptr<InterfaceDescEntry> entry);
  InterfaceDescEntry* QueryEntry(int id) const;
  InterfaceDescEntry* GetEntryByIndex(int index) const;

  // Walks both in id order: the same number of entries, pairwise equal but
  // for their ids.
  bool operator==(const InterfaceDesc& other) const;
};

using InterfaceDescIterator = IntegerTableIterator<InterfaceDescEntry>;
using InterfaceDescSortedIterator = IntegerTableSortedIterator<InterfaceDescEntry>;

}  // namespace korvex
