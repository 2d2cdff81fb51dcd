// ParseErrorsCompAttr: the error listings of every module of a program that
// did not parse or type-check, each under a line naming the module.
#pragma once

#include <string_view>

#include "program/composition.h"
#include "util/string_set.h"

namespace korvex {

class ParseErrorsCompAttr : public CompositionCheckAttr {
 public:
  explicit ParseErrorsCompAttr(AttributedFile* file) : CompositionCheckAttr(file) {}

  const OrderedSetOfStrings& CheckErrors() const override { return oss; }
  const OrderedSetOfStrings& CheckWarnings() const override { return noWarnings_; }

  bool DependentOptionUpCall(std::string_view optionName) const override;
  int ComputeUpCall() override;
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  // One module's listing (erroneous lines, each followed by its message);
  // an empty listing adds nothing.
  void AddModuleListing(std::string_view modulePath, const OrderedSetOfStrings& listing);
  // A module whose error listing could not be computed.
  void ReportMissingListing(std::string_view modulePath);

  OrderedSetOfStrings oss;

 private:
  OrderedSetOfStrings noWarnings_;
};

}  // namespace korvex
