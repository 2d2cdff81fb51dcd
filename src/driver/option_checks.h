// The checks of the options a run starts with, each callable on its own so
// that tests and later stages can reuse them.
#pragma once

#include <string>

namespace korvex {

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

}  // namespace korvex
