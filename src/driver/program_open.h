// The steps of a run between the option checks and the call graph: opening
// the program, the interface dumps, and the report of the program's errors
// and warnings.
#pragma once

#include <string_view>

namespace korvex {

class Composition;

// Announces the program and opens it with no parent; problems are left in
// the composition's error and warning lists.
void OpenProgram(Composition& composition, std::string_view programPath);
// Writes the interface dump that the options ask for and closes the
// composition; false when no dump was asked for.
bool RunInterfaceDump(Composition& composition);
// Prints the program's errors and warnings; when there are any, closes the
// composition and ends the run with the fatal error report.
void StopOnProgramErrors(Composition& composition);

}  // namespace korvex
