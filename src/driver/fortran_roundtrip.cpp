// fortran-roundtrip FILE: imports a fixed-form Fortran file (include files
// expanded between marker comments), parses it, and writes the module back
// through the unparser exactly as the translation writes its output files:
// continuation lines marked "*", every comment kept behind "C".
//
// Exit status 0 after writing the module to standard output; 1, with each
// erroneous line and its message on standard error, when a statement did not
// parse, a construct is not closed, or the file cannot be read or written.
//
// fortran-roundtrip --check FILE also type-checks the module first; when the
// check finds an error, each erroneous line and its message go to standard
// error and the exit status is 1.
//
// fortran-roundtrip --prepare FILE [NAME=VALUE ...] checks the module and
// writes it after the preparatory rewrites; the bindings after the file are
// read as korvex reads its command line (AD_SLICE, AD_SEP, name-shift sets).
//
// fortran-roundtrip --differentiate FILE active=X,Y,... [unit=NAME]
// [NAME=VALUE ...] checks the module and differentiates the assignments of
// its procedures (of NAME only, with unit=) whose left-hand side is one of
// the given active variables, with the given options (defaults: AD_FLAVOR
// dense, AD_PMAX 10, AD_NUM_RHS_VARS 5, AD_SLICE "r d c z", AD_PREFIX g,
// AD_SEP _); active formals get their gradient formals, so the procedure
// can be called with seeded gradients; writes the differentiated module.
#include <cstdio>
#include <memory>
#include <string>

#include "codegen/expand_assignment_procedure.h"
#include "options/binding_opt.h"
#include "options/binding_script.h"
#include "rewrite/prepare_module.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/text_error_lines.h"
#include "util/paths.h"

namespace korvex {
namespace {

constexpr const char* kProgramName = "fortran-roundtrip";

int RoundTrip(const char* path, bool check) {
  Asttab* previous = ast_current();
  // The checked tree owns the tree table; it is checked only for --check.
  auto tree = ft_Create(ft_TypeCheckerFactory());
  Asttab* table = tree->asttab.get();
  FortranTextComponents components;
  ParseErrorLines parse_errors;
  FortTreeErrors check_errors(*tree);
  FortTextErrors* errors = check ? static_cast<FortTextErrors*>(&check_errors) : &parse_errors;
  auto ftt = ftt_Create(table, components.Hooks(errors));
  int status = 0;
  if (ftt_ImportFromTextFile(path, *ftt) != 0) {
    status = 1;  // the import has said why
  } else if (table->root == ast_null_node && ftt_NumLines(*ftt) > 0) {
    std::fprintf(stderr, "%s: the program units of %s could not be parsed\n", kProgramName, path);
    status = 1;
  } else {
    bool erroneous = false;
    if (check && table->root != ast_null_node) {
      ft_SetRoot(*tree, table->root);
      ft_ResetStateToInitialized(*tree);
      erroneous = ft_Check(*tree) == ft_ERRONEOUS;
    }
    // Every line as the unparser writes it from the tree.
    ftt_TreeWillChange(*ftt, table->root);
    ftt_TreeChanged(*ftt, table->root);
    if (ftt_WriteErrorListing(*ftt, stderr) > 0 || erroneous) status = 1;
  }
  if (status == 0) {
    const CommentHandlers handlers = TranslationCommentHandlers();
    if (ftt_ExportToFile(*ftt, stdout, kTranslationContinuation, &handlers) != 0 ||
        std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s: cannot write the output\n", kProgramName);
      status = 1;
    }
  }
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return status;
}

int Prepare(int argc, char** argv) {
  BindingOpt options;
  BindingScriptReader reader(options, "", "AD_SCRIPT");
  const std::string cwd = WorkingDirectory();
  for (int i = 3; i < argc; ++i) reader.AddBindingText(argv[i], cwd, BindingType::User);
  return ftx_PrepareFile(kProgramName, argv[2], &options, stdout);
}

int Differentiate(int argc, char** argv) {
  DifferentiateRequest request;
  auto options = std::make_unique<BindingOpt>();
  BindingScriptReader reader(*options, "", "AD_SCRIPT");
  const std::string cwd = WorkingDirectory();
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("active=", 0) == 0) {
      request.actives.push_back(arg.substr(7));
    } else if (arg.rfind("unit=", 0) == 0) {
      request.unit = arg.substr(5);
    } else {
      reader.AddBindingText(arg, cwd, BindingType::User);
    }
  }
  GlobalBindingOpt = std::move(options);
  return DifferentiateFile(kProgramName, argv[2], request, stdout);
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--prepare") {
    if (argc < 3) {
      std::fprintf(stderr, "usage: %s --prepare FILE [OPTION=VALUE ...]\n", korvex::kProgramName);
      return 2;
    }
    return korvex::Prepare(argc, argv);
  }
  if (argc >= 2 && std::string(argv[1]) == "--differentiate") {
    if (argc < 3) {
      std::fprintf(stderr,
                   "usage: %s --differentiate FILE active=X,Y [unit=NAME] [OPTION=VALUE ...]\n",
                   korvex::kProgramName);
      return 2;
    }
    return korvex::Differentiate(argc, argv);
  }
  if (argc == 3 && std::string(argv[1]) == "--check") return korvex::RoundTrip(argv[2], true);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", korvex::kProgramName);
    return 2;
  }
  return korvex::RoundTrip(argv[1], false);
}
