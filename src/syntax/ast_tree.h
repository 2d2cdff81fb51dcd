// Whole-subtree operations: deep copies, freeing, replacing, the logical
// father, and structural equivalence. None of them recurses on the input's
// depth, so deep expressions and long lists are safe.
#pragma once

#include "syntax/ast.h"

namespace korvex {

AST_INDEX tree_copy(AST_INDEX tree);
AST_INDEX tree_copy_with_type(AST_INDEX tree);
// Frees every node of the subtree (list cells included). A node that is still
// in a list is refused: the subtree is printed and the program aborts.
void tree_free(AST_INDEX tree);
// Puts `replacement` where `old` is (old is detached, not freed); returns replacement.
AST_INDEX tree_replace(AST_INDEX old, AST_INDEX replacement);
// The logical father: the owner of the list for an element, else the father.
AST_INDEX tree_out(AST_INDEX node);
bool ast_equiv(AST_INDEX a, AST_INDEX b);

}  // namespace korvex
