// The inputs of the activity analysis and its start: the variable items of
// AD_IVARS and AD_OVARS, the record of whether the inputs changed since the
// last cached run (KorvexInputsCompAttr), and KorvexIPInitCompAttr, which
// checks the call graph, keeps every module's summaries attached for the
// rest of the run and puts the initial annotations on every call-graph node:
// the procedure's common-block summary with the two pseudo blocks that stand
// for the source of the independents and the sink of the dependents, and its
// variable summary. The node accessors below read those annotations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/var_summary.h"
#include "interproc/flow_graph_annot.h"
#include "repository/attribute.h"

namespace korvex {

class AttributedFile;
class CallGraph;
class CallGraphNode;
class CallGraphCompAttr;
class Composition;
class ProcCommonSummary;
class ProcSummary;

inline constexpr const char* kKorvexInputsCompAttr = "KorvexInputsCompAttr";
inline constexpr const char* kKorvexIPInitCompAttr = "KorvexIPInitCompAttr";

// The pseudo common blocks: a block covering every offset that stands for
// the source of the independent variables, and one for the sink of the
// dependent ones.
inline constexpr const char* kIvarCommonName = "/$$ivarcommon/";
inline constexpr const char* kOvarCommonName = "/$$ovarcommon/";
inline constexpr std::int32_t kPseudoBlockOffset = INT32_MIN;
inline constexpr std::uint32_t kPseudoBlockSize = 0xFFFFFFFFu;

// The longest procedure or variable part of an item.
inline constexpr std::size_t kItemPartMax = 63;

// ---- Variable items ----

// "name" (a variable of the top procedure) or "procedure:name".
struct VariableItem {
  std::string text;       // the item as written
  std::string procedure;  // the top procedure when the item names none
  std::string variable;
  bool Names(std::string_view procName) const { return procedure == procName; }
};

struct VariableItems {
  std::vector<VariableItem> items;
  std::string error;  // the fatal message when the value is malformed
  bool Ok() const { return error.empty(); }
};

// Splits the value of the option (items separated by runs of blanks or
// commas). An empty procedure or variable part, a part longer than
// kItemPartMax (the top's name included where it stands in), or a value
// without any item, is an error naming the option and the item.
VariableItems ParseVariableItems(std::string_view optionName, std::string_view value,
                                 std::string_view top);
// The items of AD_IVARS or AD_OVARS with the run's AD_TOP; an unbound
// option has none. A malformed value ends the run with the fatal error
// report.
std::vector<VariableItem> GetVariableItems(const char* optionName);

// Keeps the registrations of the two composition attributes below (and of
// the initial annotations' managers) in a static link; does nothing else.
void LinkAnalysisInputAttributes();

// ---- KorvexInputsCompAttr ----

class KorvexInputsCompAttr : public Attribute {
 public:
  using Attribute::Attribute;

  // AD_ACTIVATE_ALL, AD_TOP, AD_IVARS, AD_OVARS, AD_ALL_SAVED.
  bool DependentOptionUpCall(std::string_view optionName) const override;
  // Computing sets the flag, reading from the cache clears it; no data.
  int ComputeUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  bool AnalysisInputsChanged() const { return analysis_inputs_changed_; }

 private:
  bool analysis_inputs_changed_ = true;
};

// Whether the analysis inputs of the program changed since its cached
// results were saved. An attribute that cannot be attached is an
// assertion report.
bool KorvexAnalysisInputsChanged(Composition& program);

// ---- Initial annotations ----

// The node's common-block summary as the common-block problem sees it: a
// copy of the module's, with the pseudo blocks the items give the node.
class CommonAnnotInitial : public TransientAnnot<CallGraphAnnot> {
 public:
  explicit CommonAnnotInitial(std::unique_ptr<ProcCommonSummary> pcs);
  ~CommonAnnotInitial() override;
  const char* ClassName() const override { return "CommonAnnotInitial"; }
  ProcCommonSummary* GetProcCommonSummary() const { return pcs_.get(); }

 private:
  std::unique_ptr<ProcCommonSummary> pcs_;
};

// The node's variable and procedure summaries; both point into module
// attributes that KorvexIPInitCompAttr keeps attached.
class VarInitialAnnot : public TransientAnnot<CallGraphAnnot> {
 public:
  VarInitialAnnot(const ProcVarSummary* pvs, const ProcSummary* ps);
  const char* ClassName() const override { return "VarInitialAnnot"; }
  const ProcVarSummary* GetProcVarSummary() const { return pvs_; }
  const ProcSummary* GetProcSummary() const { return ps_; }

 private:
  const ProcVarSummary* pvs_;
  const ProcSummary* ps_;
};

void InitialCommonAnnot(CallGraphNode& node, std::unique_ptr<ProcCommonSummary> pcs);
void InitialVarInitialAnnot(CallGraphNode& node, const ProcVarSummary* pvs, const ProcSummary* ps);

// A copy of the summary (blocks, sizes, mentioned pieces).
std::unique_ptr<ProcCommonSummary> CopyProcCommonSummary(const ProcCommonSummary& pcs);
// Adds (replaces) the pseudo block of that name.
void AddPseudoCommonBlock(ProcCommonSummary& pcs, const char* blockName);

// ---- Node accessors (a node without the initial annotation, such as a
// procedure-parameter caller node, is an assertion report) ----

ProcCommonSummary& getProcCommonSummary(CallGraphNode& node);
const ProcVarSummary& getProcVarSummary(CallGraphNode& node);
const ProcSummary& getProcSummary(CallGraphNode& node);
const LocalGlobalRefMap& getSummaryInternalNames(CallGraphNode& node);
const NameRefMap& getSummaryNames(CallGraphNode& node);
const SquareMatrix& getSummaryDepMatrix(CallGraphNode& node);
const NameRefMap& getLocalNames(CallGraphNode& node);
const SquareMatrix& getLocalDepMatrix(CallGraphNode& node);
const NameToNameTable& getSummaryOverlaps(CallGraphNode& node);
const CallSiteInfoMap& getCallSiteInfoMap(CallGraphNode& node);

// ---- KorvexIPInitCompAttr ----

// The annotations the analysis keeps in the cached call graph. They follow
// AD_TOP, AD_IVARS, AD_OVARS, AD_ACTIVATE_ALL and AD_ALL_SAVED, which the
// graph's cache does not; KorvexIPInitCompAttr removes them from every node
// and edge whenever the graph was annotated under other inputs.
inline constexpr const char* kInputsStampAnnotName = "KorvexInputsStampAnnot";
// The inputs as one text, as recorded on the root with the annotations.
std::string AnalysisInputsStamp();
// Removes the persistent analysis annotations when the root's stamp differs
// from `stamp`, and records `stamp`; true when something was removed or no
// stamp was there.
bool DiscardStaleAnalysisAnnotations(CallGraph& graph, const std::string& stamp);

// Every item must name a procedure of the program that the top procedure
// reaches; the message of the first that does not, or "".
std::string CheckItemProcedures(const CallGraph& graph, std::string_view optionName,
                                const std::vector<VariableItem>& items);

class KorvexIPInitCompAttr : public Attribute {
 public:
  using Attribute::Attribute;
  // Detaches, per module, the procedure-summary, variable-summary and
  // common-block attributes, then the call graph.
  ~KorvexIPInitCompAttr() override;

  bool DependentOptionUpCall(std::string_view) const override { return false; }
  // Does the work: call graph, recursion and item checks, module summaries
  // and initial annotations. A missing graph or a recursive program ends the
  // run with the fatal error report.
  int ComputeUpCall() override;
  // Never cached.
  int ReadUpCall(FormattedFile&) override { return -1; }
  int WriteUpCall(FormattedFile&) const override { return -1; }

  CallGraphCompAttr* GetCallGraphAttr() const { return cgAttr_; }

 private:
  using Held = std::vector<std::pair<AttributedFile*, Attribute*>>;
  void AttachModuleAttributes(const char* name, Held& held);
  void PutCommonAnnotations(CallGraph& graph);
  void PutVarAnnotations(CallGraph& graph);
  static void Release(std::pair<AttributedFile*, Attribute*>& held);

  Held cs_attrs_;
  Held vs_attrs_;
  Held ps_attrs_;
  CallGraphCompAttr* cgAttr_ = nullptr;
};

}  // namespace korvex
