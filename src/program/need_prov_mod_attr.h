// NeedProvModAttr: a module's interface, the procedures it provides and the
// procedures it calls, as the program checks compare them across modules.
// NeedProvFortModAttr computes it from a Fortran module's checked tree.
#pragma once

#include <memory>
#include <string_view>

#include "program/dependent_options.h"
#include "repository/attribute.h"
#include "semantics/proc_interface.h"

namespace korvex {

inline constexpr const char* kNeedProvModAttr = "NeedProvModAttr";

class NeedProvModAttr : public Attribute {
 public:
  using Attribute::Attribute;

  bool DependentOptionUpCall(std::string_view optionName) const override {
    return IsOneOf(kInterfaceOptions, optionName);
  }
  // The needs set, then the provides set; a failed read keeps neither.
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  std::unique_ptr<NeedProvSet> needs;
  std::unique_ptr<NeedProvSet> provs;
};

class NeedProvFortModAttr : public NeedProvModAttr {
 public:
  using NeedProvModAttr::NeedProvModAttr;
  // Fails for a module whose tree is erroneous: it has no interface.
  int ComputeUpCall() override;
  void DetachUpCall() override;
};

}  // namespace korvex
