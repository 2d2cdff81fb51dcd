// The module preparation step: runs the six preparatory rewrites, in their
// fixed order, on a module whose check found no error, and keeps the
// module's text lines in step with the rewritten tree.
#pragma once

#include "rewrite/rewrite_state.h"
#include "semantics/fort_tree.h"
#include "syntax/fort_text_tree.h"

namespace korvex {

// `module` is only handed to the passes as the "FortranModule" annotation
// and may be null. The tree's table must be current.
void patch_up_tree(void* module, RewriteTree& tree, FortTextTree& text);

// patch_up_tree over a checked tree whose check found no error: the passes
// that need it check the tree again. `options` null means the run's table.
void ftx_PrepareCheckedTree(void* module, FortTree& tree, FortTextTree& text,
                            const BindingOpt* options);

}  // namespace korvex
