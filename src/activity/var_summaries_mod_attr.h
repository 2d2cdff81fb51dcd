// VarSummariesFortModAttr: a Fortran module's variable summaries as a cached
// module attribute, computed from its checked tree, procedure summaries and
// common-block summaries.
#pragma once

#include <memory>
#include <string_view>

#include "activity/var_summary.h"
#include "repository/attribute.h"

namespace korvex {

inline constexpr const char* kVarSummariesFortModAttr = "VarSummariesFortModAttr";

class VarSummariesFortModAttr : public Attribute {
 public:
  using Attribute::Attribute;

  // AD_ALL_SAVED, and AD_SLICE, which decides which variables are floating:
  // a summary cached under another slice must not be served.
  bool DependentOptionUpCall(std::string_view optionName) const override;
  int ComputeUpCall() override;
  // A failed read keeps no table.
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  // Null until computed or read.
  ModuleVarSummaries* Summaries() const { return moduleVarSummaries.get(); }

  std::unique_ptr<ModuleVarSummaries> moduleVarSummaries;
};

// Keeps this file's registration in a static link; does nothing else.
void LinkVarSummariesAttribute();

}  // namespace korvex
