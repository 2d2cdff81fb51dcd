// Building the call graph from procedure summaries: procedure nodes, one
// edge per call site with its bindings, and the resolution of procedure
// parameters into edges from the procedure-parameter caller nodes.
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "interproc/call_graph.h"
#include "options/binding_opt.h"
#include "program/proc_summary.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Turns procedure summaries into a call graph in three steps that must run in this order: nodes
// for all modules, one edge per call site, then the resolution of procedure parameters. The last
// step is a worklist of facts of the form "this formal may be bound to this procedure". Taking a
// fact off the list records it on the callee's node, and each call site of that callee may then
// yield new edges and further facts. The mask here selects the kinds of actuals that get a binding
// on their edge.
constexpr std::int32_t kBoundActualKinds = PARAM_FORMAL | PARAM_GLOBAL | PARAM_LOCAL | PARAM_PROC;

// The procedure bit decides first: a formal without it is OtherActual. With both bits set, the
// actual is a procedure formal of the caller, whose value is known only through the worklist.
ActualParamClass ClassOfActual(std::int32_t ptype) {
  if ((ptype & PARAM_PROC) == 0) return OtherActual;
  return (ptype & PARAM_FORMAL) != 0 ? ProcVariable : ProcConstant;
}

// Formal `formal` of procedure `callee` may be bound to procedure `binding`.
struct WorkListEntry {
  // For a call p(q), where q is a procedure and p has the formal f, the entry is binding q,
  // formalName f, calleeName p.
  std::string binding;
  std::string formalName;
  std::string calleeName;
};

class CallGraphBuilder {
 public:
  explicit CallGraphBuilder(CallGraph& graph) : graph_(graph) {}

  void AddProcedureNodes(const ModuleProcSummaries& summaries, const char* top);
  void AddStaticCallEdges();
  void ResolveProcedureVars();

 private:
  void AddCallEdge(CallGraphNode& caller, const CallSite& site);
  CallGraphNode& ProcParCallerNode(const CallGraphNode& caller, const CallSite& site);
  CallGraphEdge& EdgeOf(const CallGraphNode& caller, const CallSite& site) const;
  void Seed();
  void Process(const WorkListEntry& entry);
  void ThroughOtherFormal(const CallGraphNode& callee, const CallSite& site,
                          const CallGraphEdge& edge, const WorkListEntry& entry);
  void ThroughFormal(const CallGraphNode& callee, const CallSite& site, const CallGraphEdge& edge,
                     const WorkListEntry& entry);
  void DirectCall(const CallGraphEdge& edge, const WorkListEntry& entry);
  void AddBindingEdge(const CallGraphNode& callee, const CallSite& site, CallGraphNode& procedure);
  void Push(std::string binding, const CallGraphNode& callee, int position);
  void ForEachBound(const CallGraphNode& node, std::string_view formal, auto&& action) const;

  CallGraph& graph_;
  std::vector<CallGraphNode*> procedures_;  // in creation order
  // Holds procedure nodes only; the synthetic caller nodes have no summary.
  std::unordered_map<const CallGraphNode*, const ProcSummary*> summaries_;
  std::vector<WorkListEntry> worklist_;  // the back is the head
};

// Has to run for every module before any edge is made, because a call may name a procedure of a
// later module.
void CallGraphBuilder::AddProcedureNodes(const ModuleProcSummaries& summaries, const char* top) {
  for (int i = 0; i < summaries.NumberOfEntries(); ++i) {
    const auto* summary = static_cast<const ProcSummary*>(summaries.GetEntryByIndex(i));
    CallGraphNode* node =
        graph_.CreateCallGraphNode(CGNT_Procedure, summary->procType(), summary->name(),
                                   summary->entry_id(), summary->parent_name());
    for (const ParameterListEntry& formal : summary->formalParamList()) {
      // Added in list order, since actuals are later matched to formals by position alone.
      node->AddFormal(formal.name());
    }
    procedures_.push_back(node);
    summaries_.emplace(node, summary);
    if (top != nullptr && summary->name() == top) graph_.SetRoot(node);
  }
}

void CallGraphBuilder::AddStaticCallEdges() {
  // Walks the builder's own list and not the graph, because AddCallEdge may add synthetic nodes to
  // the graph during the loop.
  for (CallGraphNode* node : procedures_) {
    for (const CallSite& site : summaries_.at(node)->calls()) AddCallEdge(*node, site);
  }
}

CallGraphNode& CallGraphBuilder::ProcParCallerNode(const CallGraphNode& caller,
                                                   const CallSite& site) {
  const int actuals = site.GetActuals().Count();
  std::string name = CallGraphNodeNameForCallerProcParPair(caller.procName, site.Name(), actuals);
  // Calls of the same formal with the same number of actuals share a node. If p calls f with two
  // actuals at sites 3 and 5, the edges p@3 and p@5 both lead to "p.f.2".
  if (CallGraphNode* found = graph_.LookupNode(name)) return *found;
  CallGraphNode* node =
      graph_.CreateCallGraphNode(CGNT_ProcParCaller, ProcType_DUMMY, std::move(name), -1, {});
  // One placeholder formal per actual, $p0, $p1 and so on, so the count check in AddCallEdge holds
  // and each actual has a formal to be bound to.
  for (int i = 0; i < actuals; ++i) node->AddFormal(Format("$p%i", i));
  return *node;
}

void CallGraphBuilder::AddCallEdge(CallGraphNode& caller, const CallSite& site) {
  CallGraphNode* target = site.CalleeIsProcParameter() ? &ProcParCallerNode(caller, site)
                                                       : graph_.LookupNode(site.Name());
  if (target == nullptr) {
    KORVEX_FAILED_ASSERTION(Format("Procedure %s called from %s is not in the call graph.\n",
                                   site.Name().c_str(), caller.procName.c_str()));
  }
  const ActualList& actuals = site.GetActuals();
  // Bindings go by position, so a call whose count differs has no valid pairing with the formals.
  if (actuals.Count() != target->nformals) {
    KORVEX_FAILED_ASSERTION(Format("Call of %s from %s has %d actuals for %d formals.\n",
                                   target->procName.c_str(), caller.procName.c_str(),
                                   actuals.Count(), target->nformals));
  }
  CallGraphEdge* edge = graph_.CreateCallGraphEdge(
      caller, *target, CallGraphEdgeName(caller.procName, site.Id()), site.Id());
  for (int i = 0; i < actuals.Count(); ++i) {
    const ActualListEntry& actual = actuals[i];
    // A skipped actual still uses up its position: if the second of three is skipped, the third is
    // bound with index 2.
    if ((actual.Type() & kBoundActualKinds) == 0) continue;
    const VarScope scope = (actual.Type() & PARAM_GLOBAL) != 0 ? GlobalScope : LocalScope;
    edge->Bind(actual.Name(), actual.GetField(0), static_cast<std::uint32_t>(actual.GetField(1)),
               ClassOfActual(actual.Type()), scope, target->FormalPositionToName(i), i);
  }
}

// Finds the edge made by AddStaticCallEdges, which must have run before. The edges from synthetic
// nodes to bound procedures have another name form and are not found here.
CallGraphEdge& CallGraphBuilder::EdgeOf(const CallGraphNode& caller, const CallSite& site) const {
  CallGraphEdge* edge = graph_.LookupEdge(caller.procName, site.Id());
  if (edge == nullptr) {
    KORVEX_FAILED_ASSERTION(
        Format("No call-graph edge for call site %d of %s.\n", site.Id(), caller.procName.c_str()));
  }
  return *edge;
}

// A procedure name that names no node (an intrinsic passed as an argument)
// has no formals to push to: the push is skipped.
void CallGraphBuilder::Push(std::string binding, const CallGraphNode& callee, int position) {
  // The position comes from a binding at the call site, and the same position in the callee gives
  // the formal that receives the procedure.
  const char* formal = callee.FormalPositionToName(position);
  if (formal == nullptr) return;
  worklist_.push_back({std::move(binding), formal, callee.procName});
}

void CallGraphBuilder::ForEachBound(const CallGraphNode& node, std::string_view formal,
                                    auto&& action) const {
  const ProcParBindingsSet* bound = node.GetProcParBindings(formal);
  if (bound == nullptr) return;
  // Copied: the action may not add to this set, but keep the walk independent.
  std::vector<std::string> names;
  for (int i = 0; i < bound->NumberOfEntries(); ++i) {
    names.push_back(bound->GetEntryByIndex(i)->name());
  }
  for (const std::string& name : names) action(name);
}

void CallGraphBuilder::Seed() {
  for (CallGraphNode* node : procedures_) {
    for (const CallSite& site : summaries_.at(node)->calls()) {
      // A call through a formal has no known target yet. Procedure names passed there are pushed
      // by ThroughFormal once a target is found.
      if (site.CalleeIsProcParameter()) continue;
      const CallGraphEdge& edge = EdgeOf(*node, site);
      for (ParamNameIterator actual(edge, ActualNameSet); actual.Current() != nullptr; ++actual) {
        // The dereference is valid because the name comes from this same edge, so it has a forward
        // list.
        for (const ParamBinding* b : *edge.GetForwardBindings(*actual.Current())) {
          // A procedure formal passed on is left out: its bindings arrive as worklist entries for
          // the caller, and Process carries them through this call.
          if (b->a_class != ProcConstant) continue;
          worklist_.push_back({b->actual, b->formal, edge.Callee()->procName});
        }
      }
    }
  }
}

void CallGraphBuilder::ResolveProcedureVars() {
  Seed();
  while (!worklist_.empty()) {
    // Taken out of the vector before processing, because Process pushes onto the worklist and may
    // move its storage.
    const WorkListEntry entry = std::move(worklist_.back());
    worklist_.pop_back();
    Process(entry);
  }
}

void CallGraphBuilder::Process(const WorkListEntry& entry) {
  CallGraphNode* callee = graph_.LookupNode(entry.calleeName);
  if (callee == nullptr) return;
  // This is what ends the resolution. A known fact is dropped, and there are finitely many pairs
  // of formal and procedure, so recursive programs come to an end too.
  if (callee->ProcParHasBinding(entry.formalName, entry.binding)) return;
  // Recorded before the call sites are examined, so that any look at the bound sets from here on
  // includes the new binding.
  if (callee->AddProcParBinding(entry.formalName, entry.binding) != 0) return;
  const auto summary = summaries_.find(callee);
  if (summary == summaries_.end()) {
    KORVEX_FAILED_ASSERTION(
        Format("No procedure summary for call-graph node %s.\n", callee->procName.c_str()));
  }
  for (const CallSite& site : summary->second->calls()) {
    const CallGraphEdge& edge = EdgeOf(*callee, site);
    // A direct call passes the binding on to a known callee. A call of this very formal gains a
    // target. A call of another formal matters only if this formal is among its actuals.
    if (!site.CalleeIsProcParameter()) {
      DirectCall(edge, entry);
    } else if (site.Name() == entry.formalName) {
      ThroughFormal(*callee, site, edge, entry);
    } else {
      ThroughOtherFormal(*callee, site, edge, entry);
    }
  }
}

// The formal is passed on through a call of another procedure formal G: it
// reaches the formals of every procedure already bound to G.
void CallGraphBuilder::ThroughOtherFormal(const CallGraphNode& callee, const CallSite& site,
                                          const CallGraphEdge& edge, const WorkListEntry& entry) {
  const auto* passed = edge.GetForwardBindings(entry.formalName);
  if (passed == nullptr) return;
  ForEachBound(callee, site.Name(), [&](const std::string& bound) {
    const CallGraphNode* q = graph_.LookupNode(bound);
    if (q == nullptr) return;
    // The edge leads to a synthetic node, so only the position carries over. For g(x, f) with g
    // bound to q(u, v), f has index 1 and its binding goes to v.
    for (const ParamBinding* b : *passed) Push(entry.binding, *q, b->formal_index);
  });
}

void CallGraphBuilder::ThroughFormal(const CallGraphNode& callee, const CallSite& site,
                                     const CallGraphEdge& edge, const WorkListEntry& entry) {
  CallGraphNode* procedure = graph_.LookupNode(entry.binding);
  // A procedure that is no node (an intrinsic) or that takes another number
  // of arguments cannot be the target of this call.
  if (procedure == nullptr || procedure->nformals != site.GetActuals().Count()) return;
  // Process lets each binding of a formal through once, so a call site gets one edge for each
  // target.
  AddBindingEdge(callee, site, *procedure);
  for (ParamNameIterator actual(edge, ActualNameSet); actual.Current() != nullptr; ++actual) {
    const std::string& name = *actual.Current();
    for (const ParamBinding* b : *edge.GetForwardBindings(name)) {
      // The actual is itself a procedure name, so it is pushed as it stands.
      if (b->a_class == ProcConstant) {
        Push(name, *procedure, b->formal_index);
      } else if (name == entry.formalName) {
        Push(entry.binding, *procedure, b->formal_index);
      } else if (b->a_class == ProcVariable) {
        // Covers the bindings known so far. One that arrives later is handled by
        // ThroughOtherFormal, which finds this target in the bound set; so the pair is made
        // whichever of the two comes first.
        ForEachBound(callee, name,
                     [&](const std::string& bound) { Push(bound, *procedure, b->formal_index); });
      }
    }
  }
}

void CallGraphBuilder::DirectCall(const CallGraphEdge& edge, const WorkListEntry& entry) {
  const auto* passed = edge.GetForwardBindings(entry.formalName);
  if (passed == nullptr) return;
  // The same formal may be passed in several positions, as in h(f, f); each one gives an entry of
  // its own.
  for (const ParamBinding* b : *passed) Push(entry.binding, *edge.Callee(), b->formal_index);
}

void CallGraphBuilder::AddBindingEdge(const CallGraphNode& callee, const CallSite& site,
                                      CallGraphNode& procedure) {
  const int actuals = site.GetActuals().Count();
  // Rebuilds the name used by ProcParCallerNode, with the same procedure, formal and count, so the
  // two must stay in step.
  CallGraphNode* caller = graph_.LookupNode(
      CallGraphNodeNameForCallerProcParPair(callee.procName, site.Name(), actuals));
  if (caller == nullptr) {
    KORVEX_FAILED_ASSERTION(Format("No procedure-parameter caller node for %s in %s.\n",
                                   site.Name().c_str(), callee.procName.c_str()));
  }
  // For formal f of p called with two actuals at site 3 and bound to q, the edge is "p.f.2(q)@3".
  // It keeps the id of the original call site.
  CallGraphEdge* edge = graph_.CreateCallGraphEdge(
      *caller, procedure,
      CallGraphEdgeNameForProcParBinding(caller->procName, procedure.procName, site.Id()),
      site.Id());
  for (int i = 0; i < actuals; ++i) {
    // Links $p0 to the first formal of the target, $p1 to the second and so on. ThroughFormal has
    // checked that the counts agree, so each position exists on both sides.
    edge->Bind(caller->FormalPositionToName(i), 0, kWholeObjectLength, OtherActual, LocalScope,
               procedure.FormalPositionToName(i), i);
  }
}

std::string Lowered(const char* text) {
  std::string lowered(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

}  // namespace

void CallGraph::BuildFromSummaries(const std::vector<const ModuleProcSummaries*>& modules,
                                   const char* top) {
  CallGraphBuilder builder(*this);
  // Procedure names are kept in lower case; a check-only run has not
  // lower-cased the option.
  const std::string topName = top == nullptr ? std::string() : Lowered(top);
  // All nodes are made before the first edge, as call targets are looked up by name across
  // modules.
  for (const ModuleProcSummaries* summaries : modules) {
    builder.AddProcedureNodes(*summaries, top == nullptr ? nullptr : topName.c_str());
  }
  // Checked once all modules are in, since any of them may hold the top procedure.
  if (top != nullptr && GetRoot() == nullptr) {
    KORVEX_FATAL(Format("TOP procedure %s not found in program.\n", top));
  }
  builder.AddStaticCallEdges();
  // Needs the finished static edges: both the seeding and the processing look up the edge of each
  // call site.
  builder.ResolveProcedureVars();
}

}  // namespace korvex
