// Debug print of a subtree: one line per node, indented by depth.
#pragma once

#include <cstdio>

#include "syntax/ast.h"

namespace korvex {

void tree_print(AST_INDEX tree);  // to standard error
void tree_print_to_file(AST_INDEX tree, std::FILE* file);
// As tree_print_to_file, also listing each node's side-array slots in use.
void tree_print_with_side_arrays(AST_INDEX tree, std::FILE* file);

}  // namespace korvex
