// Import, check, rewrite and export of one source file.
#include "rewrite/prepare_module.h"

#include <memory>
#include <string>

#include "rewrite/patch_up_tree.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"

namespace korvex {
namespace {

// Checks the imported module and prepares it; false when it has errors.
bool CheckAndPrepare(const char* program, const char* path, FortTree& tree, FortTextTree& ftt,
                     const BindingOpt* options) {
  const AST_INDEX root = tree.asttab->root;
  if (root == ast_null_node) {
    if (ftt_NumLines(ftt) == 0) return true;
    std::fprintf(stderr, "%s: the program units of %s could not be parsed\n", program, path);
    return false;
  }
  ft_SetRoot(tree, root);
  ft_ResetStateToInitialized(tree);
  const bool correct = ft_Check(tree) != ft_ERRONEOUS;
  // Lines are redone from the tree, so what is listed is what was checked.
  ftt_TreeWillChange(ftt, root);
  ftt_TreeChanged(ftt, root);
  if (ftt_WriteErrorListing(ftt, stderr) > 0 || !correct) return false;
  ftx_PrepareCheckedTree(nullptr, tree, ftt, options);
  return true;
}

}  // namespace

int ftx_WriteModuleText(const char* program, FortTextTree& ftt, std::FILE* out) {
  const CommentHandlers handlers = TranslationCommentHandlers();
  if (ftt_ExportToFile(ftt, out, kTranslationContinuation, &handlers) != 0 ||
      std::fflush(out) != 0) {
    std::fprintf(stderr, "%s: cannot write the output\n", program);
    return 1;
  }
  return 0;
}

int ftx_PrepareFile(const char* program, const char* path, const BindingOpt* options,
                    std::FILE* out) {
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  FortranTextComponents components;
  FortTreeErrors errors(*tree);
  auto ftt = ftt_Create(tree->asttab.get(), components.Hooks(&errors));
  int status = 0;
  if (ftt_ImportFromTextFile(path, *ftt) != 0) {
    status = 1;  // the import has said why
  } else if (!CheckAndPrepare(program, path, *tree, *ftt, options)) {
    status = 1;
  }
  if (status == 0) status = ftx_WriteModuleText(program, *ftt, out);
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return status;
}

}  // namespace korvex
