// The records a VarTool keeps of the names it generates: one Variable per
// generated temporary, gradient, intrinsic or external name, with what its
// declaration needs, and the per-pattern counters of numbered temporaries.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "language/type_codes.h"
#include "syntax/ast.h"
#include "util/named_object_table.h"

namespace korvex {

enum VariableKind : int {
  VariableIsTemporary = 0,
  VariableIsIntrinsic = 1,
  VariableIsExternal = 2,
  VariableIsAugmented = 3,
};

// A generated name. The dimension list and the length are private copies,
// made in the tree table current at construction and freed with the record.
class Variable : public NamedObject {
 public:
  Variable(std::string name, int type, int tag, VariableKind kind, AST_INDEX dims, AST_INDEX length,
           std::string base_name);
  ~Variable() override;
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  const char* ClassName() const override { return "Variable"; }

  // A record with the same fields and copies of its own.
  std::unique_ptr<Variable> Clone() const;

  int type() const { return type_; }
  int tag() const { return tag_; }
  VariableKind kind() const { return kind_; }
  // The dimension list (a list of DIM nodes) or null for a scalar.
  AST_INDEX dims() const { return dims_; }
  // The length expression (8 of INTEGER*8) or null.
  AST_INDEX length() const { return length_; }
  // The name "@v" stood for; empty when the pattern had none.
  const std::string& base_name() const { return base_name_; }

 private:
  int type_;
  int tag_;
  VariableKind kind_;
  AST_INDEX dims_;
  AST_INDEX length_;
  Asttab* copies_owner_;  // the table that holds the copies
  std::string base_name_;
};

class VariableMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "VariableMap"; }
  Variable* Query(std::string_view name) const { return static_cast<Variable*>(QueryEntry(name)); }
  Variable* At(int index) const { return static_cast<Variable*>(GetEntryByIndex(index)); }
};

// The counters of one name pattern, one per type code.
class Counters : public NamedObject {
 public:
  explicit Counters(std::string pattern) : NamedObject(std::move(pattern)) {}
  const char* ClassName() const override { return "Counters"; }

  int& operator[](int type);
  void Reset() { counters_.fill(0); }

 private:
  std::array<int, kNumTypeCodes> counters_{};
};

class CountersSet : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "CountersSet"; }
  // The counters of `pattern`, created (all 0) on first use.
  Counters& Of(std::string_view pattern);
};

}  // namespace korvex
