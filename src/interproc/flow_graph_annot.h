// Annotations: named results that an analysis attaches to the nodes and edges
// of a flow graph, and the per-node (per-edge) table that owns them. The name
// of an annotation is the registered name of its manager, so a node holds at
// most one annotation of each kind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

class FormattedFile;
class FlowGraphElement;

class FlowGraphAnnot : public NamedObject {
 public:
  explicit FlowGraphAnnot(std::string name) : NamedObject(std::move(name)) {}

  const char* ClassName() const override { return "FlowGraphAnnot"; }
  // A copy of the annotation under the same name. Kinds that are never copied
  // keep the base version, an assertion report.
  virtual std::unique_ptr<FlowGraphAnnot> BaseClone() const;
  // A readable form on standard error; the dump unless a kind says more.
  virtual void Print() const;
  // The contents as lines of at most `width` characters, or null for a kind
  // that has nothing to list.
  virtual std::unique_ptr<OrderedSetOfStrings> CreateOrderedSetOfStrings(int width) const;
};

// Annotations of call-graph nodes and edges. Copies are made through Clone,
// typed for the call graph.
class CallGraphAnnot : public FlowGraphAnnot {
 public:
  using FlowGraphAnnot::FlowGraphAnnot;
  const char* ClassName() const override { return "CallGraphAnnot"; }
  // The base version is an assertion report, as for BaseClone.
  virtual std::unique_ptr<CallGraphAnnot> Clone() const;
  std::unique_ptr<FlowGraphAnnot> BaseClone() const final { return Clone(); }
};

// An annotation that is recomputed rather than cached: its name is written
// without contents, and reading drops it, so the next demand computes it anew.
// Base is FlowGraphAnnot or CallGraphAnnot.
template <typename Base = FlowGraphAnnot>
class TransientAnnot : public Base {
 public:
  using Base::Base;
  int ReadUpCall(FormattedFile&) final { return 1; }
  int WriteUpCall(FormattedFile&) const final { return 1; }
};

class FlowGraphAnnotTable : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "FlowGraphAnnotTable"; }

  FlowGraphAnnot* Query(std::string_view name) const;
  // An annotation of the same name is replaced and destroyed.
  void Put(std::unique_ptr<FlowGraphAnnot> annot);

  // Count, then per annotation its name and contents; a transient
  // annotation's WriteUpCall answers 1 and is no failure.
  int Write(FormattedFile& file) const;
  // Each annotation is made empty by its registered manager and read by its
  // ReadUpCall: 0 keeps it, 1 drops it, any other code drops it and ends
  // reading with that code. A name without a manager (a file written by a
  // build with other analyses) ends reading with -1.
  int Read(FormattedFile& file, FlowGraphElement& owner);

 private:
  // Entries go in through Put, so every entry is an annotation.
  using NamedObjectTable::AddEntry;
  int ReadOne(FormattedFile& file, FlowGraphElement& owner);
};

}  // namespace korvex
