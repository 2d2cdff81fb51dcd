// ParseErrorsFortModAttr: the error listing of a module, each erroneous
// source line followed by its message; empty for a correct module.
#pragma once

#include <string_view>

#include "program/dependent_options.h"
#include "repository/attribute.h"
#include "util/string_set.h"

namespace korvex {

inline constexpr const char* kParseErrorsFortModAttr = "ParseErrorsFortModAttr";

class ParseErrorsFortModAttr : public Attribute {
 public:
  using Attribute::Attribute;

  bool DependentOptionUpCall(std::string_view optionName) const override {
    return IsOneOf(kInterfaceOptions, optionName);
  }
  int ComputeUpCall() override;
  void DetachUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override { return oss.Write(file); }

  OrderedSetOfStrings oss;
};

}  // namespace korvex
