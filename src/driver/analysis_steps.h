// The driver's steps around the activity analysis: attaching the analysis
// inputs before the modules are translated, and saving the record of those
// inputs at the end of a successful run.
#pragma once

namespace korvex {

class Composition;
class KorvexInputsCompAttr;

// Attaches the record of the analysis inputs (kept attached until
// SaveAnalysisInputs) and starts the analysis: KorvexIPInitCompAttr checks
// the call graph and the variable items and puts the initial annotations
// on the graph, and is detached at once with CACHE_FLUSH_LRU, which keeps
// its work in memory for the translation of the modules.
KorvexInputsCompAttr* AttachAnalysisInputs(Composition& composition);
// Saves the record explicitly, so that the next run with the same inputs
// reads its cached results, and detaches it.
void SaveAnalysisInputs(Composition& composition, KorvexInputsCompAttr* inputs);

}  // namespace korvex
