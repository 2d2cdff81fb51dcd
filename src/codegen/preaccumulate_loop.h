// Preaccumulation over a merged gradient loop: the gradients of a split
// assignment's hoisted pieces are substituted into the gradient of its
// left-hand side, which becomes one sum with one coefficient per gradient
// that the assignment reads, each coefficient computed once before the loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "syntax/ast.h"

namespace korvex {

// array(index, ...): a gradient indexed by the direction `index` (g_i_).
bool IsDirectionRef(AST_INDEX node, std::string_view index);
// Whether an identifier named `name` occurs in `node`.
bool MentionsName(AST_INDEX node, std::string_view name);

// The name of a new temporary of `type` that holds one coefficient.
using NewCoefficient = std::function<std::string(int type)>;

// `loop` runs over the direction `index`; every statement of its body
// assigns a direction-indexed gradient, and the gradients that the
// statements before the last one assign are used nowhere but in the later
// statements of the loop. Leaves the last statement alone in the loop, its
// right-hand side the sum of coefficient times gradient with those
// gradients substituted, the gradients read in the order of their first
// use; the coefficients that are not trivial are assigned before the loop
// to temporaries named by `new_coefficient`. Returns false, having changed
// nothing, when a statement is not a linear combination of
// direction-indexed gradients with coefficients that do not depend on the
// direction (a conversion, the part of a complex number), or when a piece
// would drop the imaginary part of a complex value.
bool PreaccumulateLoop(AST_INDEX loop, std::string_view index,
                       const NewCoefficient& new_coefficient);

}  // namespace korvex
