// The call-site binding problem and the legality test of a call.
#include "activity/callsite_binding_problem.h"

#include <memory>

#include "activity/analysis_inputs.h"
#include "activity/common_problem.h"
#include "activity/problem_manager.h"
#include "interproc/annotation_names.h"
#include "program/proc_summary.h"

namespace korvex {
namespace {

ProblemAnnotMgr<KorvexCSAnnot, SolveKorvexCSProblem> manager(kCallSiteAnnotName);
const FlowGraphAnnotMgrRegistration registration(kCallSiteAnnotName, manager);

// With demand false the annotation must already be on the node, as it is once the first pass of
// SolveKorvexCSProblem is done.
KorvexCSAnnot& AnnotOf(CallGraphNode& node, bool demand) {
  auto* annot = NodeAnnot<KorvexCSAnnot>(node, kCallSiteAnnotName, demand);
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

// Builds the binding of a single call and is used once, since Build moves the result out. It keeps
// references to the nodes, the edge and their variable tables, so it must not outlive them.
class BindingBuilder {
 public:
  BindingBuilder(CallGraphNode& caller, const CallGraphEdge& edge, CallGraphNode& callee)
      : caller_(caller),
        edge_(edge),
        info_(CallSiteInfoOf(caller, edge)),
        callerVars_(getComputedInternalNames(caller)),
        calleeVars_(getComputedInternalNames(callee)),
        binding_(std::make_unique<CallSiteBinding>(edge.callSiteName, callerVars_.MaxIndex(),
                                                   calleeVars_.MaxIndex())) {}

  // The walk goes over the callee's variables only. A caller variable that none of them matches
  // simply stays unbound.
  std::unique_ptr<CallSiteBinding> Build() {
    for (int c = 1; c <= calleeVars_.MaxIndex(); ++c)
      BindCalleeVariable(*calleeVars_.FromIndex(c), c);
    return std::move(binding_);
  }

 private:
  void BindCalleeVariable(const LocalGlobalRef& r, int c) {
    switch (r.Type()) {
      case LGrefIsFuncEntry:
        // Every call of a user function is the whole right side of an
        // assignment once the module is prepared.
        KORVEX_ASSERT(info_.GetLocalGlobalRef() != nullptr);
        // The function's result is bound to the variable that the assignment stores it in.
        Bind(callerVars_.QueryIndex(*info_.GetLocalGlobalRef()), c);
        break;
      case LGrefIsGlobal:
        BindPieces(r, c);
        break;
      case LGrefIsLocalStatic:
        // The same storage reference is looked up in the caller, which finds it only if the
        // variable is among the caller's computed ones too.
        Bind(callerVars_.QueryIndex(r), c);
        break;
      case LGrefIsFormal:
        BindActual(r, c);
        break;
      case LGrefIsOther:
        break;
      default:
        KORVEX_ASSERT(false);
    }
  }

  // Caller and callee may divide a common block differently, so the callee's piece is bound to
  // every caller piece it overlaps. A 16-byte callee variable over two 8-byte caller variables is
  // bound to both. A caller that does not include the block gets no binding.
  void BindPieces(const LocalGlobalRef& r, int c) {
    if (!includesCommon(caller_, r.LeaderName())) return;
    const IntervalTree& tree = getIntervalTreeForCommon(caller_, r.LeaderName());
    for (const Interval& piece : tree.Overlaps(r.Offset(), PieceEnd(r.Offset(), r.Size()))) {
      Bind(callerVars_.QueryIndex(r.LeaderName(), piece.lo, LengthCompute(piece.lo, piece.hi)), c);
    }
  }

  // An actual that is no floating variable (no storage reference) binds
  // nothing: the checks of the program report such mismatches, and what
  // reaches here is skipped rather than followed.
  void BindActual(const LocalGlobalRef& r, int c) {
    // Leads from the formal's name back to its position in the list, which then selects the actual
    // of this call.
    const ParamBinding* formal = edge_.GetReverseBinding(r.LeaderName());
    if (formal == nullptr) return;
    const LocalGlobalRef* actual = info_.GetCallSiteActuals().GetActual(formal->formal_index);
    if (actual != nullptr) Bind(callerVars_.QueryIndex(*actual), c);
  }

  // Records the pair in both directions, so that the two tables always agree. An index of 0 or
  // less means that the caller has no such variable, and the pair is dropped.
  void Bind(int callerIndex, int calleeIndex) {
    if (callerIndex <= 0) return;
    binding_->AddCalleeToCallees(callerIndex, calleeIndex);
    binding_->AddCallerToCallers(calleeIndex, callerIndex);
  }

  // Members are initialized in this order. binding_ must stay behind the two variable tables,
  // because their sizes are passed to its constructor.
  CallGraphNode& caller_;
  const CallGraphEdge& edge_;
  const CallSiteInfo& info_;
  const LocalGlobalRefMap& callerVars_;
  const LocalGlobalRefMap& calleeVars_;
  std::unique_ptr<CallSiteBinding> binding_;
};

void SolveNode(CallGraphNode& node) {
  if (node.type != CGNT_Procedure) return;
  CallSiteBindingMap& map = AnnotOf(node, false).map;
  ForEachFollowedCall(node, [&](const CallGraphEdge& edge, CallGraphNode& callee) {
    // A call through a procedure parameter comes here once per legal target, with the binding edge
    // in place of the call edge, and so adds an entry for each target.
    map.AddEntry(BindingBuilder(node, edge, callee).Build());
  });
}

}  // namespace

KorvexCSAnnot::KorvexCSAnnot() : CallGraphAnnot(kCallSiteAnnotName) {}

const CallSiteInfo& CallSiteInfoOf(CallGraphNode& caller, const CallGraphEdge& edge) {
  const CallSiteInfo* info = getCallSiteInfoMap(caller).Lookup(edge.c_id);
  KORVEX_ASSERT(info != nullptr);
  return *info;
}

// A call is legal if the number of actuals equals that of the formals and the types agree position
// by position. An actual of type 0 fits any formal: types (0, T) match formals (S, T), but not (S,
// U).
bool LegalInvocation(const CallSiteInfo& info, CallGraphNode& callee) {
  const ParameterList& formals = getProcSummary(callee).formalParamList();
  const CallSiteActuals& actuals = info.GetCallSiteActuals();
  if (formals.Count() != actuals.NumberActuals()) return false;
  for (int p = 0; p < actuals.NumberActuals(); ++p) {
    const int type = actuals.GetActualType(p);
    if (type != 0 && type != formals[p].argtype()) return false;
  }
  return true;
}

void SolveKorvexCSProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexCSProblem started.\n");
  for (CallGraphNodeIterator it(graph, TraversalOrder::Unordered); it.Current() != nullptr; ++it) {
    it.Current()->PutAnnotation(std::make_unique<KorvexCSAnnot>());
  }
  // Solving a node reads no other node's binding map, so the result does not depend on the
  // visiting order, unlike in the bottom-up problem.
  for (CallGraphNodeIterator it(graph, TraversalOrder::PostOrder); it.Current() != nullptr; ++it) {
    SolveNode(*it.Current());
  }
  TraceIPLine("SolveKorvexCSProblem completed.\n");
}

// Demands the annotation, unlike the solver's own access. The map is returned by mutable reference
// and remains part of the annotation.
CallSiteBindingMap& getCallSiteBindingMap(CallGraphNode& node) { return AnnotOf(node, true).map; }

}  // namespace korvex
