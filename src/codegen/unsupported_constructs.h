// Constructs on the active path that the translation cannot turn into
// correct derivative code: the run stops with a message that names the
// construct, the procedure, the statement and the file, rather than write
// code that does not compile or computes wrong derivatives. Also the
// assignments whose derivatives are lost because the assigned variable's
// floating type is left out of AD_SLICE: those translate, with a warning.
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

// The warnings, in statement order, for every assignment in a procedure of
// the module with a non-vacuous script that stores an active value in a
// variable of a floating type outside AD_SLICE (a COMPLEX with "r d"): the
// variable carries no derivative, so every derivative that passes through it
// comes out as zero. Empty when there is none.
std::string DerivativesLostOutsideSlice(FortTree& tree, const ModuleScripts& scripts,
                                        const std::string& modulePath);

// Stops the run when a procedure with a non-vacuous script declares or uses
// a name that its derivative code calls whatever the procedure means by it
// (a runtime routine, a call knapp expands, the procedure identification):
// the message names the name, the procedure, the module file and the line.
void RefuseReservedNames(const ModuleScripts& scripts, FortTree& tree,
                         const std::string& modulePath);

}  // namespace korvex
