// The unit walk of a module's translation.
#include "codegen/kvt_compile.h"

#include <cstdio>
#include <vector>

#include "codegen/expand_assignment.h"
#include "codegen/gradient_decls.h"
#include "codegen/gradientify_setup.h"
#include "codegen/interface_rewrite.h"
#include "codegen/intrinsic_names.h"
#include "codegen/module_header.h"
#include "codegen/program_derivative_names.h"
#include "codegen/zero_gradients.h"
#include "options/binding_opt.h"
#include "program/summary_entries.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "treetools/tree_builders.h"
#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Differentiates a module's syntax tree in place, one program unit at a time.
// CollectModuleTransInfo has to run first: it builds the contexts that KvtCompile then looks up,
// together with the scripts, by unit name, and a unit lacking either is replaced by a comment. For
// the others the gradient state is set up, the statements are walked, and only then are interfaces
// and declarations rewritten, because the walk leaves calls of active functions to that later
// step. The auxiliary file receives a log of each procedure along the way.
constexpr const char* kRule = "===============================\n\n";
constexpr const char* kActiveIoComment = "*KORVEX* I/O statement contains active variables";

bool IsProcedureUnit(AST_INDEX unit) {
  const int type = ast_get_node_type(unit);
  return type == FUNCTION || type == SUBROUTINE;
}

// Only one character of the option counts: "g_" gives "g". An unset option and an empty one both
// give the empty string, so callers need not tell them apart.
std::string FirstCharacter(const char* option) {
  const char* value = BindingGetOpt(option);
  return value != nullptr && *value != '\0' ? std::string(1, *value) : std::string();
}

// Maps the active or forced descriptions of `desc` to their tree nodes.
void MapDescriptions(InterfaceDesc& desc, FortTree& tree, AstToGenericMap& map, StringSet& names) {
  for (int i = 0; i < desc.NumberOfEntries(); ++i) {
    InterfaceDescEntry* entry = desc.GetEntryByIndex(i);
    // VarBottom means neither active nor forced. A call left out here is not found in the map
    // later, so an assignment from it is treated like any other assignment.
    if (entry->GetInterfaceState() == VarBottom) continue;
    // A description holds a node number, which has a meaning only within the tree it was made for.
    // It is resolved to the node here so that the walk can look a call up by its node. The map
    // keeps a pointer to the entry, not a copy.
    map.Add(ft_NumberToNode(tree, entry->Id()), entry);
    names.Add(entry->Name());
  }
}

// Every unit of the module, before any is replaced.
std::vector<AST_INDEX> Units(AST_INDEX root) {
  std::vector<AST_INDEX> units;
  const AST_INDEX list = ast_get_son_n(root, 1);
  // The list is copied out first because DeleteInactiveUnit removes units from it and inserts
  // comments into it, and list_next on a removed unit could not be relied on to continue the walk.
  for (AST_INDEX unit = list_first(list); unit != ast_null_node; unit = list_next(unit)) {
    units.push_back(unit);
  }
  return units;
}

// Every statement of the unit in order, before any is differentiated, so
// that the statements the translation adds are not walked again.
std::vector<AST_INDEX> Statements(AST_INDEX unit) {
  std::vector<AST_INDEX> statements;
  for (AstIterator it(gen_get_stmt_list(unit), PreOrder, AST_ITER_STMTS_ONLY);
       it.Current() != ast_null_node; ++it) {
    if (is_statement(it.Current())) statements.push_back(it.Current());
  }
  return statements;
}

void DeleteInactiveUnit(AST_INDEX unit, const std::string& name, FormattedFile& auxiliary) {
  const char* format = "\nDeleting inactive procedure or block data '%s'\n";
  const char* tail = "from KORVEX-generated source code.\n";
  auxiliary.Printf(format, name.c_str());
  auxiliary.Printf("%s", tail);
  std::fprintf(stderr, format, name.c_str());
  std::fprintf(stderr, "%s", tail);
  const std::string text = "Inactive procedure or block data '" + name + "' excluded from output";
  // The comment goes in while the unit is still in the list, since the unit is the anchor for the
  // insertion. Swapping this with the removal would leave nothing to insert before.
  list_insert_before(unit, TreeTool_BuildComment(text));
  list_remove_node(unit);
}

// The index map is logged ahead of the dependences because it gives the numbers of the local
// names, and the matrix is sized by the largest of them. This runs before the translation, so it
// shows the script as the analysis delivered it.
void LogScript(const std::string& name, const ProcScript& script, FormattedFile& auxiliary) {
  auxiliary.Printf("Translating procedure %s\n%s", name.c_str(), kRule);
  auxiliary.Printf("IndexMap =\n{\n");
  for (int i = 0; i < script.localNames.NumberOfEntries(); ++i) {
    const auto* ref = static_cast<const NameRef*>(script.localNames.GetEntryByIndex(i));
    auxiliary.Printf("  %d:%s\n", ref->index(), ref->name().c_str());
  }
  auxiliary.Printf("}\nDependences =\n{\n%s}\n", script.localDepMatrix.LogText().c_str());
}

// Called at the end of a procedure's translation, so the set includes names that the translation
// added to the script's active locals.
void LogActives(const StringSet& actives, FormattedFile& auxiliary) {
  auxiliary.Printf("Active variables =\n{\n");
  for (StringSetIterator it(actives); it.Current() != nullptr; ++it) {
    auxiliary.Printf("  %s\n", it.Current());
  }
  auxiliary.Printf("}\n%s", kRule);
}

// The statements of one procedure under translation.
class ProcedureCompiler {
 public:
  // A null `gradients` means that no derivative code is wanted. The other arguments are held by
  // reference and must outlive this object.
  ProcedureCompiler(ProcTransInfo& info, ProcScript& script, ProcGradients* gradients,
                    FormattedFile& auxiliary)
      : info_(info), script_(script), gradients_(gradients), auxiliary_(auxiliary) {}

  // Assignments are settled in the first branch and return from it. The I/O and DO checks are
  // therefore reached by the other statement kinds alone; the first may insert a comment and
  // zeroing code, the second may end the run.
  void Statement(AST_INDEX stmt) {
    if (ast_get_node_type(stmt) == ASSIGNMENT) {
      const AST_INDEX rhs = ast_get_son_n(stmt, 3);
      // A call of an active function is rewritten with the interfaces.
      if (ast_get_node_type(rhs) == INVOCATION && info_.a2g().Contains(rhs)) return;
      if (script_.local_actives.IsMember(LeftSideName(stmt))) Differentiate(stmt);
      return;
    }
    if (IsActiveIOStatement(stmt, script_.local_actives)) MarkActiveIo(stmt);
    RefuseActiveDoVariable(stmt);
  }

 private:
  // Son 2 of an assignment is its left side. It is reduced to the variable before the lookup, so
  // for A(I) = X the name tested is that of A: activity is decided for a whole array, not for
  // single elements.
  static std::string LeftSideName(AST_INDEX stmt) {
    return SummaryLeafText(TreeTool_GetVar(ast_get_son_n(stmt, 2)));
  }

  // Split, expanded piece by piece, label kept, separator after the block.
  void Differentiate(AST_INDEX stmt) {
    DifferentiateAssignment(info_.tva(), gradients_, script_.local_actives, stmt);
  }

  // The DO variable of a loop with active bounds carries a derivative that the
  // loop's own increments would have to update; no code is generated for that,
  // so the run stops rather than leave a derivative that is silently zero.
  void RefuseActiveDoVariable(AST_INDEX stmt) const {
    const int type = ast_get_node_type(stmt);
    if (type != DO && type != DO_ALL && type != PARALLELLOOP) return;
    const AST_INDEX control = ast_get_son_n(stmt, 4);
    // A loop whose control is not inductive, such as a DO WHILE, has no DO variable that could
    // carry a derivative.
    if (ast_get_node_type(control) != INDUCTIVE) return;
    const std::string variable = SummaryLeafText(ast_get_son_n(control, 1));
    if (!script_.local_actives.IsMember(variable)) return;
    StringBuffer message;
    message.Append("The DO variable %s of a loop in procedure %s carries derivatives.\n",
                   variable.c_str(), info_.name().c_str());
    message.Append("Derivatives of a floating-point DO variable are not computed;\n");
    message.Append("use an INTEGER DO variable and compute %s from it.\n", variable.c_str());
    KORVEX_FATAL(message.str());
  }

  void MarkActiveIo(AST_INDEX stmt) {
    list_insert_before(stmt, TreeTool_BuildComment(kActiveIoComment));
    // What a READ stores does not depend on the independents.
    const int type = ast_get_node_type(stmt);
    if (gradients_ != nullptr && (type == READ_SHORT || type == READ_LONG)) {
      // Without the zeroing an active item would keep the derivative of the value it held before
      // the READ.
      ZeroGradientsOfInputItems(*gradients_, stmt, script_.local_actives);
    }
    // The comment in the tree marks each such statement, but the message is printed once per
    // procedure, as TranslateProcedure makes a new compiler object for each one.
    if (warned_) return;
    warned_ = true;
    const char* text =
        "I/O statement with active variables in\n"
        "procedure. See warnings (with tag '*KORVEX*')\n"
        "in generated FORTRAN code.\n\n";
    auxiliary_.Printf("%s", text);
    std::fprintf(stderr, "%s", text);
  }

  ProcTransInfo& info_;
  ProcScript& script_;
  ProcGradients* gradients_;
  FormattedFile& auxiliary_;
  bool warned_ = false;
};

// The old type and EXTERNAL declarations are taken out before the call sites, entries and
// references are rewritten, and the gradients are declared after that. Unneeded variables go last,
// when the rewriting has settled which names are still used.
void RewriteInterfaces(ProcTransInfo& info, ProcGradients& gradients) {
  EliminateFunctionTypes(info);
  EliminateEntryOrCalleeTypes(info);
  EliminateExternals(info);
  RewriteCallsitesAndEntries(info, gradients);
  RewriteEntryRefs(info, gradients);
  DeclareGradients(info, gradients);
  EliminateUnneededVariables(info);
}

// The sparse COMMON layouts of every procedure translated in this run:
// a derivative block must have one element layout in all of them.
SparseCommonLayouts& RunCommonLayouts() {
  // Being static, the layouts last for the whole run and are shared by all modules translated in
  // it. A layout recorded for one procedure is thus still known when a later module uses the same
  // COMMON block. Nothing here clears them.
  static SparseCommonLayouts layouts;
  return layouts;
}

// With AD_NO_DIFFERENTIATE set, `gradients` stays null. The statements are still walked, so active
// I/O is marked and an active DO variable still stops the run, undeclared names are declared and
// both logs are written, but interfaces and gradient declarations are left alone.
void TranslateProcedure(AST_INDEX unit, const std::string& name, ProcTransInfo& info,
                        ProcScript& script, FormattedFile& auxiliary,
                        const std::string& modulePath) {
  LogScript(name, script, auxiliary);
  const bool differentiate = !OptIsTrue("AD_NO_DIFFERENTIATE");
  std::unique_ptr<ProcGradients> gradients;
  if (differentiate) {
    // Everything set on the gradients below has to be in place before the statement walk, which
    // already generates derivative code through this object.
    gradients = GradientifyInit(info.tva());
    gradients->set_common_layouts(&RunCommonLayouts());
    gradients->set_gradient_formals(GradientFormalNames(info));
    gradients->set_source_file(modulePath);
    if (const ProgramDerivativeNames* names = RunDerivativeNames()) {
      gradients->set_derivative_names(&names->names());
    }
  }
  ProcedureCompiler compiler(info, script, gradients.get(), auxiliary);
  for (AST_INDEX stmt : Statements(unit)) compiler.Statement(stmt);
  // Works on the derivative code of the whole unit, so it has to wait until the last statement has
  // been walked.
  if (differentiate) DropKnownZeroGradients(*gradients, unit);
  if (differentiate) RewriteInterfaces(info, *gradients);
  // Follows the walk and the interface rewriting because both can bring in names that have no
  // declaration yet.
  info.tva().DeclareUndeclared();
  if (differentiate) GradientifyFinishProcedure(info, *gradients, unit, name, modulePath);
  LogActives(script.local_actives, auxiliary);
}

}  // namespace

// The result is more than a label: it is the key under which the unit's script, context and symbol
// table are looked up, so a change here must be matched wherever those are stored.
std::string UnitName(AST_INDEX unit) {
  const AST_INDEX name = get_name_in_entry(unit);
  if (ast_get_node_type(name) == IDENTIFIER) return SummaryLeafText(name);
  return ast_get_node_type(unit) == PROGRAM ? "main" : "";
}

std::unique_ptr<ProcTransInfo> CreateProcTransInfo(ProcScript& script, FortTree& tree,
                                                   AST_INDEX unit) {
  const std::string name = UnitName(unit);
  SymDescriptor* symbols = ft_SymGetTable(tree, name);
  KORVEX_ASSERT(symbols != nullptr);
  auto info = std::make_unique<ProcTransInfo>(name, unit, *symbols, FirstCharacter("AD_PREFIX"),
                                              FirstCharacter("AD_SEP"));
  // Entries and call sites share one node map, while their names go into two separate sets. The
  // walk can therefore ask about a node without knowing which kind it is.
  MapDescriptions(script.entries, tree, info->a2g(), info->active_or_forced_entries());
  MapDescriptions(script.callsites, tree, info->a2g(), info->active_or_forced_callees());
  return info;
}

std::unique_ptr<ModuleTransInfo> CollectModuleTransInfo(ModuleScripts& scripts, FortTree& tree) {
  auto info = std::make_unique<ModuleTransInfo>();
  for (AST_INDEX unit : Units(ft_Root(tree))) {
    // A main program or block data unit gets no context. KvtCompile consequently finds none for it
    // and takes it out of the output, whatever its script says.
    if (!IsProcedureUnit(unit)) continue;
    ProcScript* script = scripts.Query(UnitName(unit));
    if (script != nullptr && !script->IsVacuous()) {
      info->Add(CreateProcTransInfo(*script, tree, unit));
    }
  }
  return info;
}

void KvtCompile(ModuleTransInfo& info, ModuleScripts& scripts, FortTree& tree,
                FormattedFile& auxiliary, const std::string& modulePath) {
  const AST_INDEX root = ft_Root(tree);
  for (AST_INDEX unit : Units(root)) {
    // Comments stand in the unit list beside the units. Without this test one would be looked up
    // as a unit, found to have no script, and deleted.
    if (ast_get_node_type(unit) == COMMENT) continue;
    const std::string name = UnitName(unit);
    ProcScript* script = scripts.Query(name);
    ProcTransInfo* procInfo = info.Query(name);
    if (script == nullptr || script->IsVacuous() || procInfo == nullptr) {
      DeleteInactiveUnit(unit, name, auxiliary);
      continue;
    }
    TranslateProcedure(unit, name, *procInfo, *script, auxiliary, modulePath);
  }
  AddDisclaimer(root);
}

}  // namespace korvex
