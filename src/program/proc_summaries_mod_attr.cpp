// A module's procedure summaries as a cached attribute, and the
// registrations of both summary attributes of a Fortran module.
#include "program/proc_summaries_mod_attr.h"

#include "program/common_summary.h"
#include "program/commons_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "repository/attribute_constructor.h"
#include "repository/attributed_file.h"
#include "semantics/fort_tree.h"

namespace korvex {

namespace {

constexpr std::string_view kSummaryDependences[] = {"AD_ALL_SAVED", "AD_EXCLUDE_PROCS"};

const AttributeConstructor kProcSummaries(kProcSummariesModAttr,
                                          ConstructAttribute<ProcSummariesFortModAttr>,
                                          FortranModule::RegisterAttributeConstructor);

std::unique_ptr<NamedObjectTable> NewCommonSummaries() {
  return std::make_unique<ModuleCommonSummaries>();
}

// An erroneous tree has no trustworthy symbols to summarise.
bool Summarizable(FortTree& tree) { return ft_GetState(tree) != ft_ERRONEOUS; }

std::unique_ptr<NamedObjectTable> CollectCommons(FortTree& tree) {
  if (!Summarizable(tree)) return nullptr;
  return CollectCommonSummaries(tree);
}

// The common-block attribute collects through hooks; they are set before
// any module can be opened.
const bool kCommonHooksSet = [] {
  SetCommonSummariesHooks({NewCommonSummaries, CollectCommons});
  return true;
}();

}  // namespace

void LinkSummaryAttributes() { static_cast<void>(kCommonHooksSet); }

bool ProcSummariesModAttr::DependentOptionUpCall(std::string_view optionName) const {
  for (std::string_view option : kSummaryDependences) {
    if (option == optionName) return true;
  }
  return false;
}

int ProcSummariesModAttr::ReadUpCall(FormattedFile& file) {
  moduleProcSummaries.reset();
  auto table = std::make_unique<ModuleProcSummaries>();
  if (table->Read(file) != 0) return -1;
  moduleProcSummaries = std::move(table);
  return 0;
}

int ProcSummariesModAttr::WriteUpCall(FormattedFile& file) const {
  if (moduleProcSummaries == nullptr) return -1;
  return moduleProcSummaries->Write(file);
}

ModuleProcSummaries* ProcSummariesModAttr::Summaries() const { return moduleProcSummaries.get(); }

int ProcSummariesFortModAttr::ComputeUpCall() {
  auto* treeAttr = File()->AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (treeAttr == nullptr) return -1;
  treeAttr->AstSelect();
  if (Summarizable(treeAttr->Tree())) moduleProcSummaries = CollectProcSummaries(treeAttr->Tree());
  File()->DetachAttribute(treeAttr, CACHE_FLUSH_IMMEDIATE);
  if (moduleProcSummaries == nullptr) return -1;
  // Saved now: the call graph needs every module's summaries while the
  // trees are released one by one.
  File()->SaveAttribute(this);
  return 0;
}

void ProcSummariesFortModAttr::DetachUpCall() {
  File()->DetachAttributeIfUnreferenced(kFortTreeModAttr);
}

}  // namespace korvex
