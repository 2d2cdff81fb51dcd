// The common-block problem: counters up and down the call graph decide
// which blocks are included where, then the pieces are gathered callees
// first.
#include "activity/common_problem.h"

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/problem_manager.h"
#include "interproc/annotation_names.h"
#include "options/registered_options.h"
#include "program/common_summary.h"
#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Decides, for the nodes of the call graph, which common blocks are included and which byte ranges
// of them matter. StartNode gives each node a map of the blocks it declares; two counter passes,
// one up and one down the graph, then settle inclusion, and GatherPieces fills interval trees from
// callees towards callers. The passes share nothing but the CommonAnnot stored on each node, and
// each relies on what the one before left there. The two query functions at the end demand that
// annotation and read one block's entry from it.
const RegisterOption kTraceOption("AD_TRACE_IP");

ProblemAnnotMgr<CommonAnnot, SolveCommonProblem> manager(kCommonAnnotName);
// Within one source file, objects of this kind are constructed in order of definition, so the
// manager has to stand above the registration that refers to it.
const FlowGraphAnnotMgrRegistration registration(kCommonAnnotName, manager);

CommonMap& MapOf(CallGraphNode& node) {
  // The lookup is made without demand: the passes run inside the solver, and a demand from here
  // could start the whole solution again.
  auto* annot = NodeAnnot<CommonAnnot>(node, kCommonAnnotName, false);
  KORVEX_ASSERT(annot != nullptr);
  return annot->map;
}

// Null for a procedure-parameter caller node.
const ProcCommonSummary* InitialSummary(CallGraphNode& node) {
  auto* initial = NodeAnnot<CommonAnnotInitial>(node, kCommonInitialAnnotName, false);
  if (initial == nullptr) return nullptr;
  KORVEX_ASSERT(initial->GetProcCommonSummary() != nullptr);
  return initial->GetProcCommonSummary();
}

void StartNode(CallGraphNode& node) {
  auto annot = std::make_unique<CommonAnnot>();
  if (const ProcCommonSummary* pcs = InitialSummary(node)) {
    for (const NamedObject* object : pcs->GetSummaries()) {
      const auto* block = static_cast<const ProcCommonSummariesEntry*>(object);
      // A declared block starts at 2, which means included, so the count from callees can't change
      // it.
      annot->map.AddEntry(std::make_unique<CommonMapEntry>(block->Name(), block->Size(), 2));
    }
  }
  node.PutAnnotation(std::move(annot));
}

// Every block of the node counts once more at each caller, up to 2.
void CountUpward(CallGraphNode& node) {
  const CommonMap& map = MapOf(node);
  for (CallGraphNodeInEdgeIterator in(node); in.Current() != nullptr; ++in) {
    CommonMap& caller = MapOf(*in.Current()->Caller());
    for (int b = 0; b < map.NumberOfEntries(); ++b) {
      const CommonMapEntry* entry = map.At(b);
      CommonMapEntry* target = caller.Lookup(entry->name());
      if (target == nullptr) {
        // The new entry takes its size from the first callee that brings the block; later callees
        // only raise the counter.
        caller.AddEntry(std::make_unique<CommonMapEntry>(entry->name(), entry->size, 0));
        target = caller.Lookup(entry->name());
      }
      // Example: a caller that doesn't declare the block has two in-going counts from callees that
      // carry it, so 0 becomes 1, then 2, and it is included as their meeting point. With one such
      // callee it stays at 1, undecided until the downward pass.
      if (target->counter <= 1) ++target->counter;
    }
  }
}

// A block included at a caller stays present in callees that carry it.
void IncludeDownward(CallGraphNode& node) {
  const CommonMap& map = MapOf(node);
  for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
    const CommonMap& callee = MapOf(*out.Current()->Callee());
    for (int b = 0; b < map.NumberOfEntries(); ++b) {
      if (!map.At(b)->Included()) continue;
      CommonMapEntry* target = callee.Lookup(map.At(b)->name());
      // Example: P and R declare the block, and P calls Q, which calls R. Q was left at 1; because
      // P is included, Q becomes 2, and the block stays present along the path.
      if (target != nullptr && target->counter == 1) target->counter = 2;
    }
  }
}

void InsertOwnPieces(const ProcCommonSummariesEntry& block, IntervalTree& tree) {
  const LocalGlobalRefMap& pieces = block.GetGlobalInfo();
  for (int i = 1; i <= pieces.MaxIndex(); ++i) {
    const LocalGlobalRef* piece = pieces.FromIndex(i);
    const int hi = PieceEnd(piece->Offset(), piece->Size());
    if (!tree.ContainsInterval(piece->Offset(), hi)) tree.Insert(0, piece->Offset(), hi);
  }
}

void InsertCalleePieces(CallGraphNode& node, std::string_view block, IntervalTree& tree) {
  for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
    const CommonMapEntry* callee = MapOf(*out.Current()->Callee()).Lookup(block);
    if (callee == nullptr) continue;
    for (const Interval& piece : callee->it.Overlaps(kWholeBlockLo, kWholeBlockHi)) {
      if (!tree.ContainedInterval(piece.lo, piece.hi)) tree.Insert(0, piece.lo, piece.hi);
    }
  }
}

void GatherPieces(CallGraphNode& node) {
  const CommonMap& map = MapOf(node);
  const ProcCommonSummary* pcs = InitialSummary(node);
  for (int b = 0; b < map.NumberOfEntries(); ++b) {
    CommonMapEntry* entry = map.At(b);
    if (!entry->Included()) continue;
    const ProcCommonSummariesEntry* declared =
        pcs == nullptr ? nullptr : pcs->GetEntryForCommon(entry->name());
    if (declared == nullptr) {
      // A node that includes the block without declaring it has no pieces of its own to cut by, so
      // it gets the undivided range and its callees aren't consulted.
      entry->it.Insert(0, kWholeBlockLo, kWholeBlockHi);
      continue;
    }
    InsertOwnPieces(*declared, entry->it);
    InsertCalleePieces(node, entry->name(), entry->it);
  }
}

template <typename Step>
void ForEachNode(CallGraph& graph, TraversalOrder order, Step step) {
  for (CallGraphNodeIterator it(graph, order); it.Current() != nullptr; ++it) step(*it.Current());
}

const CommonMapEntry& EntryOf(CallGraphNode& node, std::string_view block) {
  auto* annot = NodeAnnot<CommonAnnot>(node, kCommonAnnotName, true);
  KORVEX_ASSERT(annot != nullptr);
  const CommonMapEntry* entry = annot->map.Lookup(block);
  KORVEX_ASSERT(entry != nullptr);
  return *entry;
}

}  // namespace

std::uint32_t LengthCompute(int lo, int hi) {
  // The full range holds 2^32 offsets, which would wrap to 0 in the formula below. An ordinary
  // range such as [8, 11] gives 11 - 8 + 1 = 4.
  if (lo == kWholeBlockLo && hi == kWholeBlockHi) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u;
}

int PieceEnd(std::int32_t offset, std::uint32_t size) {
  // The sum is formed unsigned because signed overflow is undefined. Offset 8 with size 4 ends at
  // 11.
  return static_cast<int>(static_cast<std::uint32_t>(offset) + size - 1u);
}

int CommonMapEntry::WriteUpCall(FormattedFile& file) const {
  if (file.Write(counter) != 0 || file.Write(static_cast<unsigned>(size)) != 0) return -1;
  return it.Write(file);
}

int CommonMapEntry::ReadUpCall(FormattedFile& file) {
  unsigned readSize = 0;
  if (file.Read(counter) != 0 || file.Read(readSize) != 0) return -1;
  size = readSize;
  return it.Read(file);
}

CommonAnnot::CommonAnnot() : CallGraphAnnot(kCommonAnnotName) {}

void SolveCommonProblem(CallGraph& graph) {
  TraceIPLine("SolveCommonProblem started.\n");
  ForEachNode(graph, TraversalOrder::Unordered, StartNode);
  // Callees go first, so that a block newly added to a node is already in its map when that node
  // counts towards its own callers.
  ForEachNode(graph, TraversalOrder::PostOrder, CountUpward);
  // Callers go first here, so that an inclusion made at one node can be carried on to the next one
  // below.
  ForEachNode(graph, TraversalOrder::ReversePostOrder, IncludeDownward);
  ForEachNode(graph, TraversalOrder::PostOrder, GatherPieces);
  TraceIPLine("SolveCommonProblem completed.\n");
}

bool includesCommon(CallGraphNode& node, std::string_view block) {
  // A block with no entry at the node trips the assertion in EntryOf instead of answering false.
  return EntryOf(node, block).Included();
}

const IntervalTree& getIntervalTreeForCommon(CallGraphNode& node, std::string_view block) {
  const CommonMapEntry& entry = EntryOf(node, block);
  KORVEX_ASSERT(entry.Included());
  return entry.it;
}

}  // namespace korvex
