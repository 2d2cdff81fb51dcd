// The per-module translation state: which flavour of gradient code the
// statements of the current module get. Set once at the start of every
// module's translation and read by the statement and gradient code writers.
#pragma once

namespace korvex {

struct TranslationFlags {
  bool dense = true;               // AD_FLAVOR is "dense" or "nonsparse"
  bool scalar_gradients = false;   // AD_SCALAR_GRADIENTS (dense only)
  bool suppress_ldg = false;       // AD_SUPPRESS_LDG
  bool suppress_num_cols = false;  // AD_SUPPRESS_NUM_COLS
  int pmax = 1;                    // maximum gradient length (dense)
};

// The state of the module being translated.
const TranslationFlags& CurrentTranslationFlags();
void SetTranslationFlags(const TranslationFlags& flags);

// The state the current options ask for. pmax is AD_PMAX when dense and not
// scalar, 1 when dense and scalar, and otherwise kept from `previous`.
TranslationFlags ComputeTranslationFlags(const TranslationFlags& previous);

// Computes the state from the options and makes it current; returns it.
const TranslationFlags& SetTranslationFlagsFromOptions();

}  // namespace korvex
