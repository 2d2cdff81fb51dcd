// The two fixpoints of the post-pass. Activation spreads VarActive along
// calls and procedure parameters; forcing then adds VarForced wherever a
// procedure must receive derivative code because something connected to it
// -- a call, another entry of its unit, another procedure that a procedure
// parameter may reach -- is active or forced.
#include <functional>

#include "activity/activity_post_pass.h"
#include "activity/activity_queries.h"
#include "activity/callsite_binding_problem.h"
#include "options/binding_opt.h"
#include "util/reports.h"

namespace korvex {
namespace {

using StateTest = bool (*)(VariableState);

bool IsActive(VariableState state) { return state == VarActive; }
bool IsActiveOrForced(VariableState state) { return state != VarBottom; }

// The callee's side of a call: its entry description (through a procedure-
// parameter caller node, that of every procedure the call may legally
// reach), read by one of the questions below.
using EntryPart = std::function<VariableState(const InterfaceDescEntry&)>;

bool CalleeMeets(CallGraphNode& caller, int callSiteId, CallGraphNode& callee,
                 const EntryPart& part, StateTest test) {
  if (callee.type == CGNT_Procedure) {
    const KorvexActivityPostAnnot& annot = PostAnnotOf(callee);
    KORVEX_ASSERT(annot.entry.has_value());
    return test(part(*annot.entry));
  }
  KORVEX_ASSERT(callee.type == CGNT_ProcParCaller);
  for (CallGraphNodeOutEdgeIterator out(callee); out.Current() != nullptr; ++out) {
    const CallGraphEdge& binding = *out.Current();
    if (binding.c_id != callSiteId) continue;
    CallGraphNode& target = *binding.Callee();
    if (!LegalInvocation(CallSiteInfoOf(caller, binding), target)) continue;
    if (CalleeMeets(caller, callSiteId, target, part, test)) return true;
  }
  return false;
}

EntryPart Formal(int index) {
  return [index](const InterfaceDescEntry& entry) {
    return index <= entry.GetNumArgs() ? entry.GetArgState(index) : VarBottom;
  };
}

EntryPart Itself() {
  return [](const InterfaceDescEntry& entry) { return entry.GetInterfaceState(); };
}

// One node's descriptions during a sweep.
class NodeSweep {
 public:
  NodeSweep(const PostPassNodes& nodes, CallGraphNode& node, StateTest test, VariableState mark)
      : nodes_(nodes),
        node_(node),
        annot_(PostAnnotOf(node)),
        entry_(*annot_.entry),
        test_(test),
        mark_(mark) {}

  bool changed() const { return changed_; }

  void Raise(InterfaceDescEntry& description, int index) {
    description.SetArgState(index, mark_);
    changed_ = true;
  }
  void RaiseState(InterfaceDescEntry& description) {
    description.SetInterfaceState(mark_);
    changed_ = true;
  }

  CallGraphNode& CalleeOf(const InterfaceDescEntry& site) const {
    CallGraphEdge* edge = nodes_.graph.LookupEdge(node_.procName, site.Id());
    KORVEX_ASSERT(edge != nullptr);
    return *edge->Callee();
  }

  bool CalleeMeets(const InterfaceDescEntry& site, CallGraphNode& callee,
                   const EntryPart& part) const {
    return korvex::CalleeMeets(node_, site.Id(), callee, part, test_);
  }

  // A result the callee makes active (forced) marks the call's result; this
  // alone asks for no further sweep.
  void MarkResult(InterfaceDescEntry& site, CallGraphNode& callee) const {
    if (site.GetArgState(0) == VarBottom && CalleeMeets(site, callee, Formal(0))) {
      site.SetArgState(0, mark_);
    }
  }

  bool AnyArgument(const InterfaceDescEntry& description) const {
    for (int i = 1; i <= description.GetNumArgs(); ++i) {
      if (test_(description.GetArgState(i))) return true;
    }
    return false;
  }

  // Some call passes an argument of that name, or calls through it, in the
  // state tested.
  bool CallsUse(const std::string& name) const {
    for (int s = 0; s < annot_.callsites.NumberOfEntries(); ++s) {
      const InterfaceDescEntry& site = *annot_.callsites.GetEntryByIndex(s);
      if (site.Name() == name && test_(site.GetInterfaceState())) return true;
      for (int j = 1; j <= site.GetNumArgs(); ++j) {
        if (site.GetArgName(j) == name && test_(site.GetArgState(j))) return true;
      }
    }
    return false;
  }

  bool AnyCallSite() const {
    for (int s = 0; s < annot_.callsites.NumberOfEntries(); ++s) {
      if (test_(annot_.callsites.GetEntryByIndex(s)->GetInterfaceState())) return true;
    }
    return false;
  }

  const PostPassNodes& nodes_;
  CallGraphNode& node_;
  KorvexActivityPostAnnot& annot_;
  InterfaceDescEntry& entry_;

 private:
  StateTest test_;
  VariableState mark_;
  bool changed_ = false;
};

// ---- Activation ----

void ActivateCallSite(NodeSweep& sweep, InterfaceDescEntry& site, bool activateAll) {
  CallGraphNode& callee = sweep.CalleeOf(site);
  sweep.MarkResult(site, callee);
  for (int j = 1; j <= site.GetNumArgs(); ++j) {
    if (IsActive(site.GetArgState(j)) || !site.GetArgProcParamFlag(j)) continue;
    if (activateAll || sweep.CalleeMeets(site, callee, Formal(j))) sweep.Raise(site, j);
  }
  if (!IsActive(site.GetInterfaceState()) &&
      (sweep.AnyArgument(site) || sweep.CalleeMeets(site, callee, Itself()))) {
    sweep.RaiseState(site);
  }
}

bool ActivateNode(const PostPassNodes& nodes, CallGraphNode& node, bool activateAll) {
  NodeSweep sweep(nodes, node, IsActive, VarActive);
  for (int s = 0; s < sweep.annot_.callsites.NumberOfEntries(); ++s) {
    ActivateCallSite(sweep, *sweep.annot_.callsites.GetEntryByIndex(s), activateAll);
  }
  InterfaceDescEntry& entry = sweep.entry_;
  for (int i = 1; i <= entry.GetNumArgs(); ++i) {
    if (IsActive(entry.GetArgState(i)) || !entry.GetArgProcParamFlag(i)) continue;
    if (activateAll || sweep.CallsUse(entry.GetArgName(i))) sweep.Raise(entry, i);
  }
  if (!IsActive(entry.GetInterfaceState()) && isReachableFromTop(node) &&
      (sweep.AnyArgument(entry) || sweep.AnyCallSite())) {
    sweep.RaiseState(entry);
  }
  return sweep.changed();
}

// ---- Forcing ----

// A procedure passed by name (not a formal of the caller) must get
// derivative code when the argument is active or forced. A name with no
// node (an intrinsic passed as an argument) has no description to force.
void ForcePassedProcedure(NodeSweep& sweep, const std::string& name) {
  CallGraphNode* passed = sweep.nodes_.graph.LookupNode(name);
  if (passed == nullptr || passed->type != CGNT_Procedure) return;
  InterfaceDescEntry& entry = *PostAnnotOf(*passed).entry;
  if (!IsActiveOrForced(entry.GetInterfaceState())) sweep.RaiseState(entry);
}

void ForceCallSite(NodeSweep& sweep, InterfaceDescEntry& site) {
  CallGraphNode& callee = sweep.CalleeOf(site);
  sweep.MarkResult(site, callee);
  for (int k = 1; k <= site.GetNumArgs(); ++k) {
    if (IsActiveOrForced(site.GetArgState(k))) {
      if (site.GetArgProcParamFlag(k) && !site.GetArgFormalFlag(k)) {
        ForcePassedProcedure(sweep, site.GetArgName(k));
      }
    } else if (sweep.CalleeMeets(site, callee, Formal(k))) {
      sweep.Raise(site, k);
    }
  }
  if (!IsActiveOrForced(site.GetInterfaceState()) &&
      (sweep.AnyArgument(site) || sweep.CalleeMeets(site, callee, Itself()))) {
    sweep.RaiseState(site);
  }
}

const InterfaceDescEntry* EntryNamed(const PostPassNodes& nodes, const std::string& name,
                                     const CallGraphNode& self) {
  CallGraphNode* other = nodes.graph.LookupNode(name);
  if (other == nullptr || other == &self || other->type != CGNT_Procedure) return nullptr;
  const KorvexActivityPostAnnot& annot = PostAnnotOf(*other);
  return annot.entry ? &*annot.entry : nullptr;
}

// Another entry of the unit has a formal of that name active or forced.
bool OtherEntryFormal(const NodeSweep& sweep, const std::string& name) {
  const StringSet& entries = *sweep.annot_.entry_procs;
  for (int e = 0; e < entries.Size(); ++e) {
    const InterfaceDescEntry* other = EntryNamed(sweep.nodes_, entries.GetMember(e), sweep.node_);
    if (other == nullptr) continue;
    for (int j = 1; j <= other->GetNumArgs(); ++j) {
      if (other->GetArgName(j) == name && IsActiveOrForced(other->GetArgState(j))) return true;
    }
  }
  return false;
}

// Procedures that one procedure parameter may reach are called with one
// argument list, so their formals (and results, position 0) correspond by
// position, whatever their names.
bool PartitionFormal(const NodeSweep& sweep, int position) {
  const StringSet& members = *sweep.annot_.partition_procs;
  for (int m = 0; m < members.Size(); ++m) {
    const InterfaceDescEntry* other = EntryNamed(sweep.nodes_, members.GetMember(m), sweep.node_);
    if (other != nullptr && position <= other->GetNumArgs() &&
        IsActiveOrForced(other->GetArgState(position))) {
      return true;
    }
  }
  return false;
}

// The entries of a function share one result variable, so they share its
// gradient: a result that carries one in one entry carries it in all, or
// the code after one entry would write a result gradient it does not bind.
bool OtherEntryResult(const NodeSweep& sweep) {
  const StringSet& entries = *sweep.annot_.entry_procs;
  for (int e = 0; e < entries.Size(); ++e) {
    const InterfaceDescEntry* other = EntryNamed(sweep.nodes_, entries.GetMember(e), sweep.node_);
    if (other != nullptr && other->IsFunction() && IsActiveOrForced(other->GetArgState(0))) {
      return true;
    }
  }
  return false;
}

bool OtherEntryItself(const NodeSweep& sweep) {
  const StringSet& entries = *sweep.annot_.entry_procs;
  for (int e = 0; e < entries.Size(); ++e) {
    const InterfaceDescEntry* other = EntryNamed(sweep.nodes_, entries.GetMember(e), sweep.node_);
    if (other != nullptr && IsActiveOrForced(other->GetInterfaceState())) return true;
  }
  return false;
}

bool ForceNode(const PostPassNodes& nodes, CallGraphNode& node) {
  NodeSweep sweep(nodes, node, IsActiveOrForced, VarForced);
  KORVEX_ASSERT(sweep.annot_.entry_procs != nullptr && sweep.annot_.partition_procs != nullptr);
  for (int s = 0; s < sweep.annot_.callsites.NumberOfEntries(); ++s) {
    ForceCallSite(sweep, *sweep.annot_.callsites.GetEntryByIndex(s));
  }
  InterfaceDescEntry& entry = sweep.entry_;
  // A function's result takes part like a formal: one call through a
  // procedure parameter expects the same result from every member.
  if (entry.IsFunction() && !IsActiveOrForced(entry.GetArgState(0)) &&
      (PartitionFormal(sweep, 0) || OtherEntryResult(sweep))) {
    sweep.Raise(entry, 0);
  }
  for (int i = 1; i <= entry.GetNumArgs(); ++i) {
    if (IsActiveOrForced(entry.GetArgState(i))) continue;
    const std::string& name = entry.GetArgName(i);
    if (sweep.CallsUse(name) || OtherEntryFormal(sweep, name) || PartitionFormal(sweep, i)) {
      sweep.Raise(entry, i);
    }
  }
  if (!IsActiveOrForced(entry.GetInterfaceState()) &&
      ((isReachableFromTop(node) && (sweep.AnyArgument(entry) || sweep.AnyCallSite())) ||
       OtherEntryItself(sweep))) {
    sweep.RaiseState(entry);
  }
  return sweep.changed();
}

template <typename Step>
void Sweep(const PostPassNodes& nodes, Step step) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (CallGraphNode* node : nodes.procedures) changed = step(*node) || changed;
  }
}

}  // namespace

void ActivateDescriptions(const PostPassNodes& nodes) {
  const bool activateAll = OptIsTrue("AD_ACTIVATE_ALL");
  Sweep(nodes, [&](CallGraphNode& node) { return ActivateNode(nodes, node, activateAll); });
}

void ForceDescriptions(const PostPassNodes& nodes) {
  Sweep(nodes, [&](CallGraphNode& node) { return ForceNode(nodes, node); });
}

}  // namespace korvex
