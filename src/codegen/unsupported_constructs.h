// Constructs on the active path that the translation cannot turn into
// correct derivative code: the run stops with a message that names the
// construct, the procedure, the statement and the file, rather than write
// code that does not compile or computes wrong derivatives.
#pragma once

#include <string>

#include "codegen/module_scripts.h"
#include "semantics/fort_tree.h"

namespace korvex {

// Checks every procedure of the module that has a non-vacuous script; the
// first unsupported construct is a fatal error report. `modulePath` names
// the file in the message.
void RefuseUnsupportedConstructs(FortTree& tree, const ModuleScripts& scripts,
                                 const std::string& modulePath);

}  // namespace korvex
