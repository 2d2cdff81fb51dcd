// The call graph of a program: one node per procedure and ENTRY, one edge per
// call site carrying the binding of the call's actuals to the callee's
// formals. Calls through a procedure parameter go to a synthetic caller node
// per (calling procedure, formal, number of actuals), whose edges to the
// procedures the formal may be bound to are found by a worklist resolution.
// Also the analyses every interprocedural problem starts from: recursion,
// topological order and the call-tree dump.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interproc/flow_graph.h"
#include "interproc/flow_graph_annot_mgr.h"
#include "interproc/flow_graph_iterators.h"
#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

class Composition;
class ModuleProcSummaries;
class ProcSummary;
class CallGraph;
class CallGraphNode;
class CallGraphEdge;

enum CallGraphNodeType : std::int32_t {
  CGNT_Procedure = 0,
  CGNT_ProcParCaller = 1,
};

enum VarScope : std::int32_t { LocalScope = 0, GlobalScope = 1 };

enum ActualParamClass : std::int32_t {
  ProcConstant = 0,  // a procedure name that is not a formal of the caller
  ProcVariable = 1,  // a procedure formal of the caller
  OtherActual = 2,
};

enum ParamNameSet : std::int32_t { FormalNameSet = 0, ActualNameSet = 1 };

// Length that stands for "the whole of whatever the formal is bound to".
inline constexpr std::uint32_t kWholeObjectLength = 0x7FFFFFFF;

// Longest names the persisted form keeps.
inline constexpr unsigned kCallGraphNameMax = 1024;
inline constexpr unsigned kParamBindingNameMax = 100;

// "%s.%s.%d": the procedure-parameter caller node of (caller, formal, number of actuals).
std::string CallGraphNodeNameForCallerProcParPair(std::string_view caller, std::string_view formal,
                                                  int actuals);
// "%s@%d": a call edge.
std::string CallGraphEdgeName(std::string_view caller, int callSiteId);
// "%s(%s)@%d": the edge from a procedure-parameter caller node to a bound procedure.
std::string CallGraphEdgeNameForProcParBinding(std::string_view callerNode,
                                               std::string_view procedure, int callSiteId);

class ProcParBinding : public NamedObject {
 public:
  using NamedObject::NamedObject;
  const char* ClassName() const override { return "ProcParBinding"; }
};

class ProcParBindingsSet : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ProcParBindingsSet"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<ProcParBinding>();
  }
};

class FormalParameter : public NamedObject {
 public:
  using NamedObject::NamedObject;
  const char* ClassName() const override { return "FormalParameter"; }
  int WriteUpCall(FormattedFile& file) const override { return procParBindings.Write(file); }
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override { procParBindings.Dump(); }

  ProcParBindingsSet procParBindings;
};

class FormalParameterSet : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "FormalParameterSet"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<FormalParameter>();
  }
  FormalParameter* At(int position) const {
    return static_cast<FormalParameter*>(GetEntryByIndex(position));
  }
  FormalParameter* Find(std::string_view name) const {
    return static_cast<FormalParameter*>(QueryEntry(name));
  }
};

struct ParamBinding {
  std::string actual;
  std::int32_t a_offset = 0;
  std::uint32_t a_length = 0;
  VarScope a_scope = LocalScope;
  ActualParamClass a_class = OtherActual;
  std::int32_t formal_index = -1;
  std::string formal;
};

// The bindings of one call site. Bindings are kept in the order they were
// made (position order); the forward lists keep the order in which actuals
// were first met.
class CallSiteParamBindings {
 public:
  using BindingList = std::vector<const ParamBinding*>;

  // A formal bound twice keeps its first binding.
  void Bind(ParamBinding binding);
  const BindingList* Forward(std::string_view actual) const;
  const ParamBinding* Reverse(std::string_view formal) const;
  // Actuals in order of first binding; formals in binding order.
  std::vector<std::string> Names(ParamNameSet which) const;
  const std::vector<std::unique_ptr<ParamBinding>>& All() const { return bindings_; }
  void Clear();

 private:
  std::vector<std::unique_ptr<ParamBinding>> bindings_;
  std::vector<std::pair<std::string, BindingList>> forward_;
  std::map<std::string, const ParamBinding*, std::less<>> reverse_;
};

// Walks the actual or formal names bound at a call edge.
class ParamNameIterator {
 public:
  ParamNameIterator(const CallGraphEdge& edge, ParamNameSet which);
  const std::string* Current() const {
    return position_ < names_.size() ? &names_[position_] : nullptr;
  }
  void operator++() { ++position_; }
  void Reset() { position_ = 0; }

 private:
  std::vector<std::string> names_;
  std::size_t position_ = 0;
};

// Walks the bindings of one actual at a call edge, in position order.
class ParamBindingsSetIterator {
 public:
  ParamBindingsSetIterator(const CallGraphEdge& edge, std::string_view actual);
  const ParamBinding* Current() const {
    return list_ != nullptr && position_ < list_->size() ? (*list_)[position_] : nullptr;
  }
  void operator++() { ++position_; }
  void Reset() { position_ = 0; }

 private:
  const CallSiteParamBindings::BindingList* list_;
  std::size_t position_ = 0;
};

class CallGraphNode : public FlowGraphNode {
 public:
  CallGraphNode() = default;
  CallGraphNode(CallGraphNodeType type, std::int32_t procType, std::string procName,
                std::int32_t entryId, std::optional<std::string> containingProcName);

  const char* ClassName() const override { return "CallGraphNode"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  void AddFormal(std::string name);
  bool IsFormal(std::string_view name) const { return formalParameterSet.Find(name) != nullptr; }
  // Null (-1) when there is no such formal.
  const char* FormalPositionToName(int position) const;
  int FormalNameToPosition(std::string_view name) const;
  const ProcParBindingsSet* GetProcParBindings(std::string_view formal) const;
  bool ProcParHasBinding(std::string_view formal, std::string_view procedure) const;
  // Returns 0, or -1 when the node has no such formal.
  int AddProcParBinding(std::string_view formal, std::string_view procedure);
  CallGraph* GetCallGraph() const;

  FormalParameterSet formalParameterSet;
  CallGraphNodeType type = CGNT_Procedure;
  std::int32_t procType = 0;  // a ProcType
  std::string procName;
  std::int32_t nformals = 0;
  std::int32_t entry_id = -1;
  std::optional<std::string> containingProcName;
};

class CallGraphEdge : public FlowGraphEdge {
 public:
  CallGraphEdge() = default;
  CallGraphEdge(std::string callSiteName, std::int32_t callSiteId)
      : callSiteName(std::move(callSiteName)), c_id(callSiteId) {}

  const char* ClassName() const override { return "CallGraphEdge"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  CallGraphNode* Caller() const { return static_cast<CallGraphNode*>(src()); }
  CallGraphNode* Callee() const { return static_cast<CallGraphNode*>(sink()); }
  CallGraph* GetCallGraph() const;

  void Bind(std::string_view actual, std::int32_t offset, std::uint32_t length,
            ActualParamClass actualClass, VarScope scope, std::string_view formal,
            std::int32_t formalIndex);
  const CallSiteParamBindings::BindingList* GetForwardBindings(std::string_view actual) const {
    return param_bindings.Forward(actual);
  }
  const ParamBinding* GetReverseBinding(std::string_view formal) const {
    return param_bindings.Reverse(formal);
  }
  int GetFormalIndex(std::string_view formal) const;

  std::string callSiteName;
  std::int32_t c_id = -1;
  CallSiteParamBindings param_bindings;
};

class CallGraph : public FlowGraph {
 public:
  explicit CallGraph(Composition* composition = nullptr) : composition_(composition) {}

  const char* ClassName() const override { return "CallGraph"; }
  void DumpUpCall() const override;
  std::unique_ptr<FlowGraphNode> NewNode() override;
  std::unique_ptr<FlowGraphEdge> NewEdge() override;

  // Builds the graph of the composition from the procedure summaries of its
  // modules, with the root at AD_TOP. When AD_TOP is not bound (a check-only
  // run) the graph has no root; a name that is bound but names no procedure
  // is a fatal error.
  void Build();
  // The same from summaries at hand, module by module in program order. A
  // null `top` builds the graph without root.
  void BuildFromSummaries(const std::vector<const ModuleProcSummaries*>& modules, const char* top);

  CallGraphNode* LookupNode(std::string_view name) const;
  CallGraphEdge* LookupEdge(std::string_view edgeName) const;
  CallGraphEdge* LookupEdge(std::string_view callerName, int callSiteId) const;
  void AddNodeNameMapEntry(CallGraphNode& node);
  void AddEdgeNameMapEntry(CallGraphEdge& edge);

  CallGraphNode* Root() const { return static_cast<CallGraphNode*>(GetRoot()); }
  Composition* composition() const { return composition_; }

  CallGraphNode* CreateCallGraphNode(CallGraphNodeType type, std::int32_t procType,
                                     std::string procName, std::int32_t entryId,
                                     std::optional<std::string> containingProcName);
  CallGraphEdge* CreateCallGraphEdge(CallGraphNode& caller, CallGraphNode& callee, std::string name,
                                     std::int32_t callSiteId);

 private:
  Composition* composition_;  // not owned
  std::unordered_map<std::string, CallGraphNode*> nameToNodeMap_;
  std::unordered_map<std::string, CallGraphEdge*> nameToEdgeMap_;
};

// The flow-graph iterators typed for the call graph.
class CallGraphNodeIterator : public FlowGraphNodeIterator {
 public:
  CallGraphNodeIterator(const CallGraph& graph, TraversalOrder order)
      : FlowGraphNodeIterator(graph, order) {}
  CallGraphNode* Current() const {
    return static_cast<CallGraphNode*>(FlowGraphNodeIterator::Current());
  }
};

class CallGraphNodeOutEdgeIterator : public FlowGraphNodeOutEdgeIterator {
 public:
  explicit CallGraphNodeOutEdgeIterator(const CallGraphNode& node)
      : FlowGraphNodeOutEdgeIterator(node) {}
  CallGraphEdge* Current() const {
    return static_cast<CallGraphEdge*>(FlowGraphNodeOutEdgeIterator::Current());
  }
};

class CallGraphNodeInEdgeIterator : public FlowGraphNodeInEdgeIterator {
 public:
  explicit CallGraphNodeInEdgeIterator(const CallGraphNode& node)
      : FlowGraphNodeInEdgeIterator(node) {}
  CallGraphEdge* Current() const {
    return static_cast<CallGraphEdge*>(FlowGraphNodeInEdgeIterator::Current());
  }
};

// A manager of call-graph annotations: the flow-graph operations forward to
// the typed ones, so managers of the analyses see call-graph nodes and edges.
class CallGraphAnnotMgr : public FlowGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphEdge& edge) final;
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphNode& node) final;
  FlowGraphAnnot* DemandAnnot(FlowGraphNode& node) final;
  FlowGraphAnnot* DemandAnnot(FlowGraphEdge& edge) final;

  // The base versions make none (new: the read fails) and compute nothing (demand).
  virtual std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphNode& node);
  virtual std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphEdge& edge);
  virtual FlowGraphAnnot* DemandCallGraphAnnot(CallGraphNode& node);
  virtual FlowGraphAnnot* DemandCallGraphAnnot(CallGraphEdge& edge);
};

// The report of every recursive procedure set and every procedure that calls
// itself, or none when the program is not recursive.
std::optional<std::string> RecursiveCallGraph(const CallGraph& graph);
// Node names, callers before callees; nodes on a cycle are left out.
OrderedSetOfStrings TopoSortCallGraph(const CallGraph& graph);
// The call tree as text, and on standard error.
std::string CallGraphDumpText(const CallGraph& graph);
void DumpCallGraph(const CallGraph& graph);

}  // namespace korvex
