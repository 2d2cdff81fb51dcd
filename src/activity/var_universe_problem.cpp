// The variable-universe problem, solved callees first.
#include "activity/var_universe_problem.h"

#include <cstdint>
#include <string>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/common_problem.h"
#include "activity/problem_manager.h"
#include "interproc/annotation_names.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Builds for each procedure a map of variables and, for each entry, the set of entries that share
// its storage. SolveKorvexVarProblem puts an empty annotation on every node, then visits the nodes
// in post order. SolveNode gathers the map from three sources and computes the overlaps last,
// since the sets hold indices into the finished map. The solver looks annotations up with demand
// false, while the two query functions at the end pass true.
ProblemAnnotMgr<KorvexVarAnnot, SolveKorvexVarProblem> manager(kVarAnnotName);
// Must stay below manager: objects in one source file are initialised in declaration order, and
// this one takes manager as an argument.
const FlowGraphAnnotMgrRegistration registration(kVarAnnotName, manager);

KorvexVarAnnot& AnnotOf(CallGraphNode& node, bool demand) {
  auto* annot = NodeAnnot<KorvexVarAnnot>(node, kVarAnnotName, demand);
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

void AddSummaryVariables(CallGraphNode& node, LocalGlobalRefMap& map) {
  const LocalGlobalRefMap& summary = getSummaryInternalNames(node);
  for (int k = 1; k <= summary.MaxIndex(); ++k) map.AddIndex(summary.FromIndex(k)->Clone());
}

void AddCommonPieces(CallGraphNode& node, LocalGlobalRefMap& map) {
  const auto* common = NodeAnnot<CommonAnnot>(node, kCommonAnnotName, true);
  KORVEX_ASSERT(common != nullptr);
  for (int b = 0; b < common->map.NumberOfEntries(); ++b) {
    const CommonMapEntry* block = common->map.At(b);
    if (!block->Included()) continue;
    for (const Interval& piece : block->it.Overlaps(kWholeBlockLo, kWholeBlockHi)) {
      // FillOverlaps looks pieces up by this same name, offset and length, so both places must
      // build the key alike.
      map.AddIndex(LGrefIsGlobal, block->name(), piece.lo, LengthCompute(piece.lo, piece.hi));
    }
  }
}

void AddSavedLocalsOf(CallGraphNode& callee, LocalGlobalRefMap& map) {
  const LocalGlobalRefMap& theirs = AnnotOf(callee, false).map;
  for (int i = 1; i <= theirs.MaxIndex(); ++i) {
    const LocalGlobalRef* ref = theirs.FromIndex(i);
    // The lookup keeps a local single when it arrives by two routes: if A calls B and C and both
    // call D, D's saved locals reach A twice.
    if (ref->Type() == LGrefIsLocalStatic && map.QueryIndex(*ref) == -1) {
      map.AddIndex(ref->Clone());
    }
  }
}

// Through a procedure-parameter caller node, every procedure it may call.
void AddCalleeSavedLocals(CallGraphNode& node, LocalGlobalRefMap& map) {
  for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
    CallGraphNode& callee = *out.Current()->Callee();
    // SolveNode leaves the map of such a node empty, so the saved locals have to be read one edge
    // further on.
    if (callee.type != CGNT_ProcParCaller) {
      AddSavedLocalsOf(callee, map);
      continue;
    }
    for (CallGraphNodeOutEdgeIterator bound(callee); bound.Current() != nullptr; ++bound) {
      AddSavedLocalsOf(*bound.Current()->Callee(), map);
    }
  }
}

void FillOverlaps(CallGraphNode& node, KorvexVarAnnot& annot) {
  annot.AttachOverlaps();
  for (int i = 1; i <= annot.NumElts(); ++i) {
    const LocalGlobalRef* ref = annot.map.FromIndex(i);
    IndexSet& overlaps = annot.Overlaps(i);
    switch (ref->Type()) {
      case LGrefIsGlobal: {
        const IntervalTree& tree = getIntervalTreeForCommon(node, ref->LeaderName());
        const int hi = PieceEnd(ref->Offset(), ref->Size());
        for (const Interval& piece : tree.Overlaps(ref->Offset(), hi)) {
          const int index =
              annot.map.QueryIndex(ref->LeaderName(), piece.lo, LengthCompute(piece.lo, piece.hi));
          // A miss means that the interval tree holds a piece the map was never given.
          KORVEX_ASSERT(index != -1);
          overlaps.Add(index);
        }
        break;
      }
      case LGrefIsFuncEntry:
      case LGrefIsLocalStatic:
      case LGrefIsFormal:
      case LGrefIsOther:
        overlaps.Add(i);
        break;
      default:
        KORVEX_ASSERT(false);
    }
  }
}

void SolveNode(CallGraphNode& node) {
  if (node.type != CGNT_Procedure) return;
  KorvexVarAnnot& annot = AnnotOf(node, false);
  AddSummaryVariables(node, annot.map);
  AddCommonPieces(node, annot.map);
  AddCalleeSavedLocals(node, annot.map);
  FillOverlaps(node, annot);
}

}  // namespace

KorvexVarAnnot::KorvexVarAnnot() : CallGraphAnnot(kVarAnnotName) {}

// Needs the complete map: 3 entries give num_elts 3 and slots 0 to 2, and a variable added later
// would have no set. Sets from an earlier call are dropped.
void KorvexVarAnnot::AttachOverlaps() {
  num_elts = map.MaxIndex();
  overlaps_.assign(static_cast<std::size_t>(num_elts), IndexSet());
}

IndexSet& KorvexVarAnnot::Overlaps(int index) {
  KORVEX_ASSERT(index >= 1 && index <= num_elts);
  return overlaps_[static_cast<std::size_t>(index - 1)];
}

int KorvexVarAnnot::WriteUpCall(FormattedFile& file) const {
  if (map.Write(file) != 0 || file.Write(num_elts) != 0) return -1;
  for (const IndexSet& set : overlaps_) {
    if (set.Write(file) != 0) return -1;
  }
  return 0;
}

int KorvexVarAnnot::ReadUpCall(FormattedFile& file) {
  int count = 0;
  if (map.Read(file) != 0 || file.Read(count) != 0) return -1;
  // -1 is accepted because an annotation may be written before its overlaps are attached. With 4
  // mapped variables, -1 to 4 pass and 5 is refused.
  if (count < -1 || count > map.MaxIndex()) return -1;
  num_elts = count;
  // Cast to std::size_t, a count of -1 would become a huge length, so it is sized as 0.
  overlaps_.assign(static_cast<std::size_t>(count < 0 ? 0 : count), IndexSet());
  for (IndexSet& set : overlaps_) {
    if (set.Read(file) != 0) return -1;
  }
  return 0;
}

void SolveKorvexVarProblem(CallGraph& graph) {
  TraceIPLine("SolveKorvexVarProblem started.\n");
  // Every node gets its annotation before any is solved, because AnnotOf asserts that a callee
  // already has one.
  for (CallGraphNodeIterator it(graph, TraversalOrder::Unordered); it.Current() != nullptr; ++it) {
    it.Current()->PutAnnotation(std::make_unique<KorvexVarAnnot>());
  }
  for (CallGraphNodeIterator it(graph, TraversalOrder::PostOrder); it.Current() != nullptr; ++it) {
    SolveNode(*it.Current());
  }
  TraceIPLine("SolveKorvexVarProblem completed.\n");
}

const LocalGlobalRefMap& getComputedInternalNames(CallGraphNode& node) {
  return AnnotOf(node, true).map;
}

const IndexSet& getOverlaps(CallGraphNode& node, int index) {
  return AnnotOf(node, true).Overlaps(index);
}

}  // namespace korvex
