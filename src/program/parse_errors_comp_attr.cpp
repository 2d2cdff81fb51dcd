// The error listings of a program's modules, gathered under one attribute.
#include "program/parse_errors_comp_attr.h"

#include <string>

#include "program/dependent_options.h"
#include "util/formatted_file.h"
#include "util/string_buffer.h"

namespace korvex {

// Gathers the listings of a program's modules into one ordered set, which CheckErrors hands out as
// the errors of this check. An empty set therefore means that no module had anything to report.
bool ParseErrorsCompAttr::DependentOptionUpCall(std::string_view optionName) const {
  return IsOneOf(kInterfaceOptions, optionName);
}

int ParseErrorsCompAttr::WriteUpCall(FormattedFile& file) const { return oss.Write(file); }

int ParseErrorsCompAttr::ReadUpCall(FormattedFile& file) {
  oss.DeallocateStrings();
  if (oss.Read(file) != 0) {
    // Drops the strings read before the failure, so a partial listing is not kept.
    oss.DeallocateStrings();
    return -1;
  }
  return 0;
}

void ParseErrorsCompAttr::AddModuleListing(std::string_view modulePath,
                                           const OrderedSetOfStrings& listing) {
  // Returns before the heading is added, as a heading alone would count as an error for a correct
  // module.
  if (listing.Size() == 0) return;
  oss.Append(Format("Module %s:", std::string(modulePath).c_str()));
  for (int i = 0; i < listing.Size(); ++i) oss.Append(listing[i]);
}

void ParseErrorsCompAttr::ReportMissingListing(std::string_view modulePath) {
  // Recorded as an error, so a module without a listing does not pass as correct.
  oss.Append(Format("Unable to attach ParseErrorsFortModAttr\n       for module %s.\n",
                    std::string(modulePath).c_str()));
}

}  // namespace korvex
