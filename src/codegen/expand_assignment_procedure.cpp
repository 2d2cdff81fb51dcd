// The statement loop of one procedure's differentiation.
#include "codegen/expand_assignment_procedure.h"

#include <memory>
#include <sstream>
#include <vector>

#include "codegen/compile_expr.h"
#include "codegen/expand_assignment.h"
#include "codegen/gradientify_setup.h"
#include "codegen/interface_rewrite.h"
#include "codegen/intrinsic_names.h"
#include "codegen/translation_flags.h"
#include "codegen/zero_gradients.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "rewrite/prepare_module.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_walk.h"
#include "syntax/export.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/text_error_lines.h"
#include "treetools/interface_desc.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "treetools/variable_state.h"

namespace korvex {
namespace {

// Runs one source file through statement differentiation: it parses and checks the file, expands
// the active assignments of each chosen unit, rewrites that unit's interface and writes the
// changed module. Option defaults are bound first, because the translation flags are read from
// them. Within a unit, one set of active names drives both the description of the entry and the
// choice of statements, and one ProcGradients object carries the gradient names from statement
// expansion to the declarations. Nothing is written when the file fails to parse or check.
constexpr std::string_view kActiveIOComment = "*KORVEX* I/O statement contains active variables";

struct Collected {
  const StringSet* actives;
  std::vector<AST_INDEX> assignments;
  std::vector<AST_INDEX> io_statements;
};

// Only records statements and changes nothing, so the walk never meets code that the expansion
// generates. An assignment counts only when it stands in a statement list, as expandAssignment
// requires.
int Collect(AST_INDEX stmt, int, void* data) {
  auto& collected = *static_cast<Collected*>(data);
  if (ast_get_node_type(stmt) == ASSIGNMENT && in_list(stmt)) {
    const AST_INDEX var = TreeTool_GetVar(ast_get_son_n(stmt, 2));
    if (var != ast_null_node && collected.actives->IsMember(IdentifierText(var))) {
      collected.assignments.push_back(stmt);
    }
  } else if (IsActiveIOStatement(stmt, *collected.actives)) {
    collected.io_statements.push_back(stmt);
  }
  return WALK_CONTINUE;
}

// Options the differentiation of one file needs, where the caller left them
// unbound.
void BindDefaults() {
  constexpr std::pair<const char*, const char*> kDefaults[] = {
      {"AD_FLAVOR", "dense"},  {"AD_PMAX", "10"},  {"AD_NUM_RHS_VARS", "5"},
      {"AD_SLICE", "r d c z"}, {"AD_PREFIX", "g"}, {"AD_SEP", "_"},
  };
  // The defaults go into the global options, so they stay bound after this call. A value the
  // caller has already bound is kept.
  if (!GlobalBindingOpt) GlobalBindingOpt = std::make_unique<BindingOpt>();
  for (const auto& [name, value] : kDefaults) {
    if (BindingGetOpt(name) == nullptr) AddBinding(name, value);
  }
}

// Reduces an option to its first character: "grad" gives "g", while an unbound or empty option
// gives an empty string.
std::string FirstChar(const char* name) {
  const char* value = BindingGetOpt(name);
  return value == nullptr || *value == '\0' ? std::string() : std::string(1, *value);
}

StringSet ActiveSet(const DifferentiateRequest& request) {
  StringSet actives;
  for (const std::string& list : request.actives) {
    std::stringstream names(list);
    std::string name;
    // Empty pieces are dropped, so "x,,y" gives x and y. Names are taken exactly as written,
    // blanks included.
    while (std::getline(names, name, ',')) {
      if (!name.empty()) actives.Add(name);
    }
  }
  return actives;
}

// The activity description of the procedure's own entry as the analysis
// would give it: every formal (and the function result) in `actives` active.
std::unique_ptr<InterfaceDescEntry> EntryDescription(AST_INDEX unit, const StringSet& actives) {
  const AST_INDEX formals = get_formals_in_entry(unit);
  const int count = formals == ast_null_node ? 0 : list_length(formals);
  const std::string name = IdentifierText(get_name_in_entry(unit));
  auto desc = std::make_unique<InterfaceDescEntry>(
      static_cast<int>(unit), ast_get_node_type(unit) == FUNCTION, name, IsEntry, count);
  bool any = false;
  if (desc->IsFunction() && actives.IsMember(name)) {
    // Position 0 stands for the function result; the formals are numbered from 1.
    desc->SetArgState(0, VarActive);
    any = true;
  }
  int position = 0;
  for (AST_INDEX f = count == 0 ? ast_null_node : list_first(formals); f != ast_null_node;
       f = list_next(f)) {
    // Counted before the identifier test, so a formal that is no identifier still uses up its
    // position: in (x, *, y) the name y gets 3.
    ++position;
    if (ast_get_node_type(f) != IDENTIFIER) continue;
    desc->SetArgName(position, IdentifierText(f));
    desc->SetArgFormalFlag(position, true);
    // A formal of a type that isn't floating stays inactive even when the caller listed it.
    if (actives.IsMember(IdentifierText(f)) && isFloatingType(ast_get_real_type(f))) {
      desc->SetArgState(position, VarActive);
      any = true;
    }
  }
  desc->SetInterfaceState(any ? VarActive : VarBottom);
  return desc;
}

void RewriteInterfaces(ProcTransInfo& info, ProcGradients& gradients) {
  EliminateFunctionTypes(info);
  EliminateEntryOrCalleeTypes(info);
  EliminateExternals(info);
  RewriteCallsitesAndEntries(info, gradients);
  RewriteEntryRefs(info, gradients);
  // Works from the gradients recorded so far, so it follows the two rewrites, which may ask for
  // further ones.
  DeclareGradients(info, gradients);
  EliminateUnneededVariables(info);
}

void DifferentiateUnit(FortTree& tree, AST_INDEX unit, const StringSet& given,
                       const std::string& path) {
  const std::string name = IdentifierText(get_name_in_entry(unit));
  SymDescriptor* symbols = ft_SymGetTable(tree, name);
  if (symbols == nullptr) return;
  // A copy for each unit: hoisted temporaries are added to it and must not be active in the next
  // unit.
  StringSet actives = given;
  // The description outlives the map that refers to it.
  const std::unique_ptr<InterfaceDescEntry> entry = EntryDescription(unit, actives);
  ProcTransInfo info(name, unit, *symbols, FirstChar("AD_PREFIX"), FirstChar("AD_SEP"));
  // Without an active formal or result the entry isn't registered as active, though its statements
  // are still processed.
  if (entry->GetInterfaceState() != VarBottom) {
    info.a2g().Add(unit, entry.get());
    info.active_or_forced_entries().Add(name);
  }
  const bool differentiate = !OptIsTrue("AD_NO_DIFFERENTIATE");
  std::unique_ptr<ProcGradients> gradients;
  if (differentiate) {
    gradients = GradientifyInit(info.tva());
    // Must precede the statements: a gradient's shape and its SAVE depend on whether it is passed
    // as a formal, and both are settled when its name is first asked for.
    gradients->set_gradient_formals(GradientFormalNames(info));
    gradients->set_source_file(path);
  }
  DifferentiateProcedureStatements(info, gradients.get(), actives);
  // With AD_NO_DIFFERENTIATE there is no gradients object, so everything below has to be skipped.
  if (!differentiate) return;
  DropKnownZeroGradients(*gradients, unit);
  RewriteInterfaces(info, *gradients);
  info.tva().DeclareUndeclared();
  GradientifyFinishProcedure(info, *gradients, unit, name, path);
}

}  // namespace

int DifferentiateFile(const char* program, const char* path, const DifferentiateRequest& request,
                      std::FILE* out) {
  BindDefaults();
  SetTranslationFlagsFromOptions();
  // The table selected on entry is restored at the end, whatever the status.
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  Asttab* table = tree->asttab.get();
  FortranTextComponents components;
  FortTreeErrors errors(*tree);
  auto ftt = ftt_Create(table, components.Hooks(&errors));
  int status = 0;
  if (ftt_ImportFromTextFile(path, *ftt) != 0 || table->root == ast_null_node) {
    std::fprintf(stderr, "%s: %s could not be read or parsed\n", program, path);
    status = 1;
  } else {
    ft_SetRoot(*tree, table->root);
    ft_ResetStateToInitialized(*tree);
    const bool erroneous = ft_Check(*tree) == ft_ERRONEOUS;
    // The listing call stands first in the condition, so short-circuit evaluation can't skip it
    // when the check has already failed.
    if (ftt_WriteErrorListing(*ftt, stderr) > 0 || erroneous) status = 1;
  }
  if (status == 0) {
    const StringSet actives = ActiveSet(request);
    const AST_INDEX root = table->root;
    ftt_TreeWillChange(*ftt, root);
    for (AST_INDEX unit = list_first(ast_get_son_n(root, 1)); unit != ast_null_node;
         unit = list_next(unit)) {
      const int kind = ast_get_node_type(unit);
      // Units of other kinds are written out without differentiation.
      if (kind != FUNCTION && kind != SUBROUTINE) continue;
      if (!request.unit.empty() && IdentifierText(get_name_in_entry(unit)) != request.unit)
        continue;
      DifferentiateUnit(*tree, unit, actives, path);
    }
    ftt_TreeChanged(*ftt, root);
    if (ftx_WriteModuleText(program, *ftt, out) != 0) status = 1;
  }
  // Closed before the tree, whose table it was created on.
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return status;
}

void DifferentiateProcedureStatements(ProcTransInfo& info, ProcGradients* gradients,
                                      StringSet& actives) {
  Collected collected{&actives, {}, {}};
  // The walk ends before the first expansion, so names that DifferentiateAssignment adds to the
  // set don't affect which statements were collected.
  walk_statements_v(info.scope(), 0, Collect, nullptr, &collected);
  for (AST_INDEX stmt : collected.assignments) {
    DifferentiateAssignment(info.tva(), gradients, actives, stmt);
  }
  for (AST_INDEX stmt : collected.io_statements) {
    TreeTool_InsertStmtBefore(TreeTool_BuildComment(kActiveIOComment), stmt, false);
  }
}

}  // namespace korvex
