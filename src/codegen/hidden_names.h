// Names that a program unit's own declarations take from the generated
// code: an intrinsic that the unit declares as a variable, array or
// statement function is no longer the intrinsic there, and a runtime
// routine or generated name the derivative code calls must not be one of
// the unit's symbols at all.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/tree_tool.h"

namespace korvex {

// The comment that tells knapp which intrinsic names the unit hides; its
// text (after the comment letter) starts with this, the names follow.
inline constexpr std::string_view kHiddenNamesNote = "$KNAPP HIDDEN";

// Whether `name` (lower case) is a procedure of the unit other than an
// intrinsic: a dummy, external or statement function.
bool IsUserProcedureName(SymDescriptor& sd, std::string_view name);

// The names a procedure hides: its symbols that are not intrinsic
// functions, less common block names, labels, statement function dummies
// and names that a type statement only types (a scalar nothing else in
// the unit refers to confirms the type of the intrinsic of its name).
class HiddenNames {
 public:
  // Neither is owned; `unit` is read once, here.
  HiddenNames(SymDescriptor& sd, AST_INDEX unit);

  bool Hides(std::string_view name) const;
  // The intrinsic names (specific or generic) among them, sorted.
  std::vector<std::string> Intrinsics() const;

 private:
  bool HidesRow(fst_index_t row) const;

  SymDescriptor& sd_;
  std::set<std::string> referenced_;
};

// Puts the note of the hidden intrinsic names at the first executable
// statement (ahead of what is there so far); nothing when none is hidden.
void NoteHiddenNames(TreeTool& tt, SymDescriptor& sd, AST_INDEX unit);

// An intrinsic name that the translated procedure `unit` invokes although
// the procedure declares it for itself (a conversion the derivative code
// added, in a unit with a variable DBLE): the code would call what the
// procedure means by the name. Statement functions are left out: a unit
// may invoke its own.
std::optional<std::string> HiddenIntrinsicCalled(TreeTool& tt, SymDescriptor& sd, AST_INDEX unit);

// Stops the run for such a call; `modulePath`, unless empty, is the file
// of the procedure for the message's file and line.
void RefuseHiddenIntrinsicCall(SymDescriptor& sd, const std::string& name,
                               const std::string& modulePath);

// The 1-based line of the fixed-form file `path` where procedure `unit`
// first names `name` (its heading when the name comes from an included
// file); 0 when the file cannot be read or has no such heading.
int LineNaming(const std::string& path, const std::string& unit, std::string_view name);

// The 1-based line of `path` where `statement` (fixed-form lines as the
// unparser writes them) begins inside procedure `unit`, compared without
// blanks and case; 0 when no statement of the procedure reads the same.
int StatementLine(const std::string& path, const std::string& unit,
                  const std::vector<std::string>& statement);

// "path:line" for a message about procedure `unit`: the line of `statement`
// (as StatementLine finds it; none given: skipped), else the first line of
// the procedure that names `name`; "path" alone when neither is found.
std::string SourcePlace(const std::string& path, const std::string& unit, std::string_view name,
                        const std::vector<std::string>& statement = {});

// Whether `name` is one the derivative code calls or declares whatever the
// unit says: a runtime routine of Vantrix or Tessaline, a call that knapp
// expands, or the procedure identification variable.
bool IsReservedRuntimeName(std::string_view name);

// The first symbol of the procedure (in the table's order) with a reserved
// runtime name, if any.
std::optional<std::string> ReservedNameClash(SymDescriptor& sd);

}  // namespace korvex
