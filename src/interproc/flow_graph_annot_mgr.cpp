// The base annotation manager and the registry from annotation name to
// manager.
#include "interproc/flow_graph_annot_mgr.h"

#include <cstdio>
#include <string>

#include "interproc/flow_graph_annot.h"
#include "options/binding_opt.h"
#include "util/hash_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

struct RegisteredManager {
  std::string name_;
  FlowGraphAnnotMgr* manager;
  const std::string& name() const { return name_; }
};

// Managers register from static initialisers in other files, so the table
// is made on first use rather than at a point fixed by link order.
HashTable<RegisteredManager>& Registry() {
  static HashTable<RegisteredManager> registry(8);
  return registry;
}

}  // namespace

// Only a damaged cache file asks for a kind on an element it never annotates;
// answering none fails that read, so the graph is computed again.
std::unique_ptr<FlowGraphAnnot> FlowGraphAnnotMgr::NewAnnot(FlowGraphEdge&) { return nullptr; }

std::unique_ptr<FlowGraphAnnot> FlowGraphAnnotMgr::NewAnnot(FlowGraphNode&) { return nullptr; }

FlowGraphAnnot* FlowGraphAnnotMgr::DemandAnnot(FlowGraphNode&) { return nullptr; }

FlowGraphAnnot* FlowGraphAnnotMgr::DemandAnnot(FlowGraphEdge&) { return nullptr; }

void FlowGraphAnnotMgrRegister(std::string_view name, FlowGraphAnnotMgr& manager) {
  const RegisteredManager* present = Registry().QueryEntry(name);
  if (present != nullptr) {
    KORVEX_ASSERT(present->manager == &manager);
    return;
  }
  Registry().AddEntry(RegisteredManager{std::string(name), &manager});
}

FlowGraphAnnotMgr* FlowGraphAnnotMgrLookUp(std::string_view name) {
  const RegisteredManager* present = Registry().QueryEntry(name);
  return present == nullptr ? nullptr : present->manager;
}

void TraceAnnotComputationCompleted(std::string_view name) {
  if (!OptIsTrue("AD_TRACE_IP")) return;
  std::fprintf(stderr, "%.*s computation completed\n", static_cast<int>(name.size()), name.data());
}

}  // namespace korvex
