// The module preparation step over the rewrite passes.
#include "rewrite/patch_up_tree.h"

#include "rewrite/ftx_passes.h"

namespace korvex {

// The passes are called directly in a fixed order, not through ftx_transform, so nothing is
// registered in the state's graph. The state holds bare pointers to `module` and `tree` and dies
// with this call.
void patch_up_tree(void* module, RewriteTree& tree, FortTextTree& text) {
  std::unique_ptr<ftx_state_t> state = ftx_create_state();
  ftx_put_annotation(state.get(), kFtxModuleAnnotation, module);
  ftx_put_annotation(state.get(), kFtxTreeAnnotation, &tree);
  ftt_TreeWillChange(text, tree.root);
  ftx_blockIF(state.get());
  ftx_DOtarget(state.get());
  ftx_UnDOWHILE(state.get());
  ftx_noELSEIF(state.get());
  ftx_adRewrite(state.get());
  ftx_admp(state.get());
  ftt_TreeChanged(text, tree.root);
}

void ftx_PrepareCheckedTree(void* module, FortTree& tree, FortTextTree& text,
                            const BindingOpt* options) {
  RewriteTree rewrite;
  rewrite.table = tree.asttab.get();
  rewrite.root = ft_Root(tree);
  rewrite.td = tree.td.get();
  rewrite.options = options;
  // The check can replace the tree's declarations table, so `td` is fetched again for later
  // readers. The lambda refers to `rewrite` itself, which must therefore stay where it is.
  rewrite.recheck = [&tree, &rewrite] {
    ft_ResetStateToInitialized(tree);
    const bool correct = ft_Check(tree) != ft_ERRONEOUS;
    rewrite.td = tree.td.get();
    return correct;
  };
  patch_up_tree(module, rewrite, text);
  if (rewrite.root != ft_Root(tree)) ft_SetRoot(tree, rewrite.root);
}

}  // namespace korvex
