// The variable items of AD_IVARS and AD_OVARS, and the record of whether
// the analysis inputs changed since the program's results were cached.
#include "activity/analysis_inputs.h"

#include <array>

#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "program/composition.h"
#include "program/dependent_options.h"
#include "repository/attribute_constructor.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Registration is a side effect of constructing these namespace-scope objects, so it takes place
// during static initialization, before any function here is called by name.
const AttributeConstructor kInputsConstructor(kKorvexInputsCompAttr,
                                              ConstructAttribute<KorvexInputsCompAttr>,
                                              Composition::RegisterAttributeConstructor);

const RegisterOption kOptions[] = {RegisterOption("AD_ACTIVATE_ALL"), RegisterOption("AD_TOP"),
                                   RegisterOption("AD_IVARS"), RegisterOption("AD_OVARS"),
                                   RegisterOption("AD_ALL_SAVED")};

// Holds the same five names as kOptions. DependentOptionUpCall answers from this list alone, so an
// option that is only registered does not count as an analysis input.
constexpr std::array<std::string_view, 5> kInputOptions = {"AD_ACTIVATE_ALL", "AD_TOP", "AD_IVARS",
                                                           "AD_OVARS", "AD_ALL_SAVED"};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The returned views point into `value`, whose characters must outlive them. Runs of separators
// collapse: " x,, sub:y " yields "x" and "sub:y".
std::vector<std::string_view> SplitItems(std::string_view value) {
  std::vector<std::string_view> items;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsSeparator(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !IsSeparator(value[i])) ++i;
    // Trailing separators leave `start` at the end of the value; the test keeps that from becoming
    // an empty item.
    if (i > start) items.push_back(value.substr(start, i - start));
  }
  return items;
}

// A string_view need not end in a null character, so each one is printed with an explicit length,
// which printf-style formats take as an int.
std::string ItemError(std::string_view optionName, std::string_view item, const char* what) {
  return Format("Variable item \"%.*s\" of option %.*s %s.\n", static_cast<int>(item.size()),
                item.data(), static_cast<int>(optionName.size()), optionName.data(), what);
}

// The message for a malformed item, or "".
std::string ParseItem(std::string_view optionName, std::string_view text, std::string_view top,
                      VariableItem& item) {
  item.text = std::string(text);
  // Only the first colon splits: "a:b:c" gives procedure "a" and variable "b:c".
  const std::size_t colon = text.find(':');
  const bool named = colon != std::string_view::npos;
  item.procedure = std::string(named ? text.substr(0, colon) : top);
  item.variable = std::string(named ? text.substr(colon + 1) : text);
  // Only a written colon makes an empty procedure an error. A plain "x" with an empty `top` passes
  // and keeps an empty procedure name.
  if (named && item.procedure.empty()) {
    return ItemError(optionName, text, "has no procedure name before its colon");
  }
  if (item.variable.empty()) return ItemError(optionName, text, "has no variable name");
  // The limit is inclusive: 63 characters pass, 64 fail. For an unnamed item this measures `top`,
  // hence the two wordings.
  if (item.procedure.size() > kItemPartMax) {
    return ItemError(optionName, text,
                     named
                         ? "has a procedure name longer than 63 characters"
                         : "belongs to the top procedure, whose name is longer than 63 characters");
  }
  if (item.variable.size() > kItemPartMax) {
    return ItemError(optionName, text, "has a variable name longer than 63 characters");
  }
  return "";
}

}  // namespace

// Stops at the first malformed item. Items parsed before it stay in the result, so callers must
// test Ok() before using them.
VariableItems ParseVariableItems(std::string_view optionName, std::string_view value,
                                 std::string_view top) {
  VariableItems result;
  for (std::string_view text : SplitItems(value)) {
    VariableItem item;
    result.error = ParseItem(optionName, text, top, item);
    if (!result.Ok()) return result;
    result.items.push_back(std::move(item));
  }
  // Reached when the value is empty or all separators, such as " , ".
  if (result.items.empty()) {
    result.error = Format("Option %.*s holds no variable item: nothing would be differentiated.\n",
                          static_cast<int>(optionName.size()), optionName.data());
  }
  return result;
}

// An unbound option gives an empty list, whereas one bound to a blank value is fatal.
std::vector<VariableItem> GetVariableItems(const char* optionName) {
  const char* value = BindingGetOpt(optionName);
  if (value == nullptr) return {};
  const char* top = BindingGetOpt("AD_TOP");
  VariableItems parsed = ParseVariableItems(optionName, value, top != nullptr ? top : "");
  if (!parsed.Ok()) KORVEX_FATAL(parsed.error);
  // A member of a local is not moved implicitly on return, so without std::move the vector would
  // be copied.
  return std::move(parsed.items);
}

// ---- KorvexInputsCompAttr ----

bool KorvexInputsCompAttr::DependentOptionUpCall(std::string_view optionName) const {
  return IsOneOf(kInputOptions, optionName);
}

// The flag records which path supplied the attribute: this call leaves it true, a successful
// ReadUpCall false.
int KorvexInputsCompAttr::ComputeUpCall() {
  analysis_inputs_changed_ = true;
  return 0;
}

int KorvexInputsCompAttr::ReadUpCall(FormattedFile& /*file*/) {
  analysis_inputs_changed_ = false;
  return 0;
}

// Writes nothing, matching ReadUpCall, which consumes nothing from the file; data added to one
// must be added to the other.
int KorvexInputsCompAttr::WriteUpCall(FormattedFile& /*file*/) const { return 0; }

bool KorvexAnalysisInputsChanged(Composition& program) {
  auto* inputs = program.AttachAttributeAs<KorvexInputsCompAttr>(kKorvexInputsCompAttr);
  KORVEX_ASSERT(inputs != nullptr);
  // The flag is copied out first because `inputs` must not be used once detached.
  const bool changed = inputs->AnalysisInputsChanged();
  program.DetachAttribute(inputs, CACHE_FLUSH_IMMEDIATE);
  return changed;
}

}  // namespace korvex
