// The type checker as the checker of a checked tree: it fills the tree's
// symbol tables and, for every error-free unit, its interface sets and
// storage interval trees.
#pragma once

#include "semantics/fort_tree.h"

namespace korvex {

// For ft_Create: checks the tree's module with the type checker.
FortTreeCheckerFactory ft_TypeCheckerFactory();

}  // namespace korvex
