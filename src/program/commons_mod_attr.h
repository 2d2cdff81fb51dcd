// CommonsModAttr: the common-block summaries of a module (per procedure and
// entry, each common block it declares with its size), which the program
// checks compare across modules. CommonsFortModAttr computes them from a
// Fortran module's checked tree.
//
// The summary table and its collection belong to the procedure summaries,
// which are built over this folder's modules; they are plugged in through
// CommonSummariesHooks. Without them the attribute cannot be computed or
// read, and its attach returns null.
#pragma once

#include <memory>
#include <string_view>

#include "program/dependent_options.h"
#include "repository/attribute.h"
#include "semantics/fort_tree.h"
#include "util/named_object_table.h"

namespace korvex {

inline constexpr const char* kCommonsModAttr = "CommonsModAttr";

struct CommonSummariesHooks {
  // An empty summary table of the right class, to read into.
  std::unique_ptr<NamedObjectTable> (*newTable)() = nullptr;
  // The module's summaries from its checked tree (made current).
  std::unique_ptr<NamedObjectTable> (*collect)(FortTree& tree) = nullptr;
};
void SetCommonSummariesHooks(const CommonSummariesHooks& hooks);
const CommonSummariesHooks& GetCommonSummariesHooks();

class CommonsModAttr : public Attribute {
 public:
  using Attribute::Attribute;

  bool DependentOptionUpCall(std::string_view optionName) const override {
    return IsOneOf(kSummaryOptions, optionName);
  }
  // A failed read keeps no table.
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  std::unique_ptr<NamedObjectTable> mcs;
};

class CommonsFortModAttr : public CommonsModAttr {
 public:
  using CommonsModAttr::CommonsModAttr;
  int ComputeUpCall() override;
  void DetachUpCall() override;
};

}  // namespace korvex
