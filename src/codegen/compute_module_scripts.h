// ComputeModuleScripts: condenses what the activity analysis found for the
// procedures of one module into their translation scripts.
#pragma once

#include <string_view>

#include "codegen/module_scripts.h"

namespace korvex {

class Composition;

// The scripts of the module at `modulePath` of `program`: one per
// subroutine or function reachable from the top procedure (entry points
// count under their enclosing procedure), with the activity of its entry
// points and call sites, its local names and dependences, and its active
// locals (the active computed variables, the intermediates between them and
// an active function result).
ModuleScripts ComputeModuleScripts(std::string_view modulePath, Composition& program);

}  // namespace korvex
