// One source file through import, check and the preparatory rewrites, as a
// module is prepared before analysis; writes the prepared module as Fortran.
#pragma once

#include <cstdio>

namespace korvex {

class BindingOpt;
class FortTextTree;

// Imports the file at `path`, type-checks it and, when the check finds no
// error, runs the rewrites and writes the prepared module to `out` (the
// translation's continuation mark and comment handling). `options` (may be
// null) supplies AD_SLICE, AD_SEP and the name-shift sets. Problems go to
// standard error prefixed by `program`. Returns 0, or 1 when the file could
// not be read or had errors, or the output could not be written.
int ftx_PrepareFile(const char* program, const char* path, const BindingOpt* options,
                    std::FILE* out);

// Writes the module text `ftt` to `out` as the translation writes it (its
// continuation mark and comment handling); a failed write is reported on
// standard error prefixed by `program`. Returns 0, or 1 on a failed write.
int ftx_WriteModuleText(const char* program, FortTextTree& ftt, std::FILE* out);

}  // namespace korvex
