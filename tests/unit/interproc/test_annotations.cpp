// The test annotation managers and their registration.
#include "test_annotations.h"

#include "interproc/flow_graph_annot_mgr.h"
#include "interproc/flow_graph_iterators.h"

namespace korvex::testing {
namespace {

// Supplies the annotation managers behind the three test kinds and registers each under its name,
// so a demand for a missing annotation can be answered here. The count manager numbers a whole
// graph in one solve; the dependent one first demands the count on the root, so one demand can set
// off another. Both counters are shared by all graphs in the process, and the count also enters
// the annotation values, so tests that compare exact numbers depend on what ran before
// ResetSolveCounts.
int count_solves = 0;
int dependent_solves = 0;

class CountAnnotMgr : public FlowGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphEdge&) override {
    return std::make_unique<CountAnnot>();
  }
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphNode&) override {
    return std::make_unique<CountAnnot>();
  }
  FlowGraphAnnot* DemandAnnot(FlowGraphNode& node) override {
    Solve(*node.graph());
    // Reads the result back with demand off, so a node left without an annotation cannot start
    // another solve.
    return node.GetAnnotation(kCountAnnot, false);
  }
  FlowGraphAnnot* DemandAnnot(FlowGraphEdge& edge) override {
    Solve(*edge.graph());
    return edge.GetAnnotation(kCountAnnot, false);
  }

 private:
  static void Solve(FlowGraph& graph) {
    // Raised before use, so the first solve numbers from 100: slot 2 gets 102 then and 202 in the
    // second solve, which lets a test tell a fresh value from a kept one.
    const int solve = ++count_solves;
    for (FlowGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
      FlowGraphNode& node = *it.Current();
      node.PutAnnotation(std::make_unique<CountAnnot>(100 * solve + node.vid()));
      for (FlowGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
        out.Current()->PutAnnotation(
            std::make_unique<CountAnnot>(100 * solve + out.Current()->eid()));
      }
    }
    TraceAnnotComputationCompleted(kCountAnnot);
  }
};

class DependentAnnotMgr : public FlowGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphNode&) override {
    return std::make_unique<DependentAnnot>();
  }
  FlowGraphAnnot* DemandAnnot(FlowGraphNode& node) override {
    ++dependent_solves;
    FlowGraph& graph = *node.graph();
    // The graph must have a root. The pointer stays good through the loop below, which puts
    // annotations of another kind; a root count of 103 gives 104 on every node.
    const auto* count =
        static_cast<const CountAnnot*>(graph.GetRoot()->GetAnnotation(kCountAnnot, true));
    for (FlowGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
      it.Current()->PutAnnotation(std::make_unique<DependentAnnot>(count->value() + 1));
    }
    return node.GetAnnotation(kDependentAnnot, false);
  }
};

// Made on reading only; it is never computed.
class CodedAnnotMgr : public FlowGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphEdge&) override {
    return std::make_unique<CodedAnnot>();
  }
  std::unique_ptr<FlowGraphAnnot> NewAnnot(FlowGraphNode&) override {
    return std::make_unique<CodedAnnot>();
  }
};

CountAnnotMgr count_manager;
DependentAnnotMgr dependent_manager;
CodedAnnotMgr coded_manager;
// Statics in one file are initialised in order of definition, so the managers above exist before
// they are registered and outlive their registrations at exit.
FlowGraphAnnotMgrRegistration count_registration(kCountAnnot, count_manager);
FlowGraphAnnotMgrRegistration dependent_registration(kDependentAnnot, dependent_manager);
FlowGraphAnnotMgrRegistration coded_registration(kCodedAnnot, coded_manager);

}  // namespace

int CountSolves() { return count_solves; }
int DependentSolves() { return dependent_solves; }
void ResetSolveCounts() {
  count_solves = 0;
  dependent_solves = 0;
}

}  // namespace korvex::testing
