// A Fortran module's variable summaries as a cached attribute.
#include "activity/var_summaries_mod_attr.h"

#include <array>

#include "options/registered_options.h"
#include "program/common_summary.h"
#include "program/commons_mod_attr.h"
#include "program/dependent_options.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "program/proc_summaries_mod_attr.h"
#include "repository/attribute_constructor.h"
#include "repository/attributed_file.h"

namespace korvex {

namespace {

// Computes a module's variable summaries from other attributes of the same module, or moves an
// already computed table to and from a formatted file. The computation attaches the tree, the
// common-block summaries and the procedure summaries, builds the table while all three are
// attached, and then detaches them again. Reading, writing and computing share moduleVarSummaries,
// which owns the table that Summaries() hands out.
const AttributeConstructor kConstructor(kVarSummariesFortModAttr,
                                        ConstructAttribute<VarSummariesFortModAttr>,
                                        FortranModule::RegisterAttributeConstructor);

const RegisterOption kOptions[] = {RegisterOption("AD_ALL_SAVED"), RegisterOption("AD_SLICE")};

constexpr std::array<std::string_view, 2> kDependentOptions = {"AD_ALL_SAVED", "AD_SLICE"};

}  // namespace

void LinkVarSummariesAttribute() { static_cast<void>(kConstructor); }

bool VarSummariesFortModAttr::DependentOptionUpCall(std::string_view optionName) const {
  return IsOneOf(kDependentOptions, optionName);
}

int VarSummariesFortModAttr::ReadUpCall(FormattedFile& file) {
  moduleVarSummaries.reset();
  auto table = std::make_unique<ModuleVarSummaries>();
  if (table->Read(file) != 0) return -1;
  moduleVarSummaries = std::move(table);
  return 0;
}

int VarSummariesFortModAttr::WriteUpCall(FormattedFile& file) const {
  if (moduleVarSummaries == nullptr) return -1;
  return moduleVarSummaries->Write(file);
}

int VarSummariesFortModAttr::ComputeUpCall() {
  LinkSummaryAttributes();
  AttributedFile& module = *File();
  auto* treeAttr = module.AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (treeAttr == nullptr) return -1;
  treeAttr->AstSelect();
  auto* commons = module.AttachAttributeAs<CommonsModAttr>(kCommonsModAttr);
  auto* procs = module.AttachAttributeAs<ProcSummariesModAttr>(kProcSummariesModAttr);
  // A dynamic_cast of a null pointer gives null, so the single test of commonTable below covers an
  // attribute that did not attach, one without a table and one whose table has another type.
  const auto* commonTable =
      commons != nullptr ? dynamic_cast<const ModuleCommonSummaries*>(commons->mcs.get()) : nullptr;
  // A missing input only skips the collection; control still reaches the detaches below, so
  // whatever was attached is released.
  if (commonTable != nullptr && procs != nullptr && procs->Summaries() != nullptr) {
    // Attaching the other two attributes may have made another tree current, so this one is
    // selected again just before it is walked.
    treeAttr->AstSelect();
    moduleVarSummaries = CollectVarSummaries(treeAttr->Tree(), *procs->Summaries(), *commonTable);
  }
  if (commons != nullptr) {
    // The save has to come before the detach, after which commons is not used again.
    if (commons->NeedsSaving()) module.SaveAttribute(commons);
    module.DetachAttribute(commons, CACHE_FLUSH_IMMEDIATE);
  }
  if (procs != nullptr) module.DetachAttribute(procs, CACHE_FLUSH_IMMEDIATE);
  module.DetachAttribute(treeAttr, CACHE_FLUSH_IMMEDIATE);
  return moduleVarSummaries != nullptr ? 0 : -1;
}

}  // namespace korvex
