// TreeTool: the places in one procedure's statement list where the
// translation puts what it adds. Four empty comments mark them (anchors):
// the start of the list, the end of the parameter declarations, the end of
// the other declarations, and the start of the executable statements. The
// tool keeps one generated type statement per type for ordinary variables
// and one for parameters, starts SAVE statements as needed, and on
// destruction takes away the anchors and the type statements left empty.
//
// Resulting order of a procedure's declarations: its own declarations, the
// generated parameter type statements and PARAMETER statements, the
// generated type statements with COMMON and EQUIVALENCE statements, then the
// statements put after the other-declarations anchor (latest first).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "language/type_codes.h"
#include "syntax/ast.h"

namespace korvex {

// A type statement holds at most this many declarations, a SAVE statement
// this many names; the tool starts a new one after that.
inline constexpr int kMaxNamesPerDeclaration = 10;

class TreeTool {
 public:
  // `scope` is a FUNCTION, SUBROUTINE, PROGRAM or BLOCK DATA node.
  explicit TreeTool(AST_INDEX scope);
  ~TreeTool();
  TreeTool(const TreeTool&) = delete;
  TreeTool& operator=(const TreeTool&) = delete;

  AST_INDEX scope() const { return scope_; }
  // The tree table that holds the procedure.
  Asttab* table() const { return table_; }
  AST_INDEX first_decl_anchor() const { return first_decl_anchor_; }
  AST_INDEX other_decl_anchor() const { return other_decl_anchor_; }
  AST_INDEX param_decl_anchor() const { return param_decl_anchor_; }
  AST_INDEX first_exec_anchor() const { return first_exec_anchor_; }

  // Before the other-declarations anchor (after the generated type statements).
  void InsertCommonStmt(AST_INDEX stmt);
  void InsertEquivalenceStmt(AST_INDEX stmt);
  // Before the parameter anchor (after the generated parameter type statements).
  void InsertParameterStmt(AST_INDEX stmt);
  // Right after the other-declarations anchor: later insertions come first.
  void InsertTypeStmt(AST_INDEX stmt);
  void DeclareIntrinsic(std::string_view name);
  // The type declaration of an external (none for type 11, a subroutine)
  // and an EXTERNAL statement. The type must be 1..14.
  void DeclareExternal(std::string_view name, int type, AST_INDEX length = ast_null_node);

  // Appends `name` with copies of its length and dimensions to the
  // generated type statement of `type`. Nothing for type 11; types outside
  // 1..14, and types without a type keyword, are an assertion report.
  void DeclareVariable(int type, std::string_view name, AST_INDEX dims, AST_INDEX length);
  void DeclareParamVariable(int type, std::string_view name, AST_INDEX dims, AST_INDEX length);
  // Appends `name` to the current SAVE statement.
  void SaveVariable(std::string_view name);

  // Right after the first-executable anchor: later insertions come first.
  void InsertBeforeFirstExecStmt(AST_INDEX stmt);
  // Before the first-declaration anchor: insertions keep their order.
  void InsertBeforeFirstDeclStmt(AST_INDEX stmt);

 private:
  // The generated type statements of one kind (ordinary or parameter).
  struct TypeDecls {
    std::array<AST_INDEX, kNumTypeCodes> current{};
    std::array<int, kNumTypeCodes> count{};
  };

  AST_INDEX StatementList();
  void PlaceAnchors(AST_INDEX list);
  void CreateTypeStatements(TypeDecls& decls, AST_INDEX before);
  void Declare(TypeDecls& decls, int type, std::string_view name, AST_INDEX dims, AST_INDEX length);
  AST_INDEX NewTypeStatement(int type);
  bool StillInProcedure(AST_INDEX stmt, int node_type) const;
  static void RemoveStatement(AST_INDEX stmt);

  AST_INDEX scope_;
  Asttab* table_;
  AST_INDEX first_decl_anchor_ = ast_null_node;
  AST_INDEX other_decl_anchor_ = ast_null_node;
  AST_INDEX param_decl_anchor_ = ast_null_node;
  AST_INDEX first_exec_anchor_ = ast_null_node;
  TypeDecls type_decls_;
  TypeDecls param_type_decls_;
  std::vector<AST_INDEX> type_statements_;  // every one made, for the clean-up
  AST_INDEX save_stmt_ = ast_null_node;
  int num_vars_in_save_stmt_ = 0;
};

// The type-name node type of a type code (INTEGER for 1 ...); 0 for a code
// without one.
int TypeKeywordNode(int type);

}  // namespace korvex
