// ProcSummariesModAttr: the procedure summaries of a module, from which the
// call graph is built without reopening any tree. ProcSummariesFortModAttr
// computes them from a Fortran module's checked tree and saves them at once.
//
// Both summary attributes of a Fortran module are registered by this file:
// the procedure summaries under "ProcSummariesModAttr", and the collection
// of the common-block summaries that CommonsFortModAttr runs. Calling
// LinkSummaryAttributes() (or any function of this file) keeps those
// registrations in a static link.
#pragma once

#include <memory>
#include <string_view>

#include "program/proc_summary.h"
#include "repository/attribute.h"

namespace korvex {

inline constexpr const char* kProcSummariesModAttr = "ProcSummariesModAttr";

class ProcSummariesModAttr : public Attribute {
 public:
  using Attribute::Attribute;

  // The summaries read AD_EXCLUDE_PROCS as well as AD_ALL_SAVED: a cached
  // table must not outlive a change of the excluded procedures.
  bool DependentOptionUpCall(std::string_view optionName) const override;
  // A failed read keeps no table.
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  // Null until computed or read.
  ModuleProcSummaries* Summaries() const;

  std::unique_ptr<ModuleProcSummaries> moduleProcSummaries;
};

class ProcSummariesFortModAttr : public ProcSummariesModAttr {
 public:
  using ProcSummariesModAttr::ProcSummariesModAttr;
  int ComputeUpCall() override;
  void DetachUpCall() override;
};

// Keeps this file's registrations in the link; does nothing else.
void LinkSummaryAttributes();

}  // namespace korvex
