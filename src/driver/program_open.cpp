// Opening the program, the interface dumps and the stop on a program's
// errors or warnings.
#include "driver/program_open.h"

#include <cstdio>
#include <string>

#include "driver/interface_dumps.h"
#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/program_checks.h"
#include "util/paths.h"
#include "util/reports.h"

namespace korvex {
namespace {

// An empty list prints nothing, not even its heading.
void PrintList(const char* heading, const OrderedSetOfStrings& messages) {
  if (messages.Size() == 0) return;
  std::fputs(heading, stderr);
  for (int i = 0; i < messages.Size(); ++i) std::fprintf(stderr, "%s\n", messages[i].c_str());
}

}  // namespace

void OpenProgram(Composition& composition, std::string_view programPath) {
  // The checks register with the composition class; they must be linked in.
  LinkProgramChecks();
  std::fprintf(stderr, "\nOpening program %s ...\n\n", LastPathComponent(programPath).c_str());
  composition.Open(programPath, nullptr);
}

bool RunInterfaceDump(Composition& composition) {
  InterfaceDumpForm form;
  // When both dump options are true the numeric form wins and the tagged one is not written.
  if (OptIsTrue("AD_DUMP_INTERFACE")) {
    form = InterfaceDumpForm::kNumeric;
  } else if (OptIsTrue("AD_DUMP_INTERFACE2")) {
    form = InterfaceDumpForm::kTagged;
  } else {
    // The composition stays open on this path, so the run can go on with it.
    return false;
  }
  DumpInterfaces(composition, form);
  // After a true result the caller must not use the composition as an open program.
  composition.Close();
  return true;
}

void StopOnProgramErrors(Composition& composition) {
  // These are references into the composition, so both lists are printed before it is closed.
  const OrderedSetOfStrings& errors = composition.errors();
  const OrderedSetOfStrings& warnings = composition.warnings();
  PrintList("\nErrors in program...\n", errors);
  PrintList("\nWarnings in program...\n", warnings);
  // Warnings alone are enough to end the run. Both lists must be empty for it to continue.
  if (errors.Size() == 0 && warnings.Size() == 0) return;
  composition.Close();
  KORVEX_FATAL("Errors or warnings encountered in program.\n");
}

}  // namespace korvex
