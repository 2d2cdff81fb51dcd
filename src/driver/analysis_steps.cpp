// Attaching and saving the analysis inputs of a run.
#include "driver/analysis_steps.h"

#include "activity/analysis_inputs.h"
#include "program/composition.h"
#include "util/reports.h"

namespace korvex {

// Brackets the translation of the modules: the first step attaches the inputs record and sets up
// the analysis, and the caller holds the returned pointer until the second step stores it.
KorvexInputsCompAttr* AttachAnalysisInputs(Composition& composition) {
  LinkAnalysisInputAttributes();
  auto* inputs = composition.AttachAttributeAs<KorvexInputsCompAttr>(kKorvexInputsCompAttr);
  KORVEX_ASSERT(inputs != nullptr);
  Attribute* init = composition.AttachAttribute(kKorvexIPInitCompAttr);
  KORVEX_ASSERT(init != nullptr);
  composition.DetachAttribute(init, CACHE_FLUSH_LRU);
  return inputs;
}

void SaveAnalysisInputs(Composition& composition, KorvexInputsCompAttr* inputs) {
  if (inputs == nullptr) return;
  // Saved while still attached, since the detach gives the pointer up.
  composition.SaveAttribute(inputs);
  composition.DetachAttribute(inputs, CACHE_FLUSH_LRU);
}

}  // namespace korvex
