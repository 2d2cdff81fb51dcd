// The procedure interfaces of a translated procedure: derivative names and
// gradient arguments of its entry points and of its active call sites, the
// dummy entry that makes function result gradients formals, references to
// its own entries, the type and EXTERNAL statements that would clash with
// the derivative names, the gradients of everything sharing storage with a
// differentiated variable (COMMON /g_b/, EQUIVALENCE), and the generated
// temporaries that ended up unused. The module translation runs them after
// the procedure's statements, in this order: EliminateFunctionTypes,
// EliminateEntryOrCalleeTypes, EliminateExternals,
// RewriteCallsitesAndEntries, RewriteEntryRefs, DeclareGradients,
// EliminateUnneededVariables.
#pragma once

#include "codegen/gradient_names.h"
#include "syntax/ast.h"
#include "treetools/trans_info.h"
#include "util/string_set.h"

namespace korvex {

// A FUNCTION statement of an active-or-forced function loses its type.
void EliminateFunctionTypes(ProcTransInfo& info);
// Type statements lose the names of active-or-forced entries and callees.
void EliminateEntryOrCalleeTypes(ProcTransInfo& info);
// EXTERNAL statements lose active-or-forced callees and unused names.
void EliminateExternals(ProcTransInfo& info);

// The formals to which some entry of the procedure (heading or ENTRY with
// its description in the map) appends a gradient formal.
StringSet GradientFormalNames(ProcTransInfo& info);

// The heading or ENTRY statement `entry` with its description in the map:
// derivative procedure parameters, gradient formals, result gradient.
void GradientifyEntry(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX entry);
// The INVOCATION `invocation` with its description in the map: derivative
// callee, gradient actuals, result gradient.
void GradientifyInvocation(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX invocation);
// Both over the whole procedure, then (dense) the dummy entry of functions
// with active ENTRY results.
void RewriteCallsitesAndEntries(ProcTransInfo& info, ProcGradients& gradients);
// Every reference to an active-or-forced entry gets its derivative name.
void RewriteEntryRefs(ProcTransInfo& info, ProcGradients& gradients);
// Gradients for everything sharing storage with a differentiated variable,
// with their COMMON and EQUIVALENCE statements.
void DeclareGradients(ProcTransInfo& info, ProcGradients& gradients);
// Generated temporaries that no identifier of the procedure names are not
// declared.
void EliminateUnneededVariables(ProcTransInfo& info);

// After a READ (or other input statement) `stmt` into active variables:
// zero the gradients of the active floating items it reads, whose new
// values do not depend on the independents.
void ZeroGradientsOfInputItems(ProcGradients& gradients, AST_INDEX stmt, const StringSet& actives);

}  // namespace korvex
