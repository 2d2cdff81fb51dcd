// Helpers of the analysis-problem tests: a Fortran fixture checked and
// summarised, its call graph rooted at AD_TOP, and the initial annotations
// the analysis starts from (the pseudo blocks where the items of AD_IVARS and
// AD_OVARS ask for them), so that demanding a problem's annotation solves it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activity/analysis_inputs.h"
#include "activity/var_summary.h"
#include "interproc/call_graph.h"
#include "options/binding_opt.h"
#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "unit/program/summary_test_support.h"

namespace korvex::problem_testing {

inline std::string ProblemFixture(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/activity/" + name;
}

// Bind the options first (AD_TOP, AD_IVARS, AD_OVARS, AD_SLICE...).
class AnalysedSource {
 public:
  // Each fixture is one module, in program order.
  explicit AnalysedSource(const std::vector<std::string>& fixtures) {
    std::vector<const ModuleProcSummaries*> modules;
    for (const std::string& fixture : fixtures) {
      summary_testing::CheckedSource source(ProblemFixture(fixture));
      EXPECT_FALSE(source.Erroneous()) << source.Listing();
      Module& module = modules_.emplace_back();
      module.procs = CollectProcSummaries(source.tree());
      module.commons = CollectCommonSummaries(source.tree());
      module.vars = CollectVarSummaries(source.tree(), *module.procs, *module.commons);
      modules.push_back(module.procs.get());
    }
    graph_.BuildFromSummaries(modules, BindingGetOpt("AD_TOP"));
    for (const Module& module : modules_) PutInitialAnnotations(module);
  }
  explicit AnalysedSource(const std::string& fixture)
      : AnalysedSource(std::vector<std::string>{fixture}) {}

  CallGraph& graph() { return graph_; }
  CallGraphNode& Node(const std::string& name) {
    CallGraphNode* node = graph_.LookupNode(name);
    EXPECT_NE(node, nullptr) << name;
    return *node;
  }

 private:
  struct Module {
    std::unique_ptr<ModuleProcSummaries> procs;
    std::unique_ptr<ModuleCommonSummaries> commons;
    std::unique_ptr<ModuleVarSummaries> vars;
  };

  void PutInitialAnnotations(const Module& module) {
    const std::string top = BindingGetOpt("AD_TOP");
    const std::vector<VariableItem> ivars = GetVariableItems("AD_IVARS");
    const std::vector<VariableItem> ovars = GetVariableItems("AD_OVARS");
    for (const NamedObject* object : *module.commons) {
      auto pcs = CopyProcCommonSummary(*static_cast<const ProcCommonSummary*>(object));
      if (Named(ivars, pcs->Name(), top)) AddPseudoCommonBlock(*pcs, kIvarCommonName);
      if (Named(ovars, pcs->Name(), top)) AddPseudoCommonBlock(*pcs, kOvarCommonName);
      InitialCommonAnnot(Node(object->name()), std::move(pcs));
    }
    for (const NamedObject* object : *module.vars) {
      InitialVarInitialAnnot(Node(object->name()), static_cast<const ProcVarSummary*>(object),
                             module.procs->Lookup(object->name()));
    }
  }

  static bool Named(const std::vector<VariableItem>& items, const std::string& procedure,
                    const std::string& top) {
    for (const VariableItem& item : items) {
      if (item.Names(procedure) || procedure == top) return true;
    }
    return false;
  }

  std::vector<Module> modules_;
  CallGraph graph_;
};

// The options of one analysis: top, items and slice; traces off unless asked.
// Bind it inside a ScopedOptions. An empty list leaves its option unbound
// (no item).
inline void BindAnalysisOptions(const char* top, const char* ivars, const char* ovars) {
  GlobalBindingOpt->AddBinding("AD_TOP", top);
  if (*ivars != '\0') GlobalBindingOpt->AddBinding("AD_IVARS", ivars);
  if (*ovars != '\0') GlobalBindingOpt->AddBinding("AD_OVARS", ovars);
  GlobalBindingOpt->AddBinding("AD_SLICE", "rdcz");
}

}  // namespace korvex::problem_testing
