// Building the translation scripts of a module from the analysis results.
#include "codegen/compute_module_scripts.h"

#include <cstdio>
#include <string>
#include <vector>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/var_summary.h"
#include "interproc/call_graph.h"
#include "interproc/call_graph_comp_attr.h"
#include "program/composition.h"
#include "program/fortran_module.h"
#include "program/local_global_ref.h"
#include "program/proc_summaries_mod_attr.h"
#include "treetools/interface_desc.h"
#include "util/reports.h"

namespace korvex {
namespace {

bool IsProcedure(const ProcSummary& summary) {
  return summary.procType() == ProcType_SUB || summary.procType() == ProcType_FUN;
}

// Entry points are scripted under their enclosing procedure.
std::string ScriptKey(const ProcSummary& summary) {
  return summary.parent_name().value_or(summary.name());
}

CallGraphNode* ReachableNode(CallGraph& graph, const ProcSummary& summary) {
  CallGraphNode* node = graph.LookupNode(summary.name());
  if (node == nullptr || !isReachableFromTop(*node)) return nullptr;
  return node;
}

std::unique_ptr<ProcScript> NewScript(const std::string& key, CallGraphNode& node) {
  auto script = std::make_unique<ProcScript>(key);
  if (const InterfaceDesc* callsites = getCallsites(node)) script->callsites = *callsites;
  script->localNames = getLocalNames(node);
  script->localDepMatrix = getLocalDepMatrix(node);
  return script;
}

// The locals of the node's procedure whose computed variable is active,
// indexed 1..n (entry 0 unused).
std::vector<bool> ActiveLocals(CallGraphNode& node, int numLocals) {
  std::vector<bool> marks(static_cast<std::size_t>(numLocals) + 1, false);
  const std::vector<bool>* active = getActiveComputedVars(node);
  if (active == nullptr) return marks;
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  const LocalGlobalRefMap& summaryNames = getSummaryInternalNames(node);
  const ProcVarSummary& summary = getProcVarSummary(node);
  const int m = getNumComputedVars(node);
  for (int c = 1; c <= m && c < static_cast<int>(active->size()); ++c) {
    if (!(*active)[c]) continue;
    const int k = summaryNames.QueryIndex(*computed.FromIndex(c));
    if (k == -1) continue;
    const int local = summary.GetLocalIndex(k);
    if (local >= 1 && local <= numLocals) marks[local] = true;
  }
  return marks;
}

InterfaceDescEntry* MarkActives(ProcScript& script, CallGraphNode& node) {
  const InterfaceDescEntry* entry = getEntry(node);
  if (entry == nullptr) return nullptr;
  auto copy = entry->Clone();
  InterfaceDescEntry* added = copy.get();
  script.entries.AddEntry(std::move(copy));
  const int n = script.localNames.MaxIndex();
  std::vector<bool> marks = ActiveLocals(node, n);
  // Locals through which one active value flows into another are active too.
  script.localDepMatrix.IdentifyIntermediates(marks);
  const VariableState result = entry->GetArgState(0);
  if (result == VarActive || result == VarForced) script.local_actives.Add(entry->Name());
  for (int i = 1; i <= n; ++i) {
    if (marks[i]) script.local_actives.Add(script.localNames.FromIndex(i)->name());
  }
  return added;
}

// No caller in the program fixes the interface of an entry that the top
// does not reach: it passes the gradient of every formal that carries
// derivatives anywhere in its unit, so that its derivative code has them all.
void PassAllGradients(const ProcScript& script, InterfaceDescEntry& entry) {
  for (int i = 1; i <= entry.GetNumArgs(); ++i) {
    if (entry.GetArgState(i) != VarBottom || entry.GetArgProcParamFlag(i)) continue;
    if (script.local_actives.IsMember(entry.GetArgName(i))) entry.SetArgState(i, VarForced);
  }
  if (entry.GetInterfaceState() == VarBottom) entry.SetInterfaceState(VarForced);
}

void BuildScripts(const ModuleProcSummaries& summaries, CallGraph& graph, ModuleScripts& scripts) {
  for (int i = 0; i < summaries.NumberOfEntries(); ++i) {
    const auto& summary = *static_cast<const ProcSummary*>(summaries.GetEntryByIndex(i));
    if (!IsProcedure(summary)) continue;
    CallGraphNode* node = ReachableNode(graph, summary);
    if (node == nullptr || scripts.Query(ScriptKey(summary)) != nullptr) continue;
    scripts.Add(NewScript(ScriptKey(summary), *node));
  }
  // Every entry of a translated unit is described, also one that the top
  // does not reach: the derivative unit keeps none of the user's names, and
  // its derivative formals are the same wherever the entries share a formal
  // (the analysis forces them together).
  std::vector<std::pair<ProcScript*, InterfaceDescEntry*>> unreached;
  for (int i = 0; i < summaries.NumberOfEntries(); ++i) {
    const auto& summary = *static_cast<const ProcSummary*>(summaries.GetEntryByIndex(i));
    ProcScript* script = scripts.Query(ScriptKey(summary));
    CallGraphNode* node = script != nullptr ? graph.LookupNode(summary.name()) : nullptr;
    if (node == nullptr) continue;
    InterfaceDescEntry* entry = MarkActives(*script, *node);
    if (entry != nullptr && !isReachableFromTop(*node)) unreached.emplace_back(script, entry);
  }
  for (const auto& [script, entry] : unreached) PassAllGradients(*script, *entry);
}

}  // namespace

ModuleScripts ComputeModuleScripts(std::string_view modulePath, Composition& program) {
  FortranModule module;
  if (module.Open(modulePath, nullptr) != 0) {
    std::fprintf(stderr, "Can't open Module %s in context of program.\n",
                 std::string(modulePath).c_str());
    KORVEX_ASSERT(false);
  }
  ModuleScripts scripts;
  auto* summaries = module.AttachAttributeAs<ProcSummariesModAttr>(kProcSummariesModAttr);
  CallGraphCompAttr* callGraph = AttachCallGraphCompAttr(program);
  KORVEX_ASSERT(summaries != nullptr && summaries->Summaries() != nullptr && callGraph != nullptr);
  BuildScripts(*summaries->Summaries(), callGraph->Graph(), scripts);
  module.DetachAttribute(summaries, CACHE_FLUSH_LRU);
  module.Close();
  program.DetachAttribute(callGraph, CACHE_FLUSH_LRU);
  return scripts;
}

}  // namespace korvex
