// The steps of a run after the analysis has started: every module
// translated in turn, the reminder of the exception report, and the end of
// the run.
#pragma once

#include <string>
#include <vector>

namespace korvex {

class CallGraphCompAttr;
class Composition;

// Opens each module of the program in module order in the context of the
// program and runs its translation. Returns the paths of the modules that did
// not get a complete translation (their post-processor failed); the others
// go on.
std::vector<std::string> TranslateModules(Composition& composition);

// With exception flavours that collect reports, the reminder to call ehrpt.
void PrintExceptionReminder();

// Releases the call graph, closes the composition, and returns the exit
// status: 0, or 2 when `failedModules` is not zero (after a line saying how
// many modules failed).
int FinishTranslationRun(Composition& composition, CallGraphCompAttr* callGraph, int failedModules);

}  // namespace korvex
