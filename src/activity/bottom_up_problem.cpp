// The bottom-up dependence problem, solved callees first.
#include "activity/bottom_up_problem.h"

#include <cstdio>
#include <string>
#include <vector>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/callsite_binding_problem.h"
#include "activity/matrix_walks.h"
#include "activity/problem_manager.h"
#include "activity/reach_problem.h"
#include "interproc/annotation_names.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Ties the annotation name to the solver. The manager is defined before the registration that
// refers to it, so it is initialized first.
ProblemAnnotMgr<KorvexActivityBUAnnot, SolveKorvexActivityBUProblem> manager(
    kActivityBottomUpAnnotName);
const FlowGraphAnnotMgrRegistration registration(kActivityBottomUpAnnotName, manager);

// The solver passes false, since it has put the annotations on the nodes itself and must not
// demand the problem it is in the middle of solving. The public accessors below pass true.
KorvexActivityBUAnnot* AnnotOf(CallGraphNode& node, bool demand) {
  return NodeAnnot<KorvexActivityBUAnnot>(node, kActivityBottomUpAnnotName, demand);
}

// One side of the analysis inputs: the option, its pseudo block, the word
// its messages use, and whether the items are sources (independents) or
// sinks (dependents) of the pseudo block's variable.
struct InputSide {
  const char* option;
  const char* block;
  const char* label;
  bool source;
};

constexpr InputSide kIndependents{"AD_IVARS", kIvarCommonName, "IVAR", true};
constexpr InputSide kDependents{"AD_OVARS", kOvarCommonName, "OVAR", false};

// The summary index of the item's variable, directly or through the relevant
// variable that has exactly its storage; -1 when it has none.
int SummaryIndexOf(CallGraphNode& node, const std::string& variable) {
  // Both lookups end in the same index space, that of the summary names, so the caller need not
  // know which one succeeded.
  const NameRefMap& names = getSummaryNames(node);
  const int index = names.QueryIndex(variable);
  if (index != -1) return index;
  const char* alias = getSummaryOverlaps(node).Query(variable);
  return alias == nullptr ? -1 : names.QueryIndex(alias);
}

// Turns the items of one side that name this procedure into matrix entries and collects the
// variables they touch in seeds. Unknown variables are only appended to errors, so the user sees
// the bad items of both sides in one message.
void SeedItems(CallGraphNode& node, const InputSide& side, SquareMatrix& matrix, IndexSet& seeds,
               StringBuffer& errors) {
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  for (const VariableItem& item : GetVariableItems(side.option)) {
    if (!item.Names(node.procName)) continue;
    // The pseudo block's index. The assertion counts on PutCommonAnnotations having given the
    // block to every procedure that an item names.
    const int s = computed.QueryIndex(side.block, kPseudoBlockOffset, kPseudoBlockSize);
    KORVEX_ASSERT(s > 0);
    const int k = SummaryIndexOf(node, item.variable);
    if (k == -1) {
      errors.Append("Specified %s %s is not a floating point formal parameter\n", side.label,
                    item.variable.c_str());
      errors.Append("or global variable in %s.\n", node.procName.c_str());
      continue;
    }
    // k indexes the summary names and the summary's internal names alike; the storage found there
    // is then looked up again among the computed variables, whose numbering differs.
    const int b = computed.QueryIndex(*getSummaryInternalNames(node).FromIndex(k));
    KORVEX_ASSERT(b > 0);
    const IndexSet& overlaps = getOverlaps(node, b);
    // Each variable that shares storage with the named one is seeded too. If the block has index 7
    // and the overlap set is {2, 3}, an independent sets (7,2) and (7,3), while a dependent sets
    // (2,7) and (3,7). Rows are thus sources and columns are targets.
    for (int p = 0; p < overlaps.Size(); ++p) {
      const int c = overlaps.GetMember(p);
      seeds.Add(c);
      if (side.source) {
        matrix.SetElementOn(s, c);
      } else {
        matrix.SetElementOn(c, s);
      }
    }
  }
}

// Sets every pair of the product from × to. For {1, 2} and {2, 3} with skipDiagonal this gives
// (1,2), (1,3) and (2,3); without it (2,2) is set as well.
void SetAcross(SquareMatrix& matrix, const IndexSet& from, const IndexSet& to, bool skipDiagonal) {
  for (int p = 0; p < from.Size(); ++p) {
    for (int q = 0; q < to.Size(); ++q) {
      const int x = from.GetMember(p);
      const int y = to.GetMember(q);
      if (!skipDiagonal || x != y) matrix.SetElementOn(x, y);
    }
  }
}

// Carries the procedure's own dependences from summary indexes to computed indexes and widens both
// ends to everything that overlaps them. The assertion holds the rule that each summary variable
// is also a computed one.
void AddOwnDependences(CallGraphNode& node, SquareMatrix& matrix) {
  const LocalGlobalRefMap& summary = getSummaryInternalNames(node);
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  ForEachSetElement(getSummaryDepMatrix(node), [&](int i, int j) {
    const int b = computed.QueryIndex(*summary.FromIndex(i));
    const int a = computed.QueryIndex(*summary.FromIndex(j));
    KORVEX_ASSERT(b > 0 && a > 0);
    SetAcross(matrix, getOverlaps(node, b), getOverlaps(node, a), true);
  });
}

// Per callee index, the union of the caller's overlap sets of every caller
// index bound to it.
std::vector<IndexSet> CallerSetsOf(CallGraphNode& caller, const CallSiteBinding& binding) {
  // Callee indexes start at 1, so the vector has one slot more than there are callees and slot 0
  // stays empty.
  std::vector<IndexSet> sets(static_cast<std::size_t>(binding.NumCallees()) + 1);
  for (int j = 1; j <= binding.NumCallees(); ++j) {
    const IndexSet* callers = binding.GetCallers(j);
    // A callee variable bound to nothing keeps an empty set, and SetAcross then adds no pair for
    // it: dependences through variables the caller cannot see drop out here.
    if (callers == nullptr) continue;
    for (int p = 0; p < callers->Size(); ++p) {
      const IndexSet& overlaps = getOverlaps(caller, callers->GetMember(p));
      for (int q = 0; q < overlaps.Size(); ++q)
        sets[static_cast<std::size_t>(j)].Add(overlaps.GetMember(q));
    }
  }
  return sets;
}

// Rewrites the callee's matrix in terms of the caller's variables. The callee's matrix is already
// closed and includes its own calls, so one level of translation covers everything below the call.
void SynthesizeDepsForChild(CallGraphNode& caller, const CallGraphEdge& edge, CallGraphNode& callee,
                            SquareMatrix& matrix) {
  const CallSiteBinding* binding = getCallSiteBindingMap(caller).Lookup(edge.callSiteName);
  KORVEX_ASSERT(binding != nullptr);
  const KorvexActivityBUAnnot* theirs = AnnotOf(callee, false);
  // Holds because the post-order visit has solved the callee, which is reachable whenever its
  // caller is.
  KORVEX_ASSERT(theirs != nullptr && theirs->ComputedDepMatrix() != nullptr);
  const std::vector<IndexSet> sets = CallerSetsOf(caller, *binding);
  // If the callee has (1,2), its variable 1 is bound to the caller set {4} and variable 2 to {5,
  // 6}, the caller gets (4,5) and (4,6). The diagonal is kept, as two callee variables may be
  // bound to the same caller variable.
  ForEachSetElement(*theirs->ComputedDepMatrix(), [&](int j, int k) {
    KORVEX_ASSERT(j <= binding->NumCallees() && k <= binding->NumCallees());
    SetAcross(matrix, sets[static_cast<std::size_t>(j)], sets[static_cast<std::size_t>(k)], false);
  });
}

void DumpComputedNames(const CallGraphNode& node, const LocalGlobalRefMap& computed) {
  std::fprintf(stderr, "callerComputedInternalNames in procedure %s has size %d.\n",
               node.procName.c_str(), computed.MaxIndex());
  std::fputs("NamedObjectTable\n", stderr);
  for (int i = 1; i <= computed.MaxIndex(); ++i) {
    computed.FromIndex(i)->Dump();
    std::fputc('\n', stderr);
  }
}

void SolveNode(CallGraphNode& node) {
  // Skipped nodes keep an annotation with no parts, and the accessors at the end return null for
  // them.
  if (node.type != CGNT_Procedure || !isReachableFromTop(node)) return;
  const LocalGlobalRefMap& computed = getComputedInternalNames(node);
  if (TraceIP()) DumpComputedNames(node, computed);
  SquareMatrix matrix(computed.MaxIndex());
  IndexSet ivars;
  IndexSet ovars;
  StringBuffer errors;
  SeedItems(node, kIndependents, matrix, ivars, errors);
  SeedItems(node, kDependents, matrix, ovars, errors);
  // Reported before any callee is merged in, once both sides have been seeded.
  if (!errors.str().empty()) KORVEX_FATAL(errors.str());
  AddOwnDependences(node, matrix);
  ForEachFollowedCall(node, [&](const CallGraphEdge& edge, CallGraphNode& callee) {
    SynthesizeDepsForChild(node, edge, callee, matrix);
  });
  // The closure comes after all direct entries, because a path may mix their origins: (7,2) from
  // an item and (2,5) from a call yield (7,5). Callers read this closed matrix, so they need not
  // follow such chains themselves.
  matrix.Closure();
  if (TraceIP()) {
    std::fprintf(stderr, "BU(%s)\n", node.procName.c_str());
    matrix.Dump();
  }
  // The matrix and sets are moved into the annotation, so nothing may use the local ones from here
  // on; the trace dump stands above for that reason.
  KorvexActivityBUAnnot* annot = AnnotOf(node, false);
  annot->AttachComputedDepMatrix(std::move(matrix));
  annot->AttachIVars(std::move(ivars));
  annot->AttachOVars(std::move(ovars));
}

template <typename T>
void AttachOnce(std::optional<T>& part, T value) {
  KORVEX_ASSERT(!part.has_value());
  part = std::move(value);
}

}  // namespace

KorvexActivityBUAnnot::KorvexActivityBUAnnot()
    : TransientAnnot<CallGraphAnnot>(kActivityBottomUpAnnotName) {}

void KorvexActivityBUAnnot::AttachComputedDepMatrix(SquareMatrix matrix) {
  AttachOnce(computedDepMatrix, std::move(matrix));
}
void KorvexActivityBUAnnot::AttachIVars(IndexSet set) { AttachOnce(ivars, std::move(set)); }
void KorvexActivityBUAnnot::AttachOVars(IndexSet set) { AttachOnce(ovars, std::move(set)); }

// The first pass gives every node an empty annotation, which the second pass fills without
// demanding it. Post-order then brings each callee before its callers.
void SolveKorvexActivityBUProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexActivityBUProblem started.\n");
  for (CallGraphNodeIterator it(graph, TraversalOrder::Unordered); it.Current() != nullptr; ++it) {
    it.Current()->PutAnnotation(std::make_unique<KorvexActivityBUAnnot>());
  }
  for (CallGraphNodeIterator it(graph, TraversalOrder::PostOrder); it.Current() != nullptr; ++it) {
    SolveNode(*it.Current());
  }
  TraceIPLine("SolveKorvexActivityBUProblem completed.\n");
}

// The result belongs to the node's annotation. It is null for a node that the solver skipped, so
// callers have to test it.
const SquareMatrix* getComputedDepMatrix(CallGraphNode& node) {
  const KorvexActivityBUAnnot* annot = AnnotOf(node, true);
  return annot == nullptr ? nullptr : annot->ComputedDepMatrix();
}

const IndexSet* getIVARS(CallGraphNode& node) {
  const KorvexActivityBUAnnot* annot = AnnotOf(node, true);
  return annot == nullptr ? nullptr : annot->IVars();
}

const IndexSet* getOVARS(CallGraphNode& node) {
  const KorvexActivityBUAnnot* annot = AnnotOf(node, true);
  return annot == nullptr ? nullptr : annot->OVars();
}

}  // namespace korvex
