// The gradient of one differentiated assignment: from the loaded
// references and their bars, the statement that sets the gradient of the
// left-hand side (zero, copy, apply a linear call, or accumulate the
// partials times the gradients), dense as one loop over the gradient index,
// sparse as one call of the sparse runtime per operation.
#pragma once

#include <functional>

#include "codegen/gradient_names.h"
#include "syntax/ast.h"
#include "treetools/statement_maps.h"
#include "util/string_set.h"

namespace korvex {

struct SegmentRequest {
  // The assignment lhs = t (or the unchanged assignment); the gradient
  // code goes just before it.
  AST_INDEX stmt = ast_null_node;
  // The value temporaries and the references they were loaded from (table
  // order), and their bars; null or empty when nothing was loaded.
  const NameToExprMap* loads = nullptr;
  const VarToBarMap* bars = nullptr;
  // Whether an expression contains an active variable (the one predicate of
  // the statement compilation: it looks only into floating subexpressions).
  std::function<bool(AST_INDEX expr)> contains_active;
  // The statement's active temporaries.
  const StringSet* active_temps = nullptr;
  // Also build the AD_DENSE trace call (AD_TRACE_RESULTS).
  bool trace = false;
};

// Inserts the gradient code of the request's statement before it. Returns
// the trace call when asked for one (the caller places it), else null.
AST_INDEX GradientifySegment(ProcGradients& gradients, const SegmentRequest& request);

}  // namespace korvex
