// The activity post-pass: descriptions, entry sets, partitions, the two
// fixpoints, and the trace dump.
#include "activity/activity_post_pass.h"

#include <cstdio>
#include <set>
#include <string>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/problem_manager.h"
#include "interproc/annotation_names.h"
#include "program/proc_summary.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Must stay above the registration, which takes it as an argument: objects at namespace scope in
// one source file are initialised in the order of their definitions.
ProblemAnnotMgr<KorvexActivityPostAnnot, SolveKorvexActivityPostProblem, SolveWhen::Once> manager(
    kActivityPostAnnotName);
const FlowGraphAnnotMgrRegistration registration(kActivityPostAnnotName, manager);

// An actual with none of these bits gets its name and flags in BuildCallSite but is not marked
// active there.
constexpr std::int32_t kVariableActual = PARAM_FORMAL | PARAM_GLOBAL | PARAM_LOCAL;

// The node's activity: whether computed index k is active, and whether any is.
class NodeActivity {
 public:
  explicit NodeActivity(CallGraphNode& node)
      : active_(getActiveComputedVars(node)), any_(hasActiveComputedVars(node)) {}
  bool Any() const { return any_; }
  bool IsActive(int k) const {
    // The test of any_ comes first so that active_ is not dereferenced for a node without active
    // variables. Index 0, negative indices and those past the end count as inactive: with a vector
    // of size 4, only 1 to 3 can be active.
    return any_ && k > 0 && static_cast<std::size_t>(k) < active_->size() && (*active_)[k];
  }

 private:
  // Not owned; the vector belongs to the node's activity results, so this object should live no
  // longer than they do.
  const std::vector<bool>* active_;
  bool any_;
};

// The interface becomes active when any variable of the node is active or when activateAll is set.
// activateAll does not touch the arguments, which are marked from the node's own activity alone.
InterfaceDescEntry BuildEntry(CallGraphNode& node, bool activateAll) {
  const NodeActivity activity(node);
  const NameRefMap& names = getSummaryNames(node);
  const ParameterList& formals = getProcSummary(node).formalParamList();
  const bool function = node.procType == ProcType_FUN;
  InterfaceDescEntry entry(node.entry_id, function, node.procName, IsEntry, node.nformals);
  if (activateAll || activity.Any()) entry.SetInterfaceState(VarActive);
  auto mark = [&](int position, const std::string& name) {
    entry.SetArgName(position, name);
    if (activity.IsActive(names.QueryIndex(name))) entry.SetArgState(position, VarActive);
  };
  // Position 0 is the function result, which is looked up under the procedure's own name.
  if (function) mark(0, node.procName);
  // Positions count from 1 and the formal list from 0, so position 1 reads formals[0]. The lower
  // of the two counts keeps the loop inside both the list and the entry, which was made for
  // node.nformals arguments.
  for (int c = 1; c <= std::min(formals.Count(), node.nformals); ++c) {
    const ParameterListEntry& formal = formals[c - 1];
    mark(c, formal.name());
    entry.SetArgProcParamFlag(c, (formal.type() & PARAM_PROC) != 0);
  }
  return entry;
}

// Describes one call from the caller's side: an argument is active when the variable passed there
// is active in the calling node. Unlike in BuildEntry, an active variable alone does not activate
// the interface; only activateAll does so here.
std::unique_ptr<InterfaceDescEntry> BuildCallSite(CallGraphNode& node, const CallSite& call,
                                                  bool activateAll) {
  const NodeActivity activity(node);
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  const CallSiteInfo* info = getCallSiteInfoMap(node).Lookup(call.Id());
  const ActualList& actuals = call.GetActuals();
  auto site = std::make_unique<InterfaceDescEntry>(call.Id(), call.CalleeIsFunction(), call.Name(),
                                                   IsCallSite, actuals.Count());
  for (int p = 1; p <= actuals.Count(); ++p) {
    const ActualListEntry& actual = actuals[p - 1];
    site->SetArgName(p, actual.Name());
    site->SetArgProcParamFlag(p, (actual.Type() & PARAM_PROC) != 0);
    site->SetArgFormalFlag(p, (actual.Type() & PARAM_FORMAL) != 0);
    // Stands after the name and flags so that these are set for every actual, including
    // expressions and calls without call site information.
    if (!activity.Any() || (actual.Type() & kVariableActual) == 0 || info == nullptr) continue;
    const LocalGlobalRef* ref = info->GetCallSiteActuals().GetActual(p - 1);
    if (ref != nullptr && activity.IsActive(computed.QueryIndex(*ref))) {
      site->SetArgState(p, VarActive);
    }
  }
  if (call.CalleeIsFunction()) site->SetArgName(0, "result");
  if (activateAll) site->SetInterfaceState(VarActive);
  return site;
}

// Needs the annotation already on the node, and appends call sites, so it should run once for each
// fresh annotation.
void DescribeNode(CallGraphNode& node, bool activateAll) {
  KorvexActivityPostAnnot& annot = PostAnnotOf(node);
  annot.entry = BuildEntry(node, activateAll);
  for (const CallSite& call : getProcSummary(node).calls()) {
    annot.callsites.AddEntry(BuildCallSite(node, call, activateAll));
  }
}

// Gives a main procedure and its further entry points one shared set. With M containing entries E1
// and E2, all three annotations point to the set holding M, E1 and E2. The nodes may come in any
// order, because the sets of the main procedures exist before this starts.
void GatherEntrySets(const PostPassNodes& nodes) {
  for (CallGraphNode* node : nodes.procedures) {
    KorvexActivityPostAnnot& annot = PostAnnotOf(*node);
    if (!node->containingProcName) {
      annot.entry_procs->Add(node->procName);
      continue;
    }
    CallGraphNode* main = nodes.graph.LookupNode(*node->containingProcName);
    KORVEX_ASSERT(main != nullptr);
    KorvexActivityPostAnnot& owner = PostAnnotOf(*main);
    // Only a procedure without a container is given a set of its own, so the container named here
    // must be such a procedure.
    KORVEX_ASSERT(owner.entry_procs != nullptr);
    owner.entry_procs->Add(node->procName);
    annot.entry_procs = owner.entry_procs;
  }
}

// Compares the number of formals and their argtype position by position; names are ignored.
bool SameSignature(CallGraphNode& a, CallGraphNode& b) {
  const ParameterList& x = getProcSummary(a).formalParamList();
  const ParameterList& y = getProcSummary(b).formalParamList();
  if (x.Count() != y.Count()) return false;
  for (int i = 0; i < x.Count(); ++i) {
    if (x[i].argtype() != y[i].argtype()) return false;
  }
  return true;
}

// One partition grown from its first member through the procedure-parameter
// caller nodes that call its members.
class PartitionBuilder {
 public:
  // The name must belong to a node of the graph, since the lookup result is dereferenced. The
  // caller has already taken it out of work.
  PartitionBuilder(CallGraph& graph, StringSet& work, const std::string& first)
      : graph_(graph), work_(work), first_(*graph.LookupNode(first)) {
    members_->Add(first);
  }

  // If caller node X calls P1 and P2, and Y calls P2 and P3, starting at P1 collects X, adds P2,
  // thereby collects Y, and adds P3. Each candidate must match the signature of the first member;
  // one that does not is left in work for a partition of its own.
  std::shared_ptr<StringSet> Build() {
    Collect(first_);
    // Collect appends to this vector during the loop, which could invalidate iterators; the index
    // stays valid and also reaches the new elements.
    for (std::size_t c = 0; c < collected_.size(); ++c) {
      for (CallGraphNodeOutEdgeIterator out(*collected_[c]); out.Current() != nullptr; ++out) {
        CallGraphNode& q = *out.Current()->Callee();
        KORVEX_ASSERT(q.type == CGNT_Procedure);
        if (members_->IsMember(q.procName) || !SameSignature(first_, q)) continue;
        members_->Add(q.procName);
        // Keeps GatherPartitions from starting a second partition at this procedure.
        work_.Delete(q.procName);
        Collect(q);
      }
    }
    return members_;
  }

 private:
  void Collect(CallGraphNode& member) {
    for (CallGraphNodeInEdgeIterator in(member); in.Current() != nullptr; ++in) {
      CallGraphNode* caller = in.Current()->Caller();
      // The insertion comes last in the condition so that only eligible nodes enter seen_, and a
      // caller is walked once however many members it calls.
      if (caller->type == CGNT_ProcParCaller && isReachableFromRoot(*caller) &&
          seen_.insert(caller).second) {
        collected_.push_back(caller);
      }
    }
  }

  CallGraph& graph_;
  StringSet& work_;
  CallGraphNode& first_;
  std::shared_ptr<StringSet> members_ = std::make_shared<StringSet>();
  std::vector<CallGraphNode*> collected_;
  std::set<CallGraphNode*> seen_;
};

// A procedure that shares no eligible caller node with another one ends up in a partition by
// itself.
void GatherPartitions(const PostPassNodes& nodes) {
  StringSet work;
  for (CallGraphNode* node : nodes.procedures) work.Add(node->procName);
  std::string first;
  while (work.Extract(first)) {
    const std::shared_ptr<StringSet> partition = PartitionBuilder(nodes.graph, work, first).Build();
    for (int i = 0; i < partition->Size(); ++i) {
      KorvexActivityPostAnnot& annot =
          PostAnnotOf(*nodes.graph.LookupNode(partition->GetMember(i)));
      annot.partition_procs = partition;
      // Exactly one member per partition is the owner, whichever the set lists at index 0.
      annot.partition_procs_owner = i == 0;
    }
  }
}

void DumpSet(const char* title, const StringSet* set, bool owner) {
  KORVEX_ASSERT(set != nullptr);
  std::fprintf(stderr, "%s: %s\n", title, owner ? "(is_owner)" : "");
  set->Dump();
  std::fputs("\n\n", stderr);
}

char StateLetter(VariableState state) {
  if (state == VarActive) return 'A';
  if (state == VarForced) return 'F';
  return '_';
}

}  // namespace

KorvexActivityPostAnnot::KorvexActivityPostAnnot()
    : TransientAnnot<CallGraphAnnot>(kActivityPostAnnotName) {}

KorvexActivityPostAnnot& PostAnnotOf(CallGraphNode& node) {
  auto* annot = NodeAnnot<KorvexActivityPostAnnot>(node, kActivityPostAnnotName, false);
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

// A function F with id 3, active interface, active result and the first of two arguments active
// gives "Entry    (ft_id=3) F A{A|A_}". For a subroutine nothing stands between the brace and the
// bar.
std::string DescriptionDumpText(const InterfaceDescEntry& description) {
  StringBuffer text;
  text.Append("%s(ft_id=%d) %s %c{",
              description.GetInterfaceType() == IsCallSite ? "Callsite " : "Entry    ",
              description.Id(), description.Name().c_str(),
              StateLetter(description.GetInterfaceState()));
  if (description.IsFunction()) text.Append("%c", StateLetter(description.GetArgState(0)));
  text.Append("|");
  for (int i = 1; i <= description.GetNumArgs(); ++i) {
    text.Append("%c", StateLetter(description.GetArgState(i)));
  }
  text.Append("}");
  return text.str();
}

// Valid only for procedure nodes, and only once entry sets, partitions and descriptions are built;
// the assertions stop it otherwise.
void KorvexActivityPostAnnot::TraceDump() const {
  DumpSet("EntryProcs", entry_procs.get(), entry_procs_owner);
  DumpSet("PartitionProcs", partition_procs.get(), partition_procs_owner);
  KORVEX_ASSERT(entry.has_value());
  std::fprintf(stderr, "%s\n", DescriptionDumpText(*entry).c_str());
  for (int i = 0; i < callsites.NumberOfEntries(); ++i) {
    std::fprintf(stderr, "%s\n", DescriptionDumpText(*callsites.GetEntryByIndex(i)).c_str());
  }
}

void SolveKorvexActivityPostProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexActivityPostProblem started.\n");
  PostPassNodes nodes{graph, {}};
  // Every node gets its annotation before any later step runs, because those steps reach into the
  // annotations of other nodes through PostAnnotOf, which asserts that they exist.
  for (CallGraphNodeIterator it(graph, TraversalOrder::Unordered); it.Current() != nullptr; ++it) {
    CallGraphNode& node = *it.Current();
    auto annot = std::make_unique<KorvexActivityPostAnnot>();
    if (node.type == CGNT_Procedure) {
      nodes.procedures.push_back(&node);
      if (!node.containingProcName) {
        annot->entry_procs = std::make_shared<StringSet>();
        annot->entry_procs_owner = true;
      }
    }
    node.PutAnnotation(std::move(annot));
  }
  const bool activateAll = OptIsTrue("AD_ACTIVATE_ALL");
  for (CallGraphNode* node : nodes.procedures) DescribeNode(*node, activateAll);
  GatherEntrySets(nodes);
  GatherPartitions(nodes);
  ActivateDescriptions(nodes);
  ForceDescriptions(nodes);
  // Dumped after both fixpoints, so the letters show the final states and not those set by
  // DescribeNode.
  if (TraceIP()) {
    std::fputs("SolveKorvexActivityPostProblem completed.\n", stderr);
    for (CallGraphNode* node : nodes.procedures) PostAnnotOf(*node).TraceDump();
  }
}

// Unlike PostAnnotOf this does not assert, and its result has to be tested for null, as the two
// accessors below do.
KorvexActivityPostAnnot* getPostAnnot(CallGraphNode& node) {
  return NodeAnnot<KorvexActivityPostAnnot>(node, kActivityPostAnnotName, true);
}

const InterfaceDescEntry* getEntry(CallGraphNode& node) {
  KorvexActivityPostAnnot* annot = getPostAnnot(node);
  return annot == nullptr || !annot->entry ? nullptr : &*annot->entry;
}

const InterfaceDesc* getCallsites(CallGraphNode& node) {
  KorvexActivityPostAnnot* annot = getPostAnnot(node);
  // Tests entry because an empty call site list is normal for a procedure without calls; a filled
  // entry is what shows that the node was described. Other kinds of node give null.
  return annot == nullptr || !annot->entry ? nullptr : &annot->callsites;
}

}  // namespace korvex
