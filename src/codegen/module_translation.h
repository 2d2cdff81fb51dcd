// The translation of one module: the decision whether it must be translated
// again (its translation state file against the present scripts, options and
// source files), the translation itself (the module's tree differentiated,
// written as the pre-processed output with the auxiliary log) and the
// post-processor run that makes the final output.
#pragma once

#include <string>

#include "codegen/module_scripts.h"

namespace korvex {

class FortranModule;

// Decides and, when needed, translates `module` with `scripts`; rewrites the
// translation state file unless AD_NO_TRANSLATE. Returns 0, or -1 when the
// translation did not complete (the post-processor failed): the state file
// is then removed, so that the next run translates the module again.
int KvtTranslateModule(FortranModule& module, const ModuleScripts& scripts);

// Translates the module at `modulePath`: writes the pre-processed output and
// the auxiliary file (each through a temporary renamed into place) and runs
// knapp on the output. 0, or -1 when knapp failed or was not found.
int Translate(const std::string& modulePath, const ModuleScripts& scripts,
              const std::string& preProcessedPath, const std::string& auxiliaryPath);

}  // namespace korvex
