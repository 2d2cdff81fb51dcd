// Binary export and import of a tree table: the nodes under a root and the
// string table, written as raw little-endian blocks into a FormattedFile.
// Cached trees are stored in this form, so it must stay byte for byte.
#pragma once

#include <memory>

#include "syntax/ast.h"
#include "util/formatted_file.h"

namespace korvex {

// Writes the current tree table, its tree under `root` and its string table.
// Returns 0, or -1 when writing failed.
int ast_export2(FormattedFile& file, AST_INDEX root);

// Reads a tree written by ast_export2 into a new table stored in `table` and
// returns its root; null (and no table) when the file ends at once or holds
// no complete tree. The current selection is left as it was.
AST_INDEX ast_import2(const AstNodeInfo* nodeinfo, FormattedFile& file,
                      std::unique_ptr<Asttab>& table);

}  // namespace korvex
