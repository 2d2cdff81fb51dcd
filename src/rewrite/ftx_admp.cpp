// Name shifting: procedures named in AD_NAMESHIFT_DEFINED_PROCS are defined,
// and those named in AD_NAMESHIFT_CALLED_PROCS are called, under a name
// that adds AD_SEP and the type letters of the result and of each argument
// (solve(x, n) with REAL x, INTEGER n becomes solve_nri), so that one
// procedure can be replaced by versions for each argument type.
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "rewrite/ftx_passes.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"
#include "treetools/tree_tool.h"
#include "treetools/type_letters.h"
#include "util/reports.h"

namespace korvex {
namespace {

constexpr const char* kDefinedOption = "AD_NAMESHIFT_DEFINED_PROCS";
constexpr const char* kCalledOption = "AD_NAMESHIFT_CALLED_PROCS";
constexpr const char* kSeparatorOption = "AD_SEP";

const RegisterOption kNameShiftOptions[] = {
    RegisterOption(kDefinedOption),
    RegisterOption(kCalledOption),
    RegisterOption(kSeparatorOption),
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The value of an option of the given table, or of the run's when null.
const char* OptionValue(const BindingOpt* options, const char* name) {
  return options != nullptr ? options->BindingGetOpt(name) : BindingGetOpt(name);
}

// The words of a set-valued option, lower-cased.
std::vector<std::string> NameSet(const BindingOpt* options, const char* name) {
  std::vector<std::string> words;
  const char* value = OptionValue(options, name);
  if (value == nullptr) return words;
  std::istringstream in(value);
  for (std::string word; in >> word;) words.push_back(Lower(word));
  return words;
}

bool InSet(const std::vector<std::string>& set, std::string_view name) {
  const std::string lower = Lower(name);
  for (const std::string& word : set) {
    if (word == lower) return true;
  }
  return false;
}

char LetterOf(int type) { return type == 0 ? 'n' : TypeChar(type); }

std::string NameOf(AST_INDEX name) { return string_table_get_text(ast_get_symbol(name)); }

// Gives `name` the shifted name built from it and the argument list;
// returns the new name.
std::string ShiftName(AST_INDEX name, AST_INDEX arguments, const std::string& separator) {
  std::string shifted = NameOf(name) + separator;
  shifted.push_back(LetterOf(ast_get_real_type(name)));
  for (AST_INDEX arg = list_first(arguments); arg != ast_null_node; arg = list_next(arg)) {
    shifted.push_back(TypeChar(ast_get_real_type(arg)));
  }
  const STR_INDEX old = ast_get_symbol(name);
  ast_put_symbol(name, string_table_put_text(shifted.c_str(), str_get_type(old)));
  string_table_free_symbol(old);
  return shifted;
}

bool IsFunctionReference(AST_INDEX invocation) {
  const AST_INDEX father = ast_get_father(invocation);
  return !(ast_get_node_type(father) == CALL && ast_get_son_n(father, 2) == invocation);
}

// A referenced function keeps its type under the new name: the unit's type
// statement names only the old one, and the new name would otherwise be
// typed by the implicit rules.
void DeclareShiftedFunctions(AST_INDEX unit, const std::map<std::string, int>& functions) {
  if (functions.empty()) return;
  TreeTool tree_tool(unit);
  for (const auto& [name, type] : functions) {
    if (type != TYPE_CHARACTER && type > 0 && type < TYPE_NONE) {
      tree_tool.DeclareVariable(type, name, ast_null_node, ast_null_node);
    }
  }
}

struct Heading {
  int name_son;
  int formals_son;
};

Heading HeadingOf(AST_INDEX unit) {
  switch (ast_get_node_type(unit)) {
    case FUNCTION:
      return {4, 5};
    case SUBROUTINE:
      return {3, 4};
    default:
      return {3, 0};  // PROGRAM: a name, no formals
  }
}

void ShiftUnit(AST_INDEX unit, const std::vector<std::string>& defined,
               const std::vector<std::string>& called, const std::string& separator) {
  const Heading heading = HeadingOf(unit);
  const AST_INDEX name = ast_get_son_n(unit, heading.name_son);
  if (name != ast_null_node && InSet(defined, NameOf(name))) {
    const AST_INDEX formals =
        heading.formals_son > 0 ? ast_get_son_n(unit, heading.formals_son) : ast_null_node;
    ShiftName(name, formals, separator);
  }
  if (called.empty()) return;
  std::map<std::string, int> functions;  // shifted function names and their types
  for (const AST_INDEX node : ftx_preorder(ftx_unit_statements(unit))) {
    if (ast_get_node_type(node) != INVOCATION) continue;
    const AST_INDEX callee = ast_get_son_n(node, 1);
    if (!InSet(called, NameOf(callee))) continue;
    const std::string shifted = ShiftName(callee, ast_get_son_n(node, 2), separator);
    if (IsFunctionReference(node)) functions.emplace(shifted, ast_get_real_type(callee));
  }
  DeclareShiftedFunctions(unit, functions);
}

}  // namespace

void ftx_admp(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_admp\n");
  RewriteTree& tree = ftx_tree(state);
  const std::vector<std::string> defined = NameSet(tree.options, kDefinedOption);
  const std::vector<std::string> called = NameSet(tree.options, kCalledOption);
  if (defined.empty() && called.empty()) return;
  const char* separator = OptionValue(tree.options, kSeparatorOption);
  for (const AST_INDEX unit : ftx_procedures(tree.root)) {
    ShiftUnit(unit, defined, called, separator != nullptr ? separator : "");
  }
  if (tree.recheck && !tree.recheck()) {
    KORVEX_FAILED_ASSERTION("ftx_admp: the module with shifted names does not check");
  }
}

}  // namespace korvex
