// Writing the Jacobian routine for MINPACK's solvers after the translation.
#include "driver/jacobian_routine_step.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "activity/activity_queries.h"
#include "codegen/jacobian_routine.h"
#include "codegen/jacobian_top.h"
#include "codegen/kvt_compile.h"
#include "codegen/program_derivative_names.h"
#include "codegen/translation_files.h"
#include "codegen/translation_flags.h"
#include "interproc/call_graph.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "program/composition.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "program/need_prov_comp_attr.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "util/paths.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// AD_TOP, AD_IVARS, AD_OVARS, AD_PREFIX, AD_SEP and AD_OUTPUT_DIR are read in this step too, but
// their registration is with the option checks.
const RegisterOption kReadOptions[] = {
    RegisterOption("AD_JACOBIAN_ROUTINE"),
};

// An unbound option and one bound to nothing both come back as an empty string, so callers cannot
// tell them apart.
std::string Option(const char* name) {
  const char* value = BindingGetOpt(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string Lower(std::string text) {
  // The characters go through unsigned char because std::tolower is undefined for negative values,
  // which a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An empty option gives an empty string, since substr at position 0 is valid even there. A longer
// value is cut, not refused: "g_" gives "g".
std::string FirstCharacter(const char* option) { return Option(option).substr(0, 1); }

// A name of a procedure of the program, or of the derivative routine of one.
bool IsProcedureName(const CallGraph& graph, std::string_view name) {
  if (graph.LookupNode(name) != nullptr) return true;
  const ProgramDerivativeNames* derivatives = RunDerivativeNames();
  if (derivatives == nullptr) return false;
  // The table is keyed by the original procedure name, so a derivative name can be found only by
  // going through the nodes and comparing the name chosen for each. The order of the nodes does
  // not matter for a yes or no answer.
  for (CallGraphNodeIterator it(graph, Unordered); it.Current() != nullptr; ++it) {
    const std::string* chosen = derivatives->names().Find(it.Current()->procName);
    if (chosen != nullptr && *chosen == name) return true;
  }
  return false;
}

// Collects what the options and the run's derivative names can tell. The two file names of the
// request stay unset here, because they depend on the module of the top, which Describe finds
// later.
JacobianRequest RequestFromOptions(const CallGraph& graph) {
  JacobianRequest request;
  request.name = Lower(Option("AD_JACOBIAN_ROUTINE"));
  request.top = Option("AD_TOP");
  request.ivars = Option("AD_IVARS");
  request.ovars = Option("AD_OVARS");
  request.flags = ComputeTranslationFlags(CurrentTranslationFlags());
  request.noDifferentiate = OptIsTrue("AD_NO_DIFFERENTIATE");
  request.prefix = FirstCharacter("AD_PREFIX");
  request.separator = FirstCharacter("AD_SEP");
  // The graph is captured by reference, so the request must not be used after the graph is gone.
  request.isProcedure = [&graph](std::string_view name) { return IsProcedureName(graph, name); };
  if (const ProgramDerivativeNames* derivatives = RunDerivativeNames()) {
    // When no derivative name was chosen for the top, the field keeps its initial value.
    if (const std::string* chosen = derivatives->names().Find(request.top)) {
      request.derivative = *chosen;
    }
  }
  return request;
}

// The path of the module that defines the top.
std::optional<std::string> TopModule(Composition& composition, const std::string& top) {
  auto* needProv = composition.AttachAttributeAs<NeedProvCompAttr>(kNeedProvCompAttr);
  if (needProv == nullptr) return std::nullopt;
  std::optional<std::string> path;
  if (const ProcModuleMapEntry* definition = needProv->provides.GetEntry(top)) {
    // The path is copied out while the attribute is still attached, because the entry belongs to
    // the attribute's table. Each path after a successful attach reaches the detach below.
    path = definition->moduleName;
  }
  composition.DetachAttribute(needProv, CACHE_FLUSH_LRU);
  return path;
}

// Looks through the top-level units for an exact, case-sensitive match. The node functions take
// bare indices, so the tree's own node table must be the selected one when this is called.
AST_INDEX FindUnit(FortTree& tree, const std::string& name) {
  const AST_INDEX list = ast_get_son_n(ft_Root(tree), 1);
  for (AST_INDEX unit = list_first(list); unit != ast_null_node; unit = list_next(unit)) {
    if (ast_get_node_type(unit) != COMMENT && UnitName(unit) == name) return unit;
  }
  return ast_null_node;
}

// Opens the module on its own, with no parent, and builds the description from its syntax tree.
// Attribute, node table selection and module are released in the reverse order of their
// acquisition.
JacobianOutcome DescribeFromModule(const std::string& modulePath, const JacobianRequest& request,
                                   const InterfaceDescEntry* entry) {
  FortranModule module;
  if (module.Open(modulePath, nullptr) != 0) {
    return {std::nullopt, Format("the module %s of %s cannot be opened.\n", modulePath.c_str(),
                                 request.top.c_str())};
  }
  auto* treeAttr = module.AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  // The refusal is the starting value, so it stands when the tree, the unit or the symbol table is
  // missing. Only a complete find replaces it.
  JacobianOutcome outcome{
      std::nullopt, Format("%s is not in module %s.\n", request.top.c_str(), modulePath.c_str())};
  if (treeAttr != nullptr) {
    if (treeAttr->NeedsSaving()) module.SaveAttribute(treeAttr);
    // The selected node table is global state. The one in use before is kept and put back below,
    // so the caller's indices still mean the same nodes afterwards.
    Asttab* previous = ast_current();
    treeAttr->AstSelect();
    const AST_INDEX unit = FindUnit(treeAttr->Tree(), request.top);
    SymDescriptor* symbols = ft_SymGetTable(treeAttr->Tree(), request.top);
    if (unit != ast_null_node && symbols != nullptr) {
      outcome = DescribeJacobianRoutine(request, *symbols, unit, entry);
    }
    // The selection goes back before the detach, so that the current table is not one belonging to
    // a released attribute.
    ast_restore_selection(previous);
    module.DetachAttribute(treeAttr, CACHE_FLUSH_LRU);
  }
  module.Close();
  return outcome;
}

// The routine, or why there is none.
JacobianOutcome Describe(Composition& composition, const CallGraph& graph,
                         const std::vector<std::string>& failedModules, JacobianRequest& request) {
  // The options are judged first, since that needs neither the call graph nor an open module.
  if (std::string refusal = JacobianOptionRefusal(request); !refusal.empty()) {
    return {std::nullopt, refusal};
  }
  CallGraphNode* node = graph.LookupNode(request.top);
  // An ENTRY is tested before the module lookup so that the user gets this more exact reason.
  if (node != nullptr && node->containingProcName) {
    return {std::nullopt, Format("%s is an ENTRY of %s; MINPACK's FCN is a subroutine.\n",
                                 request.top.c_str(), node->containingProcName->c_str())};
  }
  const std::optional<std::string> modulePath = TopModule(composition, request.top);
  // Past this point both the node and the path exist, which the dereferences below need.
  if (node == nullptr || !modulePath) {
    return {std::nullopt, Format("%s is not a procedure of the program.\n", request.top.c_str())};
  }
  // The paths are compared as text, so the list must spell them as the provides table does.
  if (std::find(failedModules.begin(), failedModules.end(), *modulePath) != failedModules.end()) {
    return {std::nullopt, Format("the translation of %s, the module of %s, did not complete.\n",
                                 modulePath->c_str(), request.top.c_str())};
  }
  const ModuleFileNames files = ModuleFileNamesFromOptions(*modulePath);
  // Completes the request with the two fields left open by RequestFromOptions. This is why the
  // request is passed by non-const reference.
  request.topFile = files.baseName;
  request.derivativeFile = files.finalBaseName;
  return DescribeFromModule(*modulePath, request, getEntry(*node));
}

// A file that cannot be opened reads as empty text, with no error. Binary mode keeps the bytes as
// they are on disk.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes only a changed text, so that a build that depends on the file
// does nothing after an unchanged run.
int WriteIfChanged(const std::string& path, const std::string& text, bool& changed) {
  // Existence is tested separately because a missing file reads as empty and would otherwise equal
  // an empty text.
  changed = !FileExists(path) || ReadWhole(path) != text;
  if (!changed) return 0;
  return WriteFileAtomically(path, [&text](std::FILE* stream) {
    // A short write returns -1 from the callback, which reports the failure to the atomic writer.
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? 0 : -1;
  });
}

// A routine written by an earlier run may call the derivative with an
// argument list it no longer has: it goes when this run cannot write it. A
// file of that name that korvex did not write stays.
void RemoveStaleRoutine(const std::string& path, const std::string& name) {
  if (!FileExists(path)) return;
  const std::string mark = "C     " + name + ": the residual or the Jacobian of ";
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. For the name fcnj the file must begin with "C     fcnj: the residual or the Jacobian of
  // ", and the same words further down do not count.
  if (ReadWhole(path).rfind(mark, 0) == 0) RemoveIfPresent(path);
}

}  // namespace

int WriteJacobianRoutine(Composition& composition, const CallGraph& graph,
                         const std::vector<std::string>& failedModules) {
  if (Option("AD_JACOBIAN_ROUTINE").empty() || OptIsTrue("AD_NO_TRANSLATE")) return 0;
  JacobianRequest request = RequestFromOptions(graph);
  // The name is checked before it is used in a path.
  const std::optional<std::string> dir = BindingGetPathOpt("AD_OUTPUT_DIR");
  // With AD_OUTPUT_DIR unbound the current directory is used. A directory "out" and the option
  // value "FCNJ" give out/fcnj.f, as the request already holds the name in lower case.
  const std::string path = WithTrailingSlash(dir.value_or("./")) + request.name + ".f";
  const JacobianOutcome outcome = Describe(composition, graph, failedModules, request);
  if (!outcome.routine) {
    std::fprintf(stderr, "\nThe Jacobian routine %s (AD_JACOBIAN_ROUTINE) was not written:\n%s",
                 request.name.c_str(), outcome.refusal.c_str());
    // The name may itself be the reason for the refusal. One that is not a Fortran name could lead
    // to another place when put in a path, so then no file is touched.
    if (IsFortranName(request.name)) RemoveStaleRoutine(path, request.name);
    return -1;
  }
  bool changed = false;
  if (WriteIfChanged(path, JacobianRoutineText(*outcome.routine), changed) != 0) {
    std::fprintf(stderr, "\nThe Jacobian routine %s could not be written to %s.\n",
                 request.name.c_str(), path.c_str());
    return -1;
  }
  // An unchanged routine is a success without a message.
  if (changed)
    std::fprintf(stderr, "Jacobian routine %s written to %s.\n", request.name.c_str(),
                 path.c_str());
  return 0;
}

}  // namespace korvex
