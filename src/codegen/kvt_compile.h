// The differentiation of a module's tree: the translation context of each
// active procedure (CollectModuleTransInfo, CreateProcTransInfo) and the
// walk over the module's units (KvtCompile) that removes inactive units,
// differentiates the active assignments of each active procedure, rewrites
// its interfaces and declarations, logs what it did in the auxiliary file
// and heads the module with the disclaimer.
#pragma once

#include <memory>
#include <string>

#include "codegen/module_scripts.h"
#include "semantics/fort_tree.h"
#include "syntax/ast.h"
#include "treetools/trans_info.h"

namespace korvex {

class FormattedFile;

// The name of a program unit ("main" for an unnamed main program, "" for an
// unnamed block data unit).
std::string UnitName(AST_INDEX unit);

// The context of every FUNCTION or SUBROUTINE unit with a non-vacuous
// script. The maps point into `scripts`, which must outlive the result.
std::unique_ptr<ModuleTransInfo> CollectModuleTransInfo(ModuleScripts& scripts, FortTree& tree);

// The context of one procedure: its tools and the map from its active or
// forced entry statements and invocations to their descriptions.
std::unique_ptr<ProcTransInfo> CreateProcTransInfo(ProcScript& script, FortTree& tree,
                                                   AST_INDEX unit);

// Translates every unit of the module and adds the header; `modulePath`
// locates the module's file in messages.
void KvtCompile(ModuleTransInfo& info, ModuleScripts& scripts, FortTree& tree,
                FormattedFile& auxiliary, const std::string& modulePath);

}  // namespace korvex
