// Import, check, rewrite and export of one source file.
#include "rewrite/prepare_module.h"

#include <memory>
#include <string>

#include "rewrite/patch_up_tree.h"
#include "semantics/symbol_table.h"
#include "semantics/type_checker.h"
#include "syntax/ast.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/text_error_lines.h"

namespace korvex {
namespace {

// Lists every erroneous line with its message; returns how many there were.
int ReportErrors(FortTextTree& ftt) {
  int errors = 0;
  ListingHandlers listing;
  listing.erroneous = [&errors](const std::string& line) {
    ++errors;
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  listing.message = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
  };
  ftt_Listing(ftt, listing);
  return errors;
}

// The symbol tables of a module, made afresh by every check.
class ModuleCheck {
 public:
  explicit ModuleCheck(AST_INDEX root) : root_(root) {}
  // True when the module has no error.
  bool Run() {
    td_ = fst_Open(nullptr);
    FortTreeTypeCheck(*td_, root_);
    return !fst_TreeIsErroneous(*td_);
  }
  TableDescriptor* td() const { return td_.get(); }

 private:
  AST_INDEX root_;
  std::unique_ptr<TableDescriptor> td_;
};

// Checks the imported module and prepares it; false when it has errors.
bool CheckAndPrepare(const char* program, const char* path, Asttab* table, FortTextTree& ftt,
                     const BindingOpt* options) {
  if (table->root == ast_null_node) {
    if (ftt_NumLines(ftt) == 0) return true;
    std::fprintf(stderr, "%s: the program units of %s could not be parsed\n", program, path);
    return false;
  }
  ModuleCheck check(table->root);
  const bool correct = check.Run();
  // Lines are redone from the tree, so what is listed is what was checked.
  ftt_TreeWillChange(ftt, table->root);
  ftt_TreeChanged(ftt, table->root);
  if (ReportErrors(ftt) > 0 || !correct) return false;
  RewriteTree tree;
  tree.table = table;
  tree.root = table->root;
  tree.td = check.td();
  tree.options = options;
  tree.recheck = [&check, &tree] {
    const bool ok = check.Run();
    tree.td = check.td();
    return ok;
  };
  patch_up_tree(nullptr, tree, ftt);
  return true;
}

}  // namespace

int ftx_PrepareFile(const char* program, const char* path, const BindingOpt* options,
                    std::FILE* out) {
  auto table = ast_create(&fortran_nodeinfo, 100, 100);
  Asttab* previous = ast_select(table.get());
  FortranTextComponents components;
  ParseErrorLines errors;
  auto ftt = ftt_Create(table.get(), components.Hooks(&errors));
  int status = 0;
  if (ftt_ImportFromTextFile(path, *ftt) != 0) {
    status = 1;  // the import has said why
  } else if (!CheckAndPrepare(program, path, table.get(), *ftt, options)) {
    status = 1;
  }
  if (status == 0) {
    const CommentHandlers handlers = TranslationCommentHandlers();
    if (ftt_ExportToFile(*ftt, out, kTranslationContinuation, &handlers) != 0 ||
        std::fflush(out) != 0) {
      std::fprintf(stderr, "%s: cannot write the output\n", program);
      status = 1;
    }
  }
  ftt_Close(std::move(ftt));
  ast_restore_selection(previous);
  ast_destroy(std::move(table));
  return status;
}

}  // namespace korvex
