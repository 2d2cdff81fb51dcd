// The names under which the analyses register their annotation managers on
// call-graph nodes. The managers that register them and the stages that read
// the results name them through these constants, so a misspelt name cannot
// reach the registry (where an unknown name is an assertion report).
#pragma once

namespace korvex {

// Set by the start of the analysis; never computed on demand; transient.
inline constexpr char kCommonInitialAnnotName[] = "KorvexCommonInitialAnnot";
inline constexpr char kVarInitialAnnotName[] = "KorvexVarInitialAnnot";

// Computed on demand and kept in the cached call graph.
inline constexpr char kCommonAnnotName[] = "KorvexCommonAnnot";
inline constexpr char kVarAnnotName[] = "KorvexVarAnnot";
inline constexpr char kReachAnnotName[] = "KorvexReachAnnot";
inline constexpr char kCallSiteAnnotName[] = "KorvexCSAnnot";

// Computed on demand and recomputed in every run (transient).
inline constexpr char kActivityBottomUpAnnotName[] = "KorvexActivityBU";
inline constexpr char kActivityTopDownAnnotName[] = "KorvexActivityTD";
inline constexpr char kActivityPostAnnotName[] = "KorvexActivityPost";

}  // namespace korvex
