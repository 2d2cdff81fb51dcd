// The per-module translation state and its computation from the options.
#include "codegen/translation_flags.h"

#include <string_view>

#include "options/binding_opt.h"
#include "options/registered_options.h"

namespace korvex {
namespace {

const RegisterOption kReadOptions[] = {
    RegisterOption("AD_FLAVOR"),       RegisterOption("AD_SCALAR_GRADIENTS"),
    RegisterOption("AD_SUPPRESS_LDG"), RegisterOption("AD_SUPPRESS_NUM_COLS"),
    RegisterOption("AD_PMAX"),
};

// The design keeps this state process-wide: every writer of gradient code
// reads the flavour of the module being translated.
TranslationFlags& CurrentFlags() {
  static TranslationFlags flags;
  return flags;
}

bool FlavorIsDense() {
  const char* flavor = BindingGetOpt("AD_FLAVOR");
  if (flavor == nullptr) return true;
  const std::string_view value(flavor);
  return value == "dense" || value == "nonsparse";
}

}  // namespace

const TranslationFlags& CurrentTranslationFlags() { return CurrentFlags(); }

void SetTranslationFlags(const TranslationFlags& flags) { CurrentFlags() = flags; }

TranslationFlags ComputeTranslationFlags(const TranslationFlags& previous) {
  TranslationFlags flags = previous;
  flags.dense = FlavorIsDense();
  flags.scalar_gradients = OptIsTrue("AD_SCALAR_GRADIENTS");
  flags.suppress_ldg = OptIsTrue("AD_SUPPRESS_LDG");
  flags.suppress_num_cols = OptIsTrue("AD_SUPPRESS_NUM_COLS");
  if (flags.dense) flags.pmax = flags.scalar_gradients ? 1 : OptIntegerValue("AD_PMAX");
  return flags;
}

const TranslationFlags& SetTranslationFlagsFromOptions() {
  SetTranslationFlags(ComputeTranslationFlags(CurrentTranslationFlags()));
  return CurrentTranslationFlags();
}

}  // namespace korvex
