// The reachability problem: two depth-first walks along out-edges.
#include "activity/reach_problem.h"

#include <vector>

#include "activity/activity_queries.h"
#include "activity/problem_manager.h"
#include "interproc/annotation_names.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Computes two flags per procedure: whether the graph's root reaches it and whether the procedure
// named by AD_TOP does. The solver puts a fresh annotation on the nodes, then runs the same walk
// once for each flag, and the two query functions demand the annotation and return one flag.
ProblemAnnotMgr<KorvexReachAnnot, SolveKorvexReachProblem> manager(kReachAnnotName);
const FlowGraphAnnotMgrRegistration registration(kReachAnnotName, manager);

KorvexReachAnnot& AnnotOf(CallGraphNode& node, bool demand) {
  auto* annot = NodeAnnot<KorvexReachAnnot>(node, kReachAnnotName, demand);
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

// The member pointer selects which flag the walk sets, and that flag doubles as its visited mark.
// A node may be stacked several times, but it is expanded only when first popped, so recursive
// calls end the walk. A null start leaves the flag false everywhere.
void Mark(CallGraphNode* start, bool KorvexReachAnnot::*flag) {
  if (start == nullptr) return;
  std::vector<CallGraphNode*> pending{start};
  while (!pending.empty()) {
    CallGraphNode* node = pending.back();
    pending.pop_back();
    KorvexReachAnnot& annot = AnnotOf(*node, false);
    if (annot.*flag) continue;
    annot.*flag = true;
    for (CallGraphNodeOutEdgeIterator out(*node); out.Current() != nullptr; ++out) {
      pending.push_back(out.Current()->Callee());
    }
  }
}

CallGraphNode* TopNode(const CallGraph& graph) {
  const char* top = BindingGetOpt("AD_TOP");
  return top == nullptr ? nullptr : graph.LookupNode(top);
}

}  // namespace

KorvexReachAnnot::KorvexReachAnnot() : CallGraphAnnot(kReachAnnotName) {}

int KorvexReachAnnot::WriteUpCall(FormattedFile& file) const {
  if (file.Write(reachable_from_root ? 1 : 0) != 0) return -1;
  return file.Write(reachable_from_top ? 1 : 0);
}

int KorvexReachAnnot::ReadUpCall(FormattedFile& file) {
  int root = 0;
  int top = 0;
  // Both values are read into locals first, so a failed read leaves the flags as they were.
  if (file.Read(root) != 0 || file.Read(top) != 0) return -1;
  reachable_from_root = root != 0;
  reachable_from_top = top != 0;
  return 0;
}

void SolveKorvexReachProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexReachProblem started.\n");
  // The walks look annotations up without demand and assert on them, so this loop must finish
  // first.
  for (CallGraphNodeIterator it(graph, TraversalOrder::Unordered); it.Current() != nullptr; ++it) {
    it.Current()->PutAnnotation(std::make_unique<KorvexReachAnnot>());
  }
  Mark(graph.Root(), &KorvexReachAnnot::reachable_from_root);
  Mark(TopNode(graph), &KorvexReachAnnot::reachable_from_top);
  TraceIPLine("SolveKorvexReachProblem completed.\n");
}

bool isReachableFromRoot(CallGraphNode& node) { return AnnotOf(node, true).reachable_from_root; }

bool isReachableFromTop(CallGraphNode& node) { return AnnotOf(node, true).reachable_from_top; }

}  // namespace korvex
