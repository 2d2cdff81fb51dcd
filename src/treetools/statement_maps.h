// The per-statement bookkeeping of the derivative compilation: value
// temporaries and the references they were loaded from, bars, loaded
// expressions by temporary number, and use counts for the clean-up. Table
// order is the order entries were first added; it decides the order of the
// generated statements. The maps hold tree node handles only: the nodes
// belong to the tree (or to the code that copied them) and are never freed
// here. None of the maps is persisted.
#pragma once

#include <string>
#include <string_view>

#include "syntax/ast.h"
#include "treetools/typed_table_iterators.h"
#include "util/named_object_table.h"

namespace korvex {

// name -> type, defining identifier, expression, available flag.
class NameToExprInfo : public NamedObject {
 public:
  NameToExprInfo(std::string name, int type, AST_INDEX def, AST_INDEX expr)
      : NamedObject(std::move(name)), type(type), def(def), expr(expr) {}
  const char* ClassName() const override { return "NameToExprInfo"; }

  int type;
  AST_INDEX def;
  AST_INDEX expr;
  bool available = true;
};

class NameToExprMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "NameToExprMap"; }
  // A name already present is replaced in its position (and available again).
  NameToExprInfo* Add(std::string_view name, int type, AST_INDEX def, AST_INDEX expr);
  NameToExprInfo* Query(std::string_view name) const;
};

// value temporary -> bar identifier, type, bar number.
class VarToBarInfo : public NamedObject {
 public:
  VarToBarInfo(std::string name, AST_INDEX bar, int type, int counter)
      : NamedObject(std::move(name)), bar(bar), type(type), counter(counter) {}
  const char* ClassName() const override { return "VarToBarInfo"; }

  AST_INDEX bar;
  int type;
  int counter;
};

class VarToBarMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "VarToBarMap"; }
  VarToBarInfo* Add(std::string_view name, AST_INDEX bar, int type, int counter);
  VarToBarInfo* Query(std::string_view name) const;
};

// temporary number -> the expression it holds.
class IntToExprInfo : public IntegerObject {
 public:
  IntToExprInfo(int number, AST_INDEX expr) : IntegerObject(number), expr(expr) {}
  const char* ClassName() const override { return "IntToExprInfo"; }

  AST_INDEX expr;
};

class IntToExprMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "IntToExprMap"; }
  IntToExprInfo* Add(int number, AST_INDEX expr);
  IntToExprInfo* Query(int number) const;
};

// name -> use count.
class NameToUseCountInfo : public NamedObject {
 public:
  NameToUseCountInfo(std::string name, int counter)
      : NamedObject(std::move(name)), counter(counter) {}
  const char* ClassName() const override { return "NameToUseCountInfo"; }

  int counter;
};

class NameToUseCountMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "NameToUseCountMap"; }
  NameToUseCountInfo* Add(std::string_view name, int counter);
  NameToUseCountInfo* Query(std::string_view name) const;
  // The count of the name, 0 when it has none.
  int UseCount(std::string_view name) const;
  // Adds to the name's count, starting from 0 for a new name.
  void AddUses(std::string_view name, int weight);
};

// definition (the identifier node a statement defines) -> use count.
class DefToUseCountInfo : public IntegerObject {
 public:
  DefToUseCountInfo(AST_INDEX def, int counter)
      : IntegerObject(static_cast<int>(def)), counter(counter) {}
  const char* ClassName() const override { return "DefToUseCountInfo"; }

  AST_INDEX def() const { return static_cast<AST_INDEX>(key()); }
  int counter;
};

class DefToUseCountMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "DefToUseCountMap"; }
  DefToUseCountInfo* Add(AST_INDEX def, int counter);
  DefToUseCountInfo* Query(AST_INDEX def) const;
};

using NameToExprMapIterator = NamedTableIterator<NameToExprInfo>;
using VarToBarMapIterator = NamedTableIterator<VarToBarInfo>;
using IntToExprMapIterator = IntegerTableIterator<IntToExprInfo>;
using NameToUseCountMapIterator = NamedTableIterator<NameToUseCountInfo>;
using DefToUseCountMapIterator = IntegerTableIterator<DefToUseCountInfo>;
using NameToExprMapSortedIterator = NamedTableSortedIterator<NameToExprInfo>;
using VarToBarMapSortedIterator = NamedTableSortedIterator<VarToBarInfo>;
using IntToExprMapSortedIterator = IntegerTableSortedIterator<IntToExprInfo>;
using NameToUseCountMapSortedIterator = NamedTableSortedIterator<NameToUseCountInfo>;
using DefToUseCountMapSortedIterator = IntegerTableSortedIterator<DefToUseCountInfo>;

}  // namespace korvex
