// Names hidden by a program unit's declarations, and the runtime names no
// unit may declare.
#include "codegen/hidden_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "language/intrinsics.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Runtime names by prefix: the library routines of the intrinsic handlers
// (value and first-derivative forms), the sparse gradient operations in
// both families, and the calls knapp expands.
constexpr std::array<std::string_view, 7> kReservedPrefixes = {
    "vxd_", "vxv_", "tsl_", "tslv_", "ad_intrinsic_", "ad_sparse_", "ad_dense",
};

// Runtime routines with names of their own: the procedure set-up and the
// exception reports of each type.
constexpr std::array<std::string_view, 5> kReservedNames = {
    "vxsfid", "vxexcs", "vxexcd", "vxexcc", "vxexcz",
};

// Both tests are needed: the object class must be that of something executable and the storage
// class must say intrinsic or generic. The row must exist, so callers check fst_QueryIndex for a
// negative result first.
bool IsIntrinsicRow(SymDescriptor& sd, fst_index_t row) {
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  const auto storage_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
  return (object_class & OC_IS_EXECUTABLE) != 0 &&
         (storage_class & (SC_INTRINSIC | SC_GENERIC)) != 0;
}

// A name that a type statement gives a type and nothing else uses: it only
// confirms the type of the intrinsic, which a reference still reaches.
bool OnlyTyped(SymDescriptor& sd, fst_index_t row, const std::set<std::string>& referenced) {
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  const auto storage_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
  // Any one of these bits means the name is more than a typed scalar, so its type statement is not
  // a mere confirmation.
  constexpr int kNotPlain = SC_GLOBAL | SC_STATIC | SC_EXTERNAL | SC_FUNCTION | SC_SUBROUTINE |
                            SC_STMT_FUNC | SC_ENTRY | SC_CONSTANT;
  // With real sin and no other use the name counts as only typed, and sin(x) still means the
  // intrinsic. With real sin(10) the number of dimensions is not zero, and the name is hidden.
  return (object_class & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) == 0 &&
         (storage_class & kNotPlain) == 0 && fst_GetFieldByIndex(sd, row, SYMTAB_NUM_DIMS) == 0 &&
         referenced.count(fst_GetName(sd, row)) == 0;
}

// The names a unit refers to outside its type statements, leaving out the
// function names of invocations (the generated code's own calls among
// them).
void CollectReferences(AST_INDEX node, std::set<std::string>& names) {
  if (node == ast_null_node) return;
  if (is_list(node)) {
    for (AST_INDEX cell = list_first(node); cell != ast_null_node; cell = list_next(cell)) {
      CollectReferences(cell, names);
    }
    return;
  }
  const int kind = ast_get_node_type(node);
  if (kind == IDENTIFIER) {
    names.insert(string_table_get_text(ast_get_symbol(node)));
    return;
  }
  if (kind == TYPE_STATEMENT || is_leaf_node(node)) return;
  // Son 1 of an invocation is the function name, so the walk starts at the arguments: dble(x)
  // records x but not dble.
  for (int son = kind == INVOCATION ? 2 : 1; son <= ast_son_count(kind); ++son) {
    CollectReferences(ast_get_son_n(node, son), names);
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which a plain char above 127 can have, hence
  // the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Finds name as a whole word and keeps looking after a partial hit. For dble in x = dblex +
// dble(y), the hit at 4 is followed by the name character x and rejected; the search resumes at 5
// and accepts the hit at 12, which stands between a blank and a parenthesis.
bool NamesWord(const std::string& lower, std::string_view name) {
  for (auto at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    const auto end = at + name.size();
    if ((at == 0 || !IsNameChar(lower[at - 1])) &&
        (end == lower.size() || !IsNameChar(lower[end]))) {
      return true;
    }
  }
  return false;
}

// Expects a lower-case line, as only the small c is tested. Blank lines count as comments, so they
// neither start nor end a statement.
bool IsFixedFormComment(const std::string& line) {
  return line.empty() || line[0] == 'c' || line[0] == '*' || line[0] == '!' ||
         line.find_first_not_of(' ') == std::string::npos;
}

bool IsContinuation(const std::string& line) {
  // Column 6 is index 5; a blank or a zero there marks an initial line in fixed form.
  return line.size() > 5 && line[5] != ' ' && line[5] != '0';
}

// Columns 7 to 72 of a fixed-form line without blanks, which Fortran ignores.
std::string Blankless(const std::string& line) {
  std::string text;
  // A line of six characters or fewer starts the second substr at its own end, which gives an
  // empty string; starting at 6 regardless would throw for a line shorter than that.
  for (char c : line.substr(0, 72).substr(line.size() > 6 ? 6 : line.size())) {
    if (c != ' ') text += c;
  }
  return text;
}

// The statement text of a fixed-form line (lower case) without blanks;
// empty for a continuation line.
std::string Squeezed(const std::string& line) {
  return IsContinuation(line) ? std::string() : Blankless(line);
}

// The statements of fixed-form text, each as its first line's number and
// its text without blanks, continuation lines joined.
std::vector<std::pair<int, std::string>> SqueezedStatements(std::istream& text) {
  std::vector<std::pair<int, std::string>> statements;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    line = Lower(line);
    if (IsFixedFormComment(line)) continue;
    // A continuation with nothing before it opens a statement of its own, which keeps back()
    // valid. Comment lines are skipped above, so one between two parts of a statement does not
    // split it.
    if (!IsContinuation(line) || statements.empty()) statements.emplace_back(number, "");
    statements.back().second += Blankless(line);
  }
  return statements;
}

// Searches anywhere in the text, so a type prefix does no harm: doubleprecisionfunctionf(x) is a
// heading of f. The character after the name must not continue it, so functionfoo(x) is not. Both
// strings must be lower case.
bool StartsHeading(const std::string& squeezed, const std::string& unit) {
  for (const std::string keyword : {"subroutine", "function"}) {
    const auto at = squeezed.find(keyword + unit);
    const auto end = at + keyword.size() + unit.size();
    // at is tested first because end has wrapped round and means nothing when the search failed.
    if (at != std::string::npos && (end == squeezed.size() || !IsNameChar(squeezed[end]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

int LineNaming(const std::string& path, const std::string& unit, std::string_view name) {
  std::ifstream file(path);
  std::string line;
  int number = 0;
  // Also tells whether the scan is inside the unit: zero until the heading is met, then its line,
  // which is the answer if no later line has the name.
  int heading = 0;
  while (std::getline(file, line)) {
    ++number;
    line = Lower(line);
    if (IsFixedFormComment(line)) continue;
    const std::string squeezed = Squeezed(line);
    if (heading == 0) {
      if (StartsHeading(squeezed, unit)) heading = number;
      continue;
    }
    if (squeezed == "end") break;
    // Blanks are kept here, unlike in squeezed, because word boundaries depend on them: call dble
    // would squeeze to calldble. Continuation lines are searched too.
    if (line.size() > 6 && NamesWord(line.substr(6, 66), name)) return number;
  }
  return heading;
}

int StatementLine(const std::string& path, const std::string& unit,
                  const std::vector<std::string>& statement) {
  std::stringstream written;
  for (const std::string& line : statement) written << line << "\n";
  // Both sides pass through the same squeezing, so layout does not matter: x = a * with b on a
  // continuation line matches X=A*B, since both become x=a*b.
  const auto wanted = SqueezedStatements(written);
  // Without this, front() below would be read from an empty vector when the text holds only
  // comments.
  if (wanted.empty()) return 0;
  std::ifstream file(path);
  bool inUnit = false;
  for (const auto& [number, text] : SqueezedStatements(file)) {
    if (!inUnit) {
      inUnit = StartsHeading(text, Lower(unit));
    } else if (text == "end") {
      break;
    } else if (text == wanted.front().second) {
      return number;
    }
  }
  return 0;
}

std::string SourcePlace(const std::string& path, const std::string& unit, std::string_view name,
                        const std::vector<std::string>& statement) {
  int line = statement.empty() ? 0 : StatementLine(path, unit, statement);
  if (line == 0) line = LineNaming(path, unit, name);
  return line != 0 ? path + ":" + std::to_string(line) : path;
}

bool IsUserProcedureName(SymDescriptor& sd, std::string_view name) {
  const fst_index_t row = fst_QueryIndex(sd, name);
  if (row < 0) return false;
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  return (object_class & OC_IS_EXECUTABLE) != 0 && !IsIntrinsicRow(sd, row);
}

HiddenNames::HiddenNames(SymDescriptor& sd, AST_INDEX unit) : sd_(sd) {
  CollectReferences(unit, referenced_);
}

bool HiddenNames::Hides(std::string_view name) const {
  const fst_index_t row = fst_QueryIndex(sd_, name);
  return row >= 0 && HidesRow(row);
}

bool HiddenNames::HidesRow(fst_index_t row) const {
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd_, row, SYMTAB_OBJECT_CLASS));
  const auto storage_class = static_cast<int>(fst_GetFieldByIndex(sd_, row, SYMTAB_STORAGE_CLASS));
  // Common block names and labels live apart from procedure names, and a
  // statement function's dummy is known only inside its statement.
  if ((object_class & (OC_IS_COMMON_NAME | OC_IS_STMT_FUNC_DUMMY)) != 0) return false;
  if ((storage_class & SC_STMT_LABEL) != 0) return false;
  return !IsIntrinsicRow(sd_, row) && !OnlyTyped(sd_, row, referenced_);
}

std::vector<std::string> HiddenNames::Intrinsics() const {
  std::vector<std::string> names;
  fst_ForAll(sd_, [&](SymDescriptor& table, fst_index_t row) {
    const std::string& name = fst_GetName(table, row);
    if (builtins_isBuiltinFunction(name) && HidesRow(row)) names.push_back(name);
  });
  // Sorting makes the note independent of the order of the symbol table.
  std::sort(names.begin(), names.end());
  return names;
}

void NoteHiddenNames(TreeTool& tt, SymDescriptor& sd, AST_INDEX unit) {
  // The tree functions work on the selected table, so it is selected before HiddenNames walks the
  // unit, and the caller's selection comes back at the end.
  Asttab* previous = ast_select(tt.table());
  const std::vector<std::string> names = HiddenNames(sd, unit).Intrinsics();
  if (!names.empty()) {
    std::string text(kHiddenNamesNote);
    for (const std::string& name : names) text += " " + name;
    tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(text));
  }
  ast_restore_selection(previous);
}

std::optional<std::string> HiddenIntrinsicCalled(TreeTool& tt, SymDescriptor& sd, AST_INDEX unit) {
  Asttab* previous = ast_select(tt.table());
  const HiddenNames names(sd, unit);
  std::optional<std::string> hidden;
  for (AstIterator it(unit); !hidden && it.Current() != ast_null_node; ++it) {
    if (ast_get_node_type(it.Current()) != INVOCATION) continue;
    const AST_INDEX function = ast_get_son_n(it.Current(), 1);
    if (ast_get_node_type(function) != IDENTIFIER) continue;
    const std::string name = string_table_get_text(ast_get_symbol(function));
    // Hides is true only for a name found in the table, so the row looked up next is valid.
    if (!builtins_isBuiltinFunction(name) || !names.Hides(name)) continue;
    const fst_index_t row = fst_QueryIndex(sd, name);
    if ((fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS) & SC_STMT_FUNC) == 0) hidden = name;
  }
  ast_restore_selection(previous);
  return hidden;
}

void RefuseHiddenIntrinsicCall(SymDescriptor& sd, const std::string& name,
                               const std::string& modulePath) {
  const std::string& proc = fst_ProcName(sd);
  StringBuffer message;
  if (!modulePath.empty()) {
    message.Append("%s: ", SourcePlace(modulePath, proc, name).c_str());
  }
  message.Append("procedure %s declares %s,\n", proc.c_str(), name.c_str());
  message.Append("which hides the intrinsic that its derivative code needs.\n");
  message.Append("Rename %s.\n", name.c_str());
  KORVEX_FATAL(message.str());
}

bool IsReservedRuntimeName(std::string_view name) {
  const std::string lower = Lower(name);
  if (std::find(kReservedNames.begin(), kReservedNames.end(), lower) != kReservedNames.end()) {
    return true;
  }
  // rfind from position 0 can match only at the start: TSL_SQRT is reserved, my_tsl_x is not.
  return lower == "ad_intrinsic_function_id" ||
         std::any_of(kReservedPrefixes.begin(), kReservedPrefixes.end(),
                     [&lower](std::string_view prefix) { return lower.rfind(prefix, 0) == 0; });
}

std::optional<std::string> ReservedNameClash(SymDescriptor& sd) {
  std::optional<std::string> clash;
  fst_ForAll(sd, [&clash](SymDescriptor& table, fst_index_t row) {
    const std::string& name = fst_GetName(table, row);
    const auto object_class =
        static_cast<int>(fst_GetFieldByIndex(table, row, SYMTAB_OBJECT_CLASS));
    // A common block's name is no variable or procedure of the unit.
    if ((object_class & OC_IS_COMMON_NAME) != 0) return;
    // The walk goes on over the remaining rows after a hit; testing clash first keeps the
    // earliest.
    if (!clash && IsReservedRuntimeName(name)) clash = name;
  });
  return clash;
}

}  // namespace korvex
