// The start of the activity analysis: KorvexIPInitCompAttr checks the call
// graph and the items, keeps the module summaries attached, drops cached
// analysis results that were made under other inputs, and puts the initial
// annotations on every call-graph node; the accessors read them back.
#include <optional>
#include <set>

#include "activity/analysis_inputs.h"
#include "activity/var_summaries_mod_attr.h"
#include "interproc/annotation_names.h"
#include "interproc/call_graph.h"
#include "interproc/call_graph_comp_attr.h"
#include "options/binding_opt.h"
#include "program/common_summary.h"
#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/proc_summaries_mod_attr.h"
#include "program/proc_summary.h"
#include "repository/attribute_constructor.h"
#include "repository/attributed_file.h"
#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Being a namespace-scope object, this registers the attribute under its name during static
// initialization, before any Composition is asked to attach it by that name.
const AttributeConstructor kInitConstructor(kKorvexIPInitCompAttr,
                                            ConstructAttribute<KorvexIPInitCompAttr>,
                                            Composition::RegisterAttributeConstructor);

// The analysis annotations that the cached call graph keeps between runs.
constexpr const char* kPersistentAnnotNames[] = {kCommonAnnotName, kVarAnnotName, kReachAnnotName,
                                                 kCallSiteAnnotName};

// The initial annotations are made only by KorvexIPInitCompAttr; their
// managers compute nothing and only make the empty objects that reading a
// saved graph drops again.
class CommonInitialMgr : public CallGraphAnnotMgr {
 public:
  // The null summary marks a placeholder. getProcCommonSummary asserts on it, so a node that never
  // got its real annotation is reported at the first read instead of passing for a procedure
  // without common blocks.
  std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphNode&) override {
    return std::make_unique<CommonAnnotInitial>(nullptr);
  }
};

// Both pointers of the placeholder are null, and VarSummaryOf and getProcSummary each assert on
// the one they need.
class VarInitialMgr : public CallGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphNode&) override {
    return std::make_unique<VarInitialAnnot>(nullptr, nullptr);
  }
};

// The inputs under which the graph's analysis annotations were made.
class InputsStampAnnot : public CallGraphAnnot {
 public:
  // The empty default serves the manager, which makes the object first and leaves it to ReadUpCall
  // to fill in the saved stamp.
  explicit InputsStampAnnot(std::string stamp = "")
      : CallGraphAnnot(kInputsStampAnnotName), stamp_(std::move(stamp)) {}
  const char* ClassName() const override { return "InputsStampAnnot"; }
  // Writing and reading pass the same bound, kMax (1 << 20 = 1048576), and must go on agreeing,
  // since a saved stamp is read back by the method below.
  int WriteUpCall(FormattedFile& file) const override { return file.WriteString(stamp_, kMax); }
  int ReadUpCall(FormattedFile& file) override { return file.ReadString(stamp_, kMax); }
  std::unique_ptr<CallGraphAnnot> Clone() const override {
    return std::make_unique<InputsStampAnnot>(stamp_);
  }
  const std::string& Stamp() const { return stamp_; }

 private:
  static constexpr unsigned kMax = 1u << 20;
  std::string stamp_;
};

class InputsStampMgr : public CallGraphAnnotMgr {
 public:
  std::unique_ptr<FlowGraphAnnot> NewCallGraphAnnot(CallGraphNode&) override {
    return std::make_unique<InputsStampAnnot>();
  }
};

// The managers stand before the registrations because objects of one source file are initialized
// in the order of their definitions, and each registration is handed a manager that must already
// exist.
CommonInitialMgr commonInitialMgr;
VarInitialMgr varInitialMgr;
InputsStampMgr inputsStampMgr;
const FlowGraphAnnotMgrRegistration kCommonInitialRegistration(kCommonInitialAnnotName,
                                                               commonInitialMgr);
const FlowGraphAnnotMgrRegistration kVarInitialRegistration(kVarInitialAnnotName, varInitialMgr);
const FlowGraphAnnotMgrRegistration kStampRegistration(kInputsStampAnnotName, inputsStampMgr);

// Fetches the annotation with the demand flag set and checks its dynamic type. A missing
// annotation, or one of another class under the same name, ends in the assertion, so callers get a
// usable reference.
template <typename Annot>
Annot& DemandInitial(CallGraphNode& node, const char* name) {
  auto* annot = dynamic_cast<Annot*>(node.GetAnnotation(name, true));
  KORVEX_ASSERT(annot != nullptr);
  return *annot;
}

// The single gate to a node's variable summary: the accessors for names, matrices, overlaps and
// call sites all go through it, so the null check is made in one place.
const ProcVarSummary& VarSummaryOf(CallGraphNode& node) {
  const ProcVarSummary* pvs =
      DemandInitial<VarInitialAnnot>(node, kVarInitialAnnotName).GetProcVarSummary();
  KORVEX_ASSERT(pvs != nullptr);
  return *pvs;
}

// Collects the node pointers first, so that callers can add or remove annotations without a graph
// iterator being open. The graph still owns the nodes.
std::vector<CallGraphNode*> AllNodes(const CallGraph& graph) {
  std::vector<CallGraphNode*> nodes;
  for (CallGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    nodes.push_back(it.Current());
  }
  return nodes;
}

// The procedures the top reaches along call edges, the top included.
std::set<const CallGraphNode*> ReachedFrom(const CallGraphNode* top) {
  // A worklist walk. A null top leaves the set empty.
  std::set<const CallGraphNode*> reached;
  std::vector<const CallGraphNode*> pending;
  if (top != nullptr) pending.push_back(top);
  while (!pending.empty()) {
    const CallGraphNode* node = pending.back();
    pending.pop_back();
    // A node called from several places is pushed once per edge but expanded only at its first
    // insertion. This also ends the walk on a cyclic graph.
    if (!reached.insert(node).second) continue;
    for (CallGraphNodeOutEdgeIterator it(*node); it.Current() != nullptr; ++it) {
      pending.push_back(it.Current()->Callee());
    }
  }
  return reached;
}

// Decides whether a procedure gets a pseudo block. The top gets one as soon as the list has any
// item, even if the items name other procedures. With top "main" and a single item for "f", both
// main and f answer true and "g" answers false. An empty list gives no procedure a block.
bool AnyItemNames(const std::vector<VariableItem>& items, const std::string& procedure,
                  const char* top) {
  if (items.empty()) return false;
  if (top != nullptr && procedure == top) return true;
  for (const VariableItem& item : items) {
    if (item.Names(procedure)) return true;
  }
  return false;
}

}  // namespace

// The item parser lives beside KorvexInputsCompAttr, so this file's use of
// it links that registration too.
void LinkAnalysisInputAttributes() {
  // The casts do nothing at run time. What counts is that a reference to this function makes the
  // linker take in this object file, and with it the static registrations above.
  static_cast<void>(kInitConstructor);
  static_cast<void>(kStampRegistration);
}

// ---- Initial annotations ----

CommonAnnotInitial::CommonAnnotInitial(std::unique_ptr<ProcCommonSummary> pcs)
    : TransientAnnot<CallGraphAnnot>(kCommonInitialAnnotName), pcs_(std::move(pcs)) {}

// unique_ptr needs the complete ProcCommonSummary type to delete it, and this source file includes
// its definition.
CommonAnnotInitial::~CommonAnnotInitial() = default;

// Keeps plain pointers and owns neither summary, unlike CommonAnnotInitial, which owns its copy.
// The module attributes that hold the summaries must therefore outlive this annotation.
VarInitialAnnot::VarInitialAnnot(const ProcVarSummary* pvs, const ProcSummary* ps)
    : TransientAnnot<CallGraphAnnot>(kVarInitialAnnotName), pvs_(pvs), ps_(ps) {}

void InitialCommonAnnot(CallGraphNode& node, std::unique_ptr<ProcCommonSummary> pcs) {
  node.PutAnnotation(std::make_unique<CommonAnnotInitial>(std::move(pcs)));
}

void InitialVarInitialAnnot(CallGraphNode& node, const ProcVarSummary* pvs, const ProcSummary* ps) {
  node.PutAnnotation(std::make_unique<VarInitialAnnot>(pvs, ps));
}

// Makes a deep copy by rebuilding: each block is created anew with its name and size, and its
// pieces are then mentioned again one by one. Nothing in the result points to an entry of the
// source, so blocks can be added to the copy freely.
std::unique_ptr<ProcCommonSummary> CopyProcCommonSummary(const ProcCommonSummary& pcs) {
  auto copy = std::make_unique<ProcCommonSummary>(pcs.Name());
  for (const NamedObject* object : pcs.GetSummaries()) {
    const auto& entry = static_cast<const ProcCommonSummariesEntry&>(*object);
    auto block = std::make_unique<ProcCommonSummariesEntry>(entry.Name(), entry.Size());
    const LocalGlobalRefMap& pieces = entry.GetGlobalInfo();
    // Piece indexes start at 1 and include MaxIndex. Going through them in ascending order
    // mentions the pieces in the order of the original.
    for (int i = 1; i <= pieces.MaxIndex(); ++i) {
      const LocalGlobalRef* piece = pieces.FromIndex(i);
      block->Mentioned(piece->LeaderName(), piece->Offset(), piece->Size());
    }
    copy->GetSummaries().AddEntry(std::move(block));
  }
  return copy;
}

// The block has a single piece that covers it whole and bears the block's own name. SeedItems
// looks that piece up by the same name, offset and size, so these three values must stay equal in
// both places. Call this on a copy only, as PutCommonAnnotations does.
void AddPseudoCommonBlock(ProcCommonSummary& pcs, const char* blockName) {
  auto block = std::make_unique<ProcCommonSummariesEntry>(blockName, kPseudoBlockSize);
  block->Mentioned(blockName, kPseudoBlockOffset, kPseudoBlockSize);
  pcs.GetSummaries().AddEntry(std::move(block));
}

// ---- Node accessors ----

ProcCommonSummary& getProcCommonSummary(CallGraphNode& node) {
  // The reference is mutable and leads to the node's own extended copy, so changes made through it
  // do not reach the module's cached summary.
  ProcCommonSummary* pcs =
      DemandInitial<CommonAnnotInitial>(node, kCommonInitialAnnotName).GetProcCommonSummary();
  KORVEX_ASSERT(pcs != nullptr);
  return *pcs;
}

const ProcVarSummary& getProcVarSummary(CallGraphNode& node) { return VarSummaryOf(node); }

// PutVarAnnotations stores the result of its procedure lookup unchecked, so a null summary is
// caught here, at the first read, and not when the annotation is made.
const ProcSummary& getProcSummary(CallGraphNode& node) {
  const ProcSummary* ps =
      DemandInitial<VarInitialAnnot>(node, kVarInitialAnnotName).GetProcSummary();
  KORVEX_ASSERT(ps != nullptr);
  return *ps;
}

const LocalGlobalRefMap& getSummaryInternalNames(CallGraphNode& node) {
  return VarSummaryOf(node).GetSummaryInternalNames();
}

const NameRefMap& getSummaryNames(CallGraphNode& node) {
  return VarSummaryOf(node).GetSummaryNames();
}

const SquareMatrix& getSummaryDepMatrix(CallGraphNode& node) {
  return VarSummaryOf(node).GetSummaryDepMatrix();
}

const NameRefMap& getLocalNames(CallGraphNode& node) { return VarSummaryOf(node).GetLocalNames(); }

const SquareMatrix& getLocalDepMatrix(CallGraphNode& node) {
  return VarSummaryOf(node).GetLocalDepMatrix();
}

const NameToNameTable& getSummaryOverlaps(CallGraphNode& node) {
  return VarSummaryOf(node).GetSummaryOverlaps();
}

const CallSiteInfoMap& getCallSiteInfoMap(CallGraphNode& node) {
  return VarSummaryOf(node).GetCallSiteInfoMap();
}

// ---- Stale results and item checks ----

std::string AnalysisInputsStamp() {
  // Each option adds its name, a mark and its value. With AD_TOP set to "main" and AD_IVARS unset,
  // the stamp begins "AD_TOP=main;AD_IVARS!;". The mark keeps an option set to nothing
  // ("AD_TOP=;") apart from an unset one ("AD_TOP!;").
  std::string stamp;
  // An option that influences the kept annotations has to be in this list; otherwise a change of
  // its value leaves the stamp equal and the old results in use. Reordering the list changes the
  // stamp too, and so discards saved results once.
  for (const char* option : {"AD_TOP", "AD_IVARS", "AD_OVARS", "AD_ACTIVATE_ALL", "AD_ALL_SAVED"}) {
    const char* value = BindingGetOpt(option);
    stamp += Format("%s%s%s;", option, value != nullptr ? "=" : "!", value != nullptr ? value : "");
  }
  return stamp;
}

// Returns true if annotations were discarded and the graph now bears the new stamp, which tells
// the caller to have it saved. A graph without a root has no place for a stamp and is left alone.
bool DiscardStaleAnalysisAnnotations(CallGraph& graph, const std::string& stamp) {
  CallGraphNode* root = graph.Root();
  if (root == nullptr) return false;
  // The demand flag is false here: a graph that was never stamped must yield null, which counts as
  // stale below, rather than a freshly made empty stamp.
  const auto* recorded =
      dynamic_cast<const InputsStampAnnot*>(root->GetAnnotation(kInputsStampAnnotName, false));
  if (recorded != nullptr && recorded->Stamp() == stamp) return false;
  for (CallGraphNode* node : AllNodes(graph)) {
    // The annotations go from all nodes, not just those under the present top, because another top
    // or other items may have shaped any of them. The out-edges are cleared as well.
    for (const char* name : kPersistentAnnotNames) node->RemoveAnnotation(name);
    for (CallGraphNodeOutEdgeIterator it(*node); it.Current() != nullptr; ++it) {
      for (const char* name : kPersistentAnnotNames) it.Current()->RemoveAnnotation(name);
    }
  }
  // The stamp is put on the root alone, where the next run looks for it, and only after the old
  // results are gone, so that it never vouches for annotations made under other inputs.
  root->PutAnnotation(std::make_unique<InputsStampAnnot>(stamp));
  return true;
}

std::string CheckItemProcedures(const CallGraph& graph, std::string_view optionName,
                                const std::vector<VariableItem>& items) {
  // Returns the message for the first item that fails, or an empty string if all pass; the caller
  // treats a non-empty result as fatal.
  const char* top = BindingGetOpt("AD_TOP");
  // Without AD_TOP the graph's root is the start. If AD_TOP names no node, the reached set is
  // empty, and every item whose procedure does exist is reported as never called.
  const std::set<const CallGraphNode*> reached =
      ReachedFrom(top != nullptr ? graph.LookupNode(top) : graph.Root());
  for (const VariableItem& item : items) {
    const CallGraphNode* node = graph.LookupNode(item.procedure);
    const char* reason = nullptr;
    // A name may also belong to a node that is no procedure, such as a procedure-parameter caller,
    // so finding a node is not enough.
    if (node == nullptr || node->type != CGNT_Procedure) {
      reason = "which is not in the program";
    } else if (reached.count(node) == 0) {
      reason = "which the top procedure never calls";
    }
    if (reason == nullptr) continue;
    // optionName is a string_view and need not end in a null character, so its length is passed
    // along with its data.
    return Format("Variable item \"%s\" of option %.*s names procedure %s, %s.\n",
                  item.text.c_str(), static_cast<int>(optionName.size()), optionName.data(),
                  item.procedure.c_str(), reason);
  }
  return "";
}

// ---- KorvexIPInitCompAttr ----

KorvexIPInitCompAttr::~KorvexIPInitCompAttr() {
  // cgAttr_ is null if the call graph was never attached, and then there are no annotations to
  // remove.
  if (cgAttr_ != nullptr) {
    // The annotations point into the summaries released below.
    for (CallGraphNode* node : AllNodes(cgAttr_->Graph())) {
      node->RemoveAnnotation(kCommonInitialAnnotName);
      node->RemoveAnnotation(kVarInitialAnnotName);
    }
  }
  // The commons table is filled first and is therefore at least as long as the other two. The
  // bounds checks cover the case where a later table was left empty or partly filled.
  for (std::size_t i = 0; i < cs_attrs_.size(); ++i) {
    if (i < ps_attrs_.size()) Release(ps_attrs_[i]);
    if (i < vs_attrs_.size()) Release(vs_attrs_[i]);
    Release(cs_attrs_[i]);
  }
  // The call graph is let go last, since the loop above still needed its nodes.
  if (cgAttr_ != nullptr && File() != nullptr && File()->IsOpen()) {
    File()->DetachAttribute(cgAttr_, CACHE_FLUSH_IMMEDIATE);
  }
}

// Takes the pair by reference and nulls the attribute, so that releasing it again does nothing. A
// module that is no longer open is skipped without a detach.
void KorvexIPInitCompAttr::Release(std::pair<AttributedFile*, Attribute*>& held) {
  auto& [module, attribute] = held;
  if (module != nullptr && attribute != nullptr && module->IsOpen()) {
    module->DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE);
  }
  attribute = nullptr;
}

// Appends one entry per module in the order of the module iterator. Tables filled this way match
// index by index, which PutVarAnnotations relies on.
void KorvexIPInitCompAttr::AttachModuleAttributes(const char* name, Held& held) {
  auto* program = dynamic_cast<Composition*>(File());
  KORVEX_ASSERT(program != nullptr);
  for (CompModulesIterator it(*program); it.Current() != nullptr; ++it) {
    Attribute* attribute = it.Current()->AttachAttribute(name);
    if (attribute == nullptr) {
      KORVEX_FAILED_ASSERTION(
          Format("No %s for module %s.\n", name, it.Current()->ReferenceFilePathName()));
    }
    held.emplace_back(it.Current(), attribute);
  }
}

void KorvexIPInitCompAttr::PutCommonAnnotations(CallGraph& graph) {
  const std::vector<VariableItem> ivars = GetVariableItems("AD_IVARS");
  const std::vector<VariableItem> ovars = GetVariableItems("AD_OVARS");
  const char* top = BindingGetOpt("AD_TOP");
  // Each module lists its own procedures. A summary whose name has no node in the call graph is
  // passed over.
  for (auto& [module, attribute] : cs_attrs_) {
    const auto* commons = dynamic_cast<const ModuleCommonSummaries*>(
        static_cast<CommonsModAttr*>(attribute)->mcs.get());
    KORVEX_ASSERT(commons != nullptr);
    for (const NamedObject* object : *commons) {
      const auto& pcs = static_cast<const ProcCommonSummary&>(*object);
      CallGraphNode* node = graph.LookupNode(pcs.Name());
      if (node == nullptr) continue;
      // A copy: the module's cached summary must never hold the pseudo blocks.
      std::unique_ptr<ProcCommonSummary> extended = CopyProcCommonSummary(pcs);
      // The two tests are independent, so a procedure can get both blocks. The top gets both
      // whenever both options have items.
      if (AnyItemNames(ivars, pcs.Name(), top)) AddPseudoCommonBlock(*extended, kIvarCommonName);
      if (AnyItemNames(ovars, pcs.Name(), top)) AddPseudoCommonBlock(*extended, kOvarCommonName);
      InitialCommonAnnot(*node, std::move(extended));
    }
  }
}

// Index i stands for the same module in vs_attrs_ and ps_attrs_, so a procedure's two summaries
// are taken from one module. Both tables must be complete before this runs.
void KorvexIPInitCompAttr::PutVarAnnotations(CallGraph& graph) {
  for (std::size_t i = 0; i < vs_attrs_.size(); ++i) {
    const ModuleVarSummaries* summaries =
        static_cast<VarSummariesFortModAttr*>(vs_attrs_[i].second)->Summaries();
    const ModuleProcSummaries* procs =
        static_cast<ProcSummariesModAttr*>(ps_attrs_[i].second)->Summaries();
    KORVEX_ASSERT(summaries != nullptr && procs != nullptr);
    for (const NamedObject* object : *summaries) {
      const auto& pvs = static_cast<const ProcVarSummary&>(*object);
      CallGraphNode* node = graph.LookupNode(pvs.Name());
      if (node == nullptr) continue;
      // The annotation receives the address of the module's own summary and no copy. This is why
      // the attributes stay attached until the destructor has removed the annotations.
      InitialVarInitialAnnot(*node, &pvs, procs->Lookup(pvs.Name()));
    }
  }
}

// The order matters: the registrations are linked before an attribute is attached by name, the
// graph is checked before anything is put on it, stale results go before new ones can be demanded,
// and each table is filled before the step that reads it.
int KorvexIPInitCompAttr::ComputeUpCall() {
  auto* program = dynamic_cast<Composition*>(File());
  KORVEX_ASSERT(program != nullptr);
  LinkSummaryAttributes();
  LinkVarSummariesAttribute();
  cgAttr_ = AttachCallGraphCompAttr(*program);
  if (cgAttr_ == nullptr)
    KORVEX_FATAL("Korvex terminates, since CallGraph could not be constructed.\n");
  CallGraph& graph = cgAttr_->Graph();
  // Recursion is refused up front because the bottom-up problem solves callees before callers and
  // asserts that each callee already has its matrix, an order that a call cycle does not have.
  if (std::optional<std::string> report = RecursiveCallGraph(graph)) {
    KORVEX_FATAL(*report + "\nKorvex terminates, since program is recursive.\n");
  }
  for (const char* option : {"AD_IVARS", "AD_OVARS"}) {
    const std::string problem = CheckItemProcedures(graph, option, GetVariableItems(option));
    if (!problem.empty()) KORVEX_FATAL(problem);
  }
  // Saved again so that the cache holds results that match these inputs.
  if (DiscardStaleAnalysisAnnotations(graph, AnalysisInputsStamp())) cgAttr_->SetNeedsSaving();
  // The commons have to be attached before the other two kinds, since the destructor's release
  // loop runs over the length of this table.
  AttachModuleAttributes(kCommonsModAttr, cs_attrs_);
  PutCommonAnnotations(graph);
  AttachModuleAttributes(kVarSummariesFortModAttr, vs_attrs_);
  AttachModuleAttributes(kProcSummariesModAttr, ps_attrs_);
  PutVarAnnotations(graph);
  return 0;
}

}  // namespace korvex
