// Call-graph nodes, edges with their parameter bindings, the name maps of the
// graph and the typed annotation manager.
#include "interproc/call_graph.h"

#include <cstdio>

#include "util/string_buffer.h"

namespace korvex {

// Holds the data side of the call graph: the name formats that serve as lookup keys, the binding
// table of a call site, the nodes with their formals, the edges, and the maps from names to both.
// CreateCallGraphNode and CreateCallGraphEdge make an object and enter it in its map in one step.
// Later lookups build the name again with the format functions here, so the creating and the
// looking-up code must use the same function. Bindings are filled through CallGraphEdge::Bind and
// then read by actual or by formal.
std::string CallGraphNodeNameForCallerProcParPair(std::string_view caller, std::string_view formal,
                                                  int actuals) {
  return Format("%s.%s.%d", std::string(caller).c_str(), std::string(formal).c_str(), actuals);
}

// Call site 3 of "main" gives "main@3". LookupEdge with a caller and an id rebuilds this string,
// so an edge named in another way cannot be found by caller and id.
std::string CallGraphEdgeName(std::string_view caller, int callSiteId) {
  return Format("%s@%d", std::string(caller).c_str(), callSiteId);
}

// The procedure is part of the name because one call site gets an edge for each procedure bound to
// the formal: "p.f.2(q)@7" and "p.f.2(r)@7" would otherwise share one key in the edge map.
std::string CallGraphEdgeNameForProcParBinding(std::string_view callerNode,
                                               std::string_view procedure, int callSiteId) {
  return Format("%s(%s)@%d", std::string(callerNode).c_str(), std::string(procedure).c_str(),
                callSiteId);
}

int FormalParameter::ReadUpCall(FormattedFile& file) {
  // Emptied first so that entries already held do not mix with those read from the file.
  procParBindings.Clear();
  return procParBindings.Read(file);
}

// ---- bindings ----

void CallSiteParamBindings::Bind(ParamBinding binding) {
  // The test comes before anything is stored, so a repeated formal leaves all three containers as
  // they were.
  if (reverse_.contains(binding.formal)) return;
  // Each binding has its own allocation, so its address stays the same when the vector grows; both
  // views keep raw pointers to it.
  bindings_.push_back(std::make_unique<ParamBinding>(std::move(binding)));
  const ParamBinding* made = bindings_.back().get();
  reverse_.emplace(made->formal, made);
  // For f(a, b, a) with formals x, y, z this gives the lists a: x, z and b: y. The linear search
  // over a vector is what keeps the actuals in the order first met.
  for (auto& [actual, list] : forward_) {
    if (actual == made->actual) {
      list.push_back(made);
      return;
    }
  }
  forward_.emplace_back(made->actual, BindingList{made});
}

// The result points into forward_, so a later Bind that adds a new actual, or a Clear, can leave
// it dangling. Null means the actual is not bound at this site.
const CallSiteParamBindings::BindingList* CallSiteParamBindings::Forward(
    std::string_view actual) const {
  for (const auto& [name, list] : forward_) {
    if (name == actual) return &list;
  }
  return nullptr;
}

const ParamBinding* CallSiteParamBindings::Reverse(std::string_view formal) const {
  const auto found = reverse_.find(formal);
  return found == reverse_.end() ? nullptr : found->second;
}

// An actual bound to several formals is named once, while each bound formal has its own entry. The
// names are copies and outlive changes to the bindings.
std::vector<std::string> CallSiteParamBindings::Names(ParamNameSet which) const {
  std::vector<std::string> names;
  if (which == ActualNameSet) {
    for (const auto& entry : forward_) names.push_back(entry.first);
  } else {
    for (const auto& binding : bindings_) names.push_back(binding->formal);
  }
  return names;
}

void CallSiteParamBindings::Clear() {
  // The two views point into bindings_, so they are emptied before the objects they refer to are
  // destroyed.
  forward_.clear();
  reverse_.clear();
  bindings_.clear();
}

ParamNameIterator::ParamNameIterator(const CallGraphEdge& edge, ParamNameSet which)
    : names_(edge.param_bindings.Names(which)) {}

// The list may be null for an actual that is not bound; Current then returns null at once. The
// edge must outlive the iterator and must not gain bindings during the walk.
ParamBindingsSetIterator::ParamBindingsSetIterator(const CallGraphEdge& edge,
                                                   std::string_view actual)
    : list_(edge.GetForwardBindings(actual)) {}

// ---- nodes ----

CallGraphNode::CallGraphNode(CallGraphNodeType type, std::int32_t procType, std::string procName,
                             std::int32_t entryId, std::optional<std::string> containingProcName)
    : type(type),
      procType(procType),
      procName(std::move(procName)),
      entry_id(entryId),
      containingProcName(std::move(containingProcName)) {}

void CallGraphNode::AddFormal(std::string name) {
  formalParameterSet.AddEntry(std::make_unique<FormalParameter>(std::move(name)));
  // Read back from the table instead of counted up, so that the count and the table cannot drift
  // apart.
  nformals = formalParameterSet.NumberOfEntries();
}

const char* CallGraphNode::FormalPositionToName(int position) const {
  const FormalParameter* formal = formalParameterSet.At(position);
  return formal == nullptr ? nullptr : formal->name().c_str();
}

int CallGraphNode::FormalNameToPosition(std::string_view name) const {
  return formalParameterSet.GetEntryIndex(name);
}

const ProcParBindingsSet* CallGraphNode::GetProcParBindings(std::string_view formal) const {
  const FormalParameter* found = formalParameterSet.Find(formal);
  return found == nullptr ? nullptr : &found->procParBindings;
}

// False covers both a formal that does not exist and one that is not bound to this procedure.
bool CallGraphNode::ProcParHasBinding(std::string_view formal, std::string_view procedure) const {
  const ProcParBindingsSet* bindings = GetProcParBindings(formal);
  return bindings != nullptr && bindings->QueryEntry(procedure) != nullptr;
}

// Returns 0 for a binding that was already there as well as for a new one. A caller that must tell
// them apart asks ProcParHasBinding first, as the worklist resolution does.
int CallGraphNode::AddProcParBinding(std::string_view formal, std::string_view procedure) {
  FormalParameter* found = formalParameterSet.Find(formal);
  if (found == nullptr) return -1;
  if (found->procParBindings.QueryEntry(procedure) == nullptr) {
    found->procParBindings.AddEntry(std::make_unique<ProcParBinding>(std::string(procedure)));
  }
  return 0;
}

// The cast is unchecked: it relies on the node belonging to a CallGraph and not to another kind of
// flow graph.
CallGraph* CallGraphNode::GetCallGraph() const { return static_cast<CallGraph*>(graph()); }

void CallGraphNode::DumpUpCall() const {
  std::fprintf(stderr, "%s\n", procName.c_str());
  formalParameterSet.Dump();
}

// ---- edges ----

CallGraph* CallGraphEdge::GetCallGraph() const { return static_cast<CallGraph*>(graph()); }

void CallGraphEdge::Bind(std::string_view actual, std::int32_t offset, std::uint32_t length,
                         ActualParamClass actualClass, VarScope scope, std::string_view formal,
                         std::int32_t formalIndex) {
  param_bindings.Bind(ParamBinding{std::string(actual), offset, length, scope, actualClass,
                                   formalIndex, std::string(formal)});
}

// Returns -1 for a formal without a binding, which includes one whose actual was of a kind that is
// not bound.
int CallGraphEdge::GetFormalIndex(std::string_view formal) const {
  const ParamBinding* binding = GetReverseBinding(formal);
  return binding == nullptr ? -1 : binding->formal_index;
}

void CallGraphEdge::DumpUpCall() const { std::fprintf(stderr, "%s\n", callSiteName.c_str()); }

// ---- graph ----

std::unique_ptr<FlowGraphNode> CallGraph::NewNode() { return std::make_unique<CallGraphNode>(); }

std::unique_ptr<FlowGraphEdge> CallGraph::NewEdge() { return std::make_unique<CallGraphEdge>(); }

void CallGraph::DumpUpCall() const {}

CallGraphNode* CallGraph::LookupNode(std::string_view name) const {
  // The map has no lookup by string_view, hence the temporary string.
  const auto found = nameToNodeMap_.find(std::string(name));
  return found == nameToNodeMap_.end() ? nullptr : found->second;
}

CallGraphEdge* CallGraph::LookupEdge(std::string_view edgeName) const {
  const auto found = nameToEdgeMap_.find(std::string(edgeName));
  return found == nameToEdgeMap_.end() ? nullptr : found->second;
}

CallGraphEdge* CallGraph::LookupEdge(std::string_view callerName, int callSiteId) const {
  return LookupEdge(CallGraphEdgeName(callerName, callSiteId));
}

void CallGraph::AddNodeNameMapEntry(CallGraphNode& node) {
  // A second node with the same name takes over the map entry; the first one is then no longer
  // found by name. The key is a copy, so changing procName later does not move the entry.
  nameToNodeMap_.insert_or_assign(node.procName, &node);
}

void CallGraph::AddEdgeNameMapEntry(CallGraphEdge& edge) {
  nameToEdgeMap_.insert_or_assign(edge.callSiteName, &edge);
}

CallGraphNode* CallGraph::CreateCallGraphNode(CallGraphNodeType type, std::int32_t procType,
                                              std::string procName, std::int32_t entryId,
                                              std::optional<std::string> containingProcName) {
  CallGraphNode* node = CreateNode<CallGraphNode>(type, procType, std::move(procName), entryId,
                                                  std::move(containingProcName));
  // Uses the name stored in the node, since the parameter has been moved from by now.
  AddNodeNameMapEntry(*node);
  return node;
}

CallGraphEdge* CallGraph::CreateCallGraphEdge(CallGraphNode& caller, CallGraphNode& callee,
                                              std::string name, std::int32_t callSiteId) {
  CallGraphEdge* edge = CreateEdge<CallGraphEdge>(caller, callee, std::move(name), callSiteId);
  AddEdgeNameMapEntry(*edge);
  return edge;
}

// ---- annotation manager ----

std::unique_ptr<FlowGraphAnnot> CallGraphAnnotMgr::NewAnnot(FlowGraphEdge& edge) {
  // The cast also selects the typed overload, which a derived manager overrides. It is unchecked,
  // so such a manager must only be used with call graphs.
  return NewCallGraphAnnot(static_cast<CallGraphEdge&>(edge));
}

std::unique_ptr<FlowGraphAnnot> CallGraphAnnotMgr::NewAnnot(FlowGraphNode& node) {
  return NewCallGraphAnnot(static_cast<CallGraphNode&>(node));
}

FlowGraphAnnot* CallGraphAnnotMgr::DemandAnnot(FlowGraphNode& node) {
  return DemandCallGraphAnnot(static_cast<CallGraphNode&>(node));
}

FlowGraphAnnot* CallGraphAnnotMgr::DemandAnnot(FlowGraphEdge& edge) {
  return DemandCallGraphAnnot(static_cast<CallGraphEdge&>(edge));
}

// As for flow graphs: none, so that a damaged file fails to read.
std::unique_ptr<FlowGraphAnnot> CallGraphAnnotMgr::NewCallGraphAnnot(CallGraphNode&) {
  return nullptr;
}

std::unique_ptr<FlowGraphAnnot> CallGraphAnnotMgr::NewCallGraphAnnot(CallGraphEdge&) {
  return nullptr;
}

FlowGraphAnnot* CallGraphAnnotMgr::DemandCallGraphAnnot(CallGraphNode&) { return nullptr; }

FlowGraphAnnot* CallGraphAnnotMgr::DemandCallGraphAnnot(CallGraphEdge&) { return nullptr; }

}  // namespace korvex
