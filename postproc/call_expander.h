// The heart of knapp: finds the runtime calls that the translator left in a
// pre-processed file (intrinsic handlers, sparse gradient operations, the
// procedure set-up and the trace call) and replaces each by its final form
// from the templates, passing every other line through unchanged.
#pragma once

#include <string>
#include <vector>

#include "fixed_form.h"
#include "template_set.h"

namespace korvex {

struct ExpansionOptions {
  std::string exception_flavour;  // verbose, terse, performance, counting, reportonce
  std::string saxpy_flavour;      // verbose, quiet
  std::string output_name;        // last component of the output file, for {file}
};

// The exception flavours and the number each passes to the library's report
// routine ({flavour}); "performance" detects nothing and has no number.
int ExceptionFlavourCode(const std::string& flavour);
bool IsExceptionFlavour(const std::string& flavour);
bool IsSaxpyFlavour(const std::string& flavour);

// Rewrites `source` into `output` lines. Returns 0, or -1 with `error` and the
// 1-based `error_line` of the statement at fault.
int ExpandSource(const FixedFormSource& source, const TemplateSet& templates,
                 const ExpansionOptions& options, std::vector<std::string>& output,
                 std::string& error, int& error_line);

}  // namespace korvex
