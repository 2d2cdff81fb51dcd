// What the whole-program activity analysis answers about one call-graph
// node: the common blocks present there, its computed variables and their
// storage overlaps, reachability, the call-site bindings, the bottom-up
// dependences, the top-down activity and the interface descriptions of the
// post-pass. Every accessor demands its annotation, so the first question
// solves the problem (and the problems it needs) over the whole graph.
#pragma once

#include <string_view>
#include <vector>

namespace korvex {

class CallGraphNode;
class CallSiteBindingMap;
class CallSiteInfo;
class IndexSet;
class InterfaceDesc;
class InterfaceDescEntry;
class IntervalTree;
class KorvexActivityPostAnnot;
class KorvexActivityTDAnnot;
class LocalGlobalRefMap;
class SquareMatrix;

// ---- Common blocks, computed variables, reachability ----

// The block is included (present) at the node; the node must know the block.
bool includesCommon(CallGraphNode& node, std::string_view block);
// The pieces of an included block at the node.
const IntervalTree& getIntervalTreeForCommon(CallGraphNode& node, std::string_view block);
// The node's computed variables, numbered 1..n; the first m are the node's
// summary variables with their summary indices.
const LocalGlobalRefMap& getComputedInternalNames(CallGraphNode& node);
// The computed indices sharing storage with computed index `index`.
const IndexSet& getOverlaps(CallGraphNode& node, int index);
bool isReachableFromRoot(CallGraphNode& node);
bool isReachableFromTop(CallGraphNode& node);

// ---- Call-site bindings and bottom-up dependences ----

// Bindings of the node's call edges, keyed by edge name.
CallSiteBindingMap& getCallSiteBindingMap(CallGraphNode& node);
// Null for nodes the bottom-up problem skipped (not reachable from the top).
const SquareMatrix* getComputedDepMatrix(CallGraphNode& node);
const IndexSet* getIVARS(CallGraphNode& node);
const IndexSet* getOVARS(CallGraphNode& node);
// The call may be followed into `callee`: the callee has as many formals as
// the call has actuals, and every floating actual has its formal's type.
bool LegalInvocation(const CallSiteInfo& info, CallGraphNode& callee);

// ---- Top-down activity ----

// Null for nodes not reachable from the root.
KorvexActivityTDAnnot* getTDAnnot(CallGraphNode& node);
// Active flags of the computed variables: element i (1..n) for computed
// index i, element 0 unused. Null when the node has no top-down result.
const std::vector<bool>* getActiveComputedVars(CallGraphNode& node);
// n, or 0 when the node has no top-down result.
int getNumComputedVars(CallGraphNode& node);
bool hasActiveComputedVars(CallGraphNode& node);

// ---- Post-pass: interface descriptions ----

KorvexActivityPostAnnot* getPostAnnot(CallGraphNode& node);
// The entry description of a procedure node; null for a procedure-parameter
// caller node.
const InterfaceDescEntry* getEntry(CallGraphNode& node);
// The call-site descriptions of a procedure node, keyed by call-site id;
// null for a procedure-parameter caller node.
const InterfaceDesc* getCallsites(CallGraphNode& node);

}  // namespace korvex
