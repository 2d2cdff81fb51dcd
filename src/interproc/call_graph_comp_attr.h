// CallGraphCompAttr: the call graph of a program, cached with the
// composition; and ModuleInfoIterator, a walk over the modules of a
// composition holding one attribute of each attached in turn.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "interproc/call_graph.h"
#include "program/composition.h"
#include "repository/attribute.h"

namespace korvex {

inline constexpr const char* kCallGraphCompAttr = "CallGraphCompAttr";

class CallGraphCompAttr : public Attribute {
 public:
  explicit CallGraphCompAttr(AttributedFile* file);

  bool DependentOptionUpCall(std::string_view optionName) const override;
  // Builds the graph; fails when the program is not complete and consistent.
  int ComputeUpCall() override;
  int WriteUpCall(FormattedFile& file) const override;
  // A failed read leaves an empty graph and answers the failure code.
  int ReadUpCall(FormattedFile& file) override;

  CallGraph& Graph() const { return *graph_; }

 private:
  std::unique_ptr<CallGraph> graph_;
};

// The call-graph attribute of the composition, or null when it cannot be
// computed. Detach it through the composition when done.
CallGraphCompAttr* AttachCallGraphCompAttr(Composition& composition);

class ModuleInfoIterator {
 public:
  ModuleInfoIterator(Composition& composition, std::string attributeName);
  ~ModuleInfoIterator();
  ModuleInfoIterator(const ModuleInfoIterator&) = delete;
  ModuleInfoIterator& operator=(const ModuleInfoIterator&) = delete;

  AttributedFile* CurrentModule() const { return modules_.Current(); }
  // The current module's attribute; null when it could not be attached.
  Attribute* CurrentAttribute() const { return attribute_; }
  // Moves to the next module; the current attribute is released first when
  // `release` is set (flushed at once), else it stays attached.
  void Advance(bool release);
  void Reset();

 private:
  void AttachCurrent();
  void Release();

  CompModulesIterator modules_;
  std::string attributeName_;
  Attribute* attribute_ = nullptr;
};

}  // namespace korvex
