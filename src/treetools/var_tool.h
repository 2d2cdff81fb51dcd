// VarTool: the names the translation adds to one procedure. It builds names
// from patterns, picks numbers that do not clash with the procedure's
// symbols, remembers every name it made (temporaries, parameter
// temporaries, augmented variables such as gradients, intrinsics,
// externals, saved names) and declares the ones still undeclared through
// the procedure's TreeTool.
//
// Patterns: "@t" is the type letter, "@d" the number, "@p" the prefix
// followed by as many separators as the number, "@v" the given name (one
// written "/b/" without its slashes), "$" the separator; every other
// character stands for itself. With prefix g and separator _, "@p@v" for x
// is g_x (g__x when g_x is taken) and "@t@d$v" gives r1_v, d2_v, ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/tree_tool.h"
#include "treetools/variable.h"
#include "util/string_set.h"

namespace korvex {

class VarTool {
 public:
  using OptionalName = std::optional<std::string_view>;

  // `prefix` and `separator` are at most one character each; empty ones
  // expand to nothing. Neither the symbols nor the tree tool are owned.
  VarTool(SymDescriptor& symbols, TreeTool& tree_tool, std::string_view prefix,
          std::string_view separator);
  // Declares what is still undeclared.
  ~VarTool();
  VarTool(const VarTool&) = delete;
  VarTool& operator=(const VarTool&) = delete;

  SymDescriptor& symbols() const { return symbols_; }
  TreeTool& tree_tool() const { return tree_tool_; }

  // The name `pattern` gives for type `type` (0..14) and number `number`.
  // "@v" without a name, and "@" before any letter but t, d, p and v, are
  // assertion reports.
  std::string TempName(int type, int number, std::string_view pattern,
                       OptionalName name = std::nullopt) const;

  // The next number of the pattern's counter for `type` whose name is not a
  // symbol of the procedure. Names generated before are not consulted, so
  // the same names come back after ResetTempVarCounters.
  int AllocateTemp(int type, std::string_view pattern, OptionalName name = std::nullopt);
  // The smallest number from 1 up whose name is not a symbol of the procedure.
  // Both stop with a failed-assertion report when the name is a symbol and
  // the pattern cannot make another one (it has neither "@d" nor "@p" with
  // a separator).
  int AllocateAugmentedIdent(int type, std::string_view pattern, OptionalName name);
  void ResetTempVarCounters(std::string_view pattern);

  // A new IDENTIFIER of the generated name, typed `type`; the name is
  // recorded (with copies of `length` and `dims`) the first time.
  AST_INDEX TempIdent(int type, AST_INDEX length, int number, int tag, std::string_view pattern,
                      OptionalName name = std::nullopt, AST_INDEX dims = ast_null_node);
  AST_INDEX TempParamIdent(int type, AST_INDEX length, int number, int tag,
                           std::string_view pattern, OptionalName name = std::nullopt,
                           AST_INDEX dims = ast_null_node);
  AST_INDEX AugmentedIdent(int type, AST_INDEX length, int number, int tag,
                           std::string_view pattern, OptionalName name = std::nullopt,
                           AST_INDEX dims = ast_null_node);
  // Forgets a temporary, which is then not declared.
  void DeleteTempIdent(std::string_view name);
  // Forgets an augmented variable, which is then neither declared nor saved.
  void DeleteAugmentedIdent(std::string_view name);

  void AddSave(std::string_view name);
  // Unless `name` is a symbol of the procedure or already recorded.
  void AddIntrinsic(std::string_view name, int tag);
  void AddExternal(std::string_view name, int type, AST_INDEX length, int tag);
  void AddParameterStmt(AST_INDEX stmt) { tree_tool_.InsertParameterStmt(stmt); }
  void AddCommonStmt(AST_INDEX stmt) { tree_tool_.InsertCommonStmt(stmt); }
  void AddEquivalenceStmt(AST_INDEX stmt) { tree_tool_.InsertEquivalenceStmt(stmt); }

  bool IsTempVar(std::string_view name) const { return tempVars_.Query(name) != nullptr; }
  // The tag of a temporary; any other name is an assertion report.
  int TempVarTag(std::string_view name) const;
  bool IsAugmentedVar(std::string_view name) const { return augmentedVars_.Query(name) != nullptr; }
  int AugmentedVarTag(std::string_view name) const;
  bool IsIntrinsicVar(std::string_view name) const { return intrinsicVars_.Query(name) != nullptr; }
  bool IsExternalVar(std::string_view name) const { return externalVars_.Query(name) != nullptr; }
  bool IsSavedVar(std::string_view name) const { return savedVars_.IsMember(name); }
  const VariableMap& TempVars() const { return tempVars_; }
  const VariableMap& AugmentedVars() const { return augmentedVars_; }
  // The declared dimension list of a variable of the procedure; null for a
  // scalar, a procedure or a name that is not a symbol.
  AST_INDEX DeclaredDims(std::string_view name) const;
  // Whether `name` is a symbol of the procedure.
  bool IsSymbol(std::string_view name) const;

  // Declares, in this order, the parameter temporaries, temporaries,
  // augmented variables, intrinsics, externals and saved names not yet
  // declared; each of those tables is empty afterwards.
  void DeclareUndeclared();

 private:
  AST_INDEX RecordIdent(VariableMap& all, VariableMap& undeclared, VariableKind kind, int type,
                        AST_INDEX length, int number, int tag, std::string_view pattern,
                        OptionalName name, AST_INDEX dims);
  // Whether the name for `number` is a symbol; a name that no number can
  // change is a failed-assertion report.
  bool IsTaken(int type, int number, std::string_view pattern, OptionalName name) const;
  static void Record(VariableMap& all, VariableMap& undeclared, std::unique_ptr<Variable> var);

  SymDescriptor& symbols_;
  TreeTool& tree_tool_;
  std::string prefix_;
  std::string sep_;
  CountersSet countersSet_;
  VariableMap tempVars_, undeclaredTempVars_;
  VariableMap tempParamVars_, undeclaredTempParamVars_;
  VariableMap augmentedVars_, undeclaredAugmentedVars_;
  VariableMap intrinsicVars_, undeclaredIntrinsicVars_;
  VariableMap externalVars_, undeclaredExternalVars_;
  StringSet savedVars_, undeclaredSavedVars_;
};

}  // namespace korvex
