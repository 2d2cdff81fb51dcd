// The activity post-pass: turns the top-down activity into the interface
// descriptions the translation reads -- per procedure an entry description
// (is the procedure, each formal, its result active?) and per call site a
// call-site description -- then makes them consistent across calls:
// activation spreads VarActive, forcing adds VarForced wherever a procedure
// must get derivative code because something connected to it is active or
// forced (across calls, the entries of one unit, and the procedures one
// procedure parameter may reach).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"
#include "treetools/interface_desc.h"
#include "util/string_set.h"

namespace korvex {

class KorvexActivityPostAnnot : public TransientAnnot<CallGraphAnnot> {
 public:
  KorvexActivityPostAnnot();
  const char* ClassName() const override { return "KorvexActivityPostAnnot"; }
  // The trace form: entry set, partition, entry and call-site descriptions.
  void TraceDump() const;

  const StringSet* GetEntryProcs() const { return entry_procs.get(); }
  const StringSet* GetPartitionProcs() const { return partition_procs.get(); }

  // The names of every entry of the node's unit, one set shared by them all;
  // the unit's main entry owns it.
  std::shared_ptr<StringSet> entry_procs;
  bool entry_procs_owner = false;
  // The procedures a procedure parameter may reach together with this one,
  // with the same signature; one member owns it.
  std::shared_ptr<StringSet> partition_procs;
  bool partition_procs_owner = false;
  // None on a procedure-parameter caller node.
  std::optional<InterfaceDescEntry> entry;
  InterfaceDesc callsites;
};

void SolveKorvexActivityPostProblem(CallGraph& graph);

// "Callsite " or "Entry    ", "(ft_id=%d) ", the name, a blank, the state
// letter, "{", the result's letter for a function, "|", the letters of the
// arguments, "}" (letters: A active, F forced, _ otherwise).
std::string DescriptionDumpText(const InterfaceDescEntry& description);

// The procedure nodes in creation order, for the two fixpoints.
struct PostPassNodes {
  CallGraph& graph;
  std::vector<CallGraphNode*> procedures;
};
// Spreads VarActive until a whole sweep changes nothing.
void ActivateDescriptions(const PostPassNodes& nodes);
// Adds VarForced until a whole sweep changes nothing.
void ForceDescriptions(const PostPassNodes& nodes);
// The post-pass annotation the solver put on the node.
KorvexActivityPostAnnot& PostAnnotOf(CallGraphNode& node);

}  // namespace korvex
