// The module preparation step: runs the six preparatory rewrites, in their
// fixed order, on a module whose check found no error, and keeps the
// module's text lines in step with the rewritten tree.
#pragma once

#include "rewrite/rewrite_state.h"
#include "syntax/fort_text_tree.h"

namespace korvex {

// `module` is only handed to the passes as the "FortranModule" annotation
// and may be null. The tree's table must be current.
void patch_up_tree(void* module, RewriteTree& tree, FortTextTree& text);

}  // namespace korvex
