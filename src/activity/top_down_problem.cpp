// The top-down activity problem: seeding in reverse post-order, then
// activation of every procedure reachable from the top in topological
// order (callers before callees).
#include "activity/top_down_problem.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/callsite_binding_problem.h"
#include "activity/problem_manager.h"
#include "activity/square_matrix.h"
#include "interproc/annotation_names.h"
#include "program/local_global_ref.h"
#include "treetools/index_set.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Works out which variables of each procedure are active, starting from the top procedure and
// moving down through its calls. Each node is first seeded from its own variable sets; then,
// callers before callees, Activate adds the intermediates of a procedure and passes active
// variables through the call-site bindings. Activity is only ever added, in the flags held by each
// node's annotation. The solver runs on demand only while the root has no annotation, and the
// functions at the end read its result.
ProblemAnnotMgr<KorvexActivityTDAnnot, SolveKorvexActivityTDProblem, SolveWhen::Once> manager(
    kActivityTopDownAnnotName);
const FlowGraphAnnotMgrRegistration registration(kActivityTopDownAnnotName, manager);

KorvexActivityTDAnnot* AnnotOf(CallGraphNode& node, bool demand) {
  return NodeAnnot<KorvexActivityTDAnnot>(node, kActivityTopDownAnnotName, demand);
}

KorvexActivityTDAnnot& SolvedAnnotOf(CallGraphNode& node) {
  // During the solution the annotation must already be there; demanding it could start the solver
  // again from within itself.
  KorvexActivityTDAnnot* annot = AnnotOf(node, false);
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

void MarkAll(KorvexActivityTDAnnot& annot, const IndexSet* set) {
  if (set == nullptr) return;
  for (int p = 0; p < set->Size(); ++p) annot.SetActive(set->GetMember(p));
}

void MarkPseudoBlock(KorvexActivityTDAnnot& annot, const LocalGlobalRefMap& computed,
                     const char* block) {
  const int index = computed.QueryIndex(block, kPseudoBlockOffset, kPseudoBlockSize);
  if (index > 0) annot.SetActive(index);
}

std::unique_ptr<KorvexActivityTDAnnot> SeedNode(CallGraphNode& node) {
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  // Flags are numbered like the computed internal names. The dependence matrix must have the same
  // size, which Activate asserts.
  auto annot = std::make_unique<KorvexActivityTDAnnot>(computed.MaxIndex());
  const char* top = BindingGetOpt("AD_TOP");
  if (top != nullptr && node.procName == top) {
    MarkPseudoBlock(*annot, computed, kIvarCommonName);
    MarkPseudoBlock(*annot, computed, kOvarCommonName);
  }
  MarkAll(*annot, getIVARS(node));
  MarkAll(*annot, getOVARS(node));
  if (OptIsTrue("AD_ACTIVATE_ALL")) {
    std::fputs("Activating everybody...\n", stderr);
    for (int i = 1; i <= annot->NumVars(); ++i) annot->SetActive(i);
  }
  return annot;
}

void ActivateCallSite(CallGraphNode& caller, const CallGraphEdge& edge, CallGraphNode& callee) {
  const CallSiteBinding* binding = getCallSiteBindingMap(caller).Lookup(edge.callSiteName);
  KORVEX_ASSERT(binding != nullptr);
  const KorvexActivityTDAnnot& from = SolvedAnnotOf(caller);
  KorvexActivityTDAnnot& to = SolvedAnnotOf(callee);
  // The smaller count bounds the loop, so neither the flags nor the binding is asked for an index
  // it doesn't have.
  for (int i = 1; i <= std::min(to.NumVars(), binding->NumCallees()); ++i) {
    if (to.IsActive(i)) continue;
    const IndexSet* callers = binding->GetCallers(i);
    if (callers == nullptr) continue;
    for (int p = 0; p < callers->Size(); ++p) {
      // Example: if variable 3 is active in the caller and is among the callers bound to variable
      // 2 of the callee, variable 2 becomes active. One such match is enough.
      if (from.IsActive(callers->GetMember(p))) {
        to.SetActive(i);
        break;
      }
    }
  }
}

void Activate(CallGraphNode& node) {
  KorvexActivityTDAnnot& annot = SolvedAnnotOf(node);
  const SquareMatrix* matrix = getComputedDepMatrix(node);
  KORVEX_ASSERT(matrix != nullptr && matrix->Size() == annot.NumVars());
  // This has to come before the calls are followed, so that intermediates found here are passed on
  // as well.
  matrix->IdentifyIntermediates(annot.active_vars);
  ForEachFollowedCall(node, [&](const CallGraphEdge& edge, CallGraphNode& callee) {
    ActivateCallSite(node, edge, callee);
  });
}

}  // namespace

KorvexActivityTDAnnot::KorvexActivityTDAnnot(int numVars)
    : TransientAnnot<CallGraphAnnot>(kActivityTopDownAnnotName),
      num_vars(numVars),
      active_vars(static_cast<std::size_t>(numVars) + 1, false) {}

bool KorvexActivityTDAnnot::AnyActive() const {
  // Slot 0 exists only to make the indices 1-based, so the search starts after it. With no
  // variables the range is empty and the answer is false.
  return std::find(active_vars.begin() + 1, active_vars.end(), true) != active_vars.end();
}

void KorvexActivityTDAnnot::TraceDump() const {
  std::fputs("KorvexActivityTDAnnot:\n", stderr);
  std::fputs("active_vars = ", stderr);
  for (int i = 1; i <= num_vars; ++i) {
    if (IsActive(i)) std::fprintf(stderr, "%d ", i);
  }
  std::fputs("\n", stderr);
}

void SolveKorvexActivityTDProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexActivityTDProblem started.\n");
  // All nodes are seeded before any is activated, because activating a caller writes into the
  // annotation of its callee.
  for (CallGraphNodeIterator it(graph, TraversalOrder::ReversePostOrder); it.Current() != nullptr;
       ++it) {
    it.Current()->PutAnnotation(SeedNode(*it.Current()));
  }
  const OrderedSetOfStrings order = TopoSortCallGraph(graph);
  for (int i = 0; i < order.Size(); ++i) {
    CallGraphNode* node = graph.LookupNode(order[i]);
    // Skipped procedures keep their seeds but don't add intermediates or pass anything on. If
    // AD_TOP is unset, no procedure counts as reachable, and the seeds are the whole result.
    if (node == nullptr || node->type != CGNT_Procedure || !isReachableFromTop(*node)) continue;
    Activate(*node);
  }
  if (TraceIP()) {
    for (CallGraphNodeIterator it(graph, TraversalOrder::ReversePostOrder); it.Current() != nullptr;
         ++it) {
      std::fprintf(stderr, "TD(%s)\n", it.Current()->procName.c_str());
      SolvedAnnotOf(*it.Current()).TraceDump();
    }
  }
  TraceIPLine("SolveKorvexActivityTDProblem completed.\n");
}

KorvexActivityTDAnnot* getTDAnnot(CallGraphNode& node) { return AnnotOf(node, true); }

const std::vector<bool>* getActiveComputedVars(CallGraphNode& node) {
  const KorvexActivityTDAnnot* annot = getTDAnnot(node);
  // The pointer refers to the vector inside the annotation, so it must not be used once that
  // annotation is gone. Entry 0 of the vector is unused.
  return annot == nullptr ? nullptr : &annot->active_vars;
}

int getNumComputedVars(CallGraphNode& node) {
  const KorvexActivityTDAnnot* annot = getTDAnnot(node);
  // A result of 0 can mean either no annotation or no variables; getActiveComputedVars tells the
  // two apart by returning null for the first.
  return annot == nullptr ? 0 : annot->NumVars();
}

bool hasActiveComputedVars(CallGraphNode& node) {
  const KorvexActivityTDAnnot* annot = getTDAnnot(node);
  return annot != nullptr && annot->AnyActive();
}

}  // namespace korvex
