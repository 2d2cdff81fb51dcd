// Gradients known to be zero in straight-line dense code (clean-up on).
//
// A local scalar that holds a passive value at one point (I = 1 then
// T = DBLE(I)) gets a gradient loop that zeroes its gradient, and each later
// combination that reads the variable still multiplies that zero into every
// direction. Walking the procedure's statements in order, a gradient that a
// loop has just zeroed is known zero until something may change it: a
// gradient loop that assigns it something else, a label (a jump may arrive
// with another value), the head or the end of a loop, a call, an invocation
// of a procedure that is not intrinsic, or any statement this walk does not
// know. Known-zero gradients are dropped from later combinations; a
// combination left with no term becomes a zeroing itself, and a zeroing of
// a gradient already known zero goes. Only gradients of local scalars
// (neither formal, nor in COMMON, nor EQUIVALENCEd) are followed, so that
// nothing else can reach them under another name.
#pragma once

#include "codegen/gradient_names.h"
#include "syntax/ast.h"

namespace korvex {

// Rewrites the gradient code of `unit` (a procedure whose assignments are
// differentiated, before its interfaces are rewritten). Does nothing unless
// the gradients are dense with a direction index and the clean-up is on.
void DropKnownZeroGradients(ProcGradients& gradients, AST_INDEX unit);

}  // namespace korvex
