// The entry of a korvex run: version strings, banner, the option table of the
// run and the whole pipeline.
#pragma once

namespace korvex {

inline constexpr char KorvexVersion[] = "KORVEX 2.1.8";
inline constexpr char KorvexCompiledDate[] = "June, 1998";

// The banner and the maker's notice, on standard error.
void PrintBanner();
// Builds the table of the run from the scripts and the arguments (argv as in
// main) and makes it GlobalBindingOpt.
void BuildBindings(int argc, const char* const* argv);
// The whole run; returns the exit status.
int KorvexMain(int argc, const char* const* argv);

}  // namespace korvex
