// Annotation managers and their process-wide registry. A manager knows how to
// make an empty annotation of its kind (for reading) and how to compute it on
// demand. Every manager is a static object that registers itself under its
// annotation's name during static initialisation.
#pragma once

#include <memory>
#include <string_view>

namespace korvex {

class FlowGraphAnnot;
class FlowGraphNode;
class FlowGraphEdge;

class FlowGraphAnnotMgr {
 public:
  FlowGraphAnnotMgr() = default;
  virtual ~FlowGraphAnnotMgr() = default;
  FlowGraphAnnotMgr(const FlowGraphAnnotMgr&) = delete;
  FlowGraphAnnotMgr& operator=(const FlowGraphAnnotMgr&) = delete;

  // An empty annotation of this kind for the edge (node), used when reading.
  // The base versions make none: a kind that annotates only nodes (edges)
  // read on an edge (node) comes from a damaged file, whose read then fails.
  virtual std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphEdge& edge);
  virtual std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphNode& node);
  // Computes the annotation (usually for the whole graph) and returns the
  // node's (edge's) one, or null. The base versions compute nothing.
  virtual FlowGraphAnnot* DemandAnnot(FlowGraphNode& node);
  virtual FlowGraphAnnot* DemandAnnot(FlowGraphEdge& edge);
};

// Registers a manager that outlives every use of the registry (a static
// object). Registering the same manager again is harmless; a second manager
// under a name already taken is an assertion report.
void FlowGraphAnnotMgrRegister(std::string_view name, FlowGraphAnnotMgr& manager);
// The manager registered under the name, or null.
FlowGraphAnnotMgr* FlowGraphAnnotMgrLookUp(std::string_view name);

// Registers a manager from a static object's initialiser:
//   static FlowGraphAnnotMgrRegistration registration("KorvexVarAnnot", manager);
class FlowGraphAnnotMgrRegistration {
 public:
  FlowGraphAnnotMgrRegistration(std::string_view name, FlowGraphAnnotMgr& manager) {
    FlowGraphAnnotMgrRegister(name, manager);
  }
};

// The line a manager writes after solving its problem on demand:
// "<name> computation completed\n" on standard error when AD_TRACE_IP is true.
void TraceAnnotComputationCompleted(std::string_view name);

}  // namespace korvex
