// Module translation, the closing reminder and the end of a run.
#include "driver/translation_steps.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/korvex_scripts_mod_attr.h"
#include "interproc/call_graph_comp_attr.h"
#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/fortran_module.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Exit status of a run whose translation did not complete for some module.
constexpr int kIncompleteTranslation = 2;

// The paths are collected as copies before any module is opened, so no iterator over the
// composition is live while TranslateModules works on it.
std::vector<std::string> ModulePaths(const Composition& composition) {
  std::vector<std::string> paths;
  for (CompModulesIterator it(composition); it.Current() != nullptr; ++it) {
    paths.emplace_back(it.Current()->ReferenceFilePathName());
  }
  return paths;
}

}  // namespace

std::vector<std::string> TranslateModules(Composition& composition) {
  std::vector<std::string> failed;
  for (const std::string& path : ModulePaths(composition)) {
    FortranModule module;
    // The composition is passed as the parent, so the module is opened as part of the program. A
    // module that cannot be opened ends the whole run.
    if (module.Open(path, &composition) != 0) {
      KORVEX_FATAL(Format("Can't open module %s in context of program.\n", path.c_str()));
    }
    // A failed translation is only recorded: the module is still closed and the next one gets its
    // turn.
    if (KorvexScriptsBuildAndProcess(module) != 0) failed.push_back(path);
    module.Close();
  }
  return failed;
}

void PrintExceptionReminder() {
  if (OptIsTrue("AD_NO_DIFFERENTIATE")) return;
  const char* flavor = BindingGetOpt("AD_EXCEPTION_FLAVOR");
  if (flavor == nullptr) return;
  // The comparison is exact and relies on the option checks having put the value in lower case.
  // For verbose and performance nothing matches, and no reminder is printed.
  for (const char* collecting : {"terse", "counting", "reportonce"}) {
    if (std::strcmp(flavor, collecting) != 0) continue;
    std::fprintf(stderr,
                 "\nPlease remember to invoke the routine 'ehrpt' after\n"
                 "invoking the KORVEX-generated code to receive\n"
                 "a report of exceptions raised while computing\n"
                 "derivatives.\n\n");
    return;
  }
}

int FinishTranslationRun(Composition& composition, CallGraphCompAttr* callGraph,
                         int failedModules) {
  // The call graph is an attribute of the composition, so it is released before the composition is
  // closed. Both happen whether or not modules failed.
  composition.DetachAttribute(callGraph, CACHE_FLUSH_LRU);
  composition.Close();
  // One failure prints "1 module", three print "3 modules", and both return 2.
  if (failedModules == 0) return 0;
  std::fprintf(stderr, "\nThe translation of %d module%s did not complete.\n", failedModules,
               failedModules == 1 ? "" : "s");
  return kIncompleteTranslation;
}

}  // namespace korvex
