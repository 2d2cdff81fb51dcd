// AstToGenericMap: tree node -> an object that belongs to it during the
// translation of a procedure (each active entry statement and invocation
// to its activity description). The objects stay owned by whoever made
// them (the translation scripts) and must outlive the map.
#pragma once

#include "syntax/ast.h"
#include "treetools/typed_table_iterators.h"
#include "util/named_object_table.h"

namespace korvex {

class AstToGenericInfo : public IntegerObject {
 public:
  AstToGenericInfo(AST_INDEX node, IntegerObject* object)
      : IntegerObject(static_cast<int>(node)), object_(object) {}
  const char* ClassName() const override { return "AstToGenericInfo"; }

  AST_INDEX node() const { return static_cast<AST_INDEX>(key()); }
  IntegerObject* object() const { return object_; }

 private:
  IntegerObject* object_;  // not owned
};

class AstToGenericMap : public IntegerObjectTable {
 public:
  const char* ClassName() const override { return "AstToGenericMap"; }

  // A node already mapped is mapped to the new object.
  void Add(AST_INDEX node, IntegerObject* object);
  // The object of the node, or null when the node is not mapped.
  IntegerObject* Query(AST_INDEX node) const;
  template <typename T>
  T* QueryAs(AST_INDEX node) const {
    return dynamic_cast<T*>(Query(node));
  }
  bool Contains(AST_INDEX node) const { return QueryEntry(static_cast<int>(node)) != nullptr; }
  int Delete(AST_INDEX node) { return DeleteEntry(static_cast<int>(node)); }
};

using AstToGenericMapIterator = IntegerTableIterator<AstToGenericInfo>;
using AstToGenericMapSortedIterator = IntegerTableSortedIterator<AstToGenericInfo>;

}  // namespace korvex
