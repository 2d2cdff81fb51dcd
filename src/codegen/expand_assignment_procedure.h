// The statement loop of one procedure's differentiation with a given set of
// active variables: every assignment to an active variable becomes its
// derivative block, and active I/O statements get their warning comment.
// Used to show and test the statement derivatives of one procedure.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/gradient_names.h"
#include "treetools/trans_info.h"
#include "util/string_set.h"

namespace korvex {

// Differentiates the active assignments of `info`'s procedure (in every
// statement list of it, nested ones included). `gradients` may be null with
// AD_NO_DIFFERENTIATE. Hoisted temporaries are added to `actives`.
void DifferentiateProcedureStatements(ProcTransInfo& info, ProcGradients* gradients,
                                      StringSet& actives);

// One file's procedures through statement differentiation with a given
// active set (the activity analysis left out).
struct DifferentiateRequest {
  std::vector<std::string> actives;  // names, or comma-separated lists of names
  std::string unit;                  // only this procedure when not empty
};

// Imports and checks the file at `path`, differentiates its FUNCTION and
// SUBROUTINE units with the options of GlobalBindingOpt (unbound ones get
// defaults), gives active formals their gradient formals and writes the
// module to `out` as the translation writes it. Problems go to standard
// error prefixed by `program`; returns 0, or 1 on a bad file.
int DifferentiateFile(const char* program, const char* path, const DifferentiateRequest& request,
                      std::FILE* out);

}  // namespace korvex
