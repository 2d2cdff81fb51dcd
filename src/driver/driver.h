// The steps of a korvex run, each callable on its own so that tests and the
// later stages of the pipeline can reuse them.
#pragma once

#include <string>

namespace korvex {

inline constexpr char KorvexVersion[] = "KORVEX 2.1.8";
inline constexpr char KorvexCompiledDate[] = "June, 1998";

// The banner and the maker's notice, on standard error.
void PrintBanner();
// Builds the table of the run from the scripts and the arguments (argv as in
// main) and makes it GlobalBindingOpt.
void BuildBindings(int argc, const char* const* argv);
// The composition file named by AD_PROG; fatal when it is not bound.
std::string ProgramPath();
// Lower-cases and builds the name sets of the procedure-list options.
void BuildProcedureSets();
// True for the runs that only check the program or dump interfaces.
bool IsCheckOrDumpRun();
// Checks the differentiation options, in a fixed order, fatal at the first
// that is missing or wrong; binds the synonyms and defaults it implies.
void ValidateDifferentiationOptions();
// Creates the output directory of a translating run with missing parents.
void CreateOutputDirectory();
// The whole run; returns the exit status.
int KorvexMain(int argc, const char* const* argv);

}  // namespace korvex
