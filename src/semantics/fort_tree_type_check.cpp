// Joins the checked tree to the type checker through the checker's hooks.
#include "semantics/fort_tree_type_check.h"

#include "semantics/type_checker.h"

namespace korvex {

FortTreeCheckerFactory ft_TypeCheckerFactory() {
  return [](FortTree& tree) {
    FortTree* owner = &tree;
    TypeCheckHooks hooks;
    hooks.init_need_provs = [owner] { ft_InitNeedProvs(*owner); };
    hooks.build_need_provs = [owner](AST_INDEX unit, SymDescriptor& sd) {
      ft_BuildNeedProvs(*owner, unit, &sd);
    };
    hooks.build_interval_trees = [](SymDescriptor& sd) { ft_BuildIntervalTrees(&sd); };
    return MakeModuleChecker([owner] { return owner->root; }, std::move(hooks));
  };
}

}  // namespace korvex
