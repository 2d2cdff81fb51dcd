// Anchors, generated declarations and insertion points of a procedure.
#include "treetools/tree_tool.h"

#include <string>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/statement_token.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {

namespace {

struct TypeKeyword {
  TypeCode type;
  int node_type;
};

// The order of the rows is the order in which the generated type statements appear in the
// procedure. A type without a row gets no statement, and Declare then ends in an assertion report
// for it.
constexpr TypeKeyword kTypeKeywords[] = {
    {TYPE_INTEGER, INTEGER},
    {TYPE_REAL, REAL},
    {TYPE_DOUBLE_PRECISION, DOUBLE_PRECISION},
    {TYPE_COMPLEX, COMPLEX},
    {TYPE_DOUBLE_COMPLEX, DOUBLE_COMPLEX},
    {TYPE_LOGICAL, LOGICAL},
    {TYPE_CHARACTER, CHARACTER},
    {TYPE_EXACT_PRECISION, EXACT},
};

bool IsProcedure(AST_INDEX node) {
  const int kind = ast_get_node_type(node);
  return kind == FUNCTION || kind == SUBROUTINE || kind == PROGRAM || kind == BLOCK_DATA;
}

// Where the other declarations end: at the first statement function, DATA
// or executable statement (FORMAT and ENTRY may stand among declarations).
bool EndsOtherDeclarations(AST_INDEX stmt) {
  const int kind = ast_get_node_type(stmt);
  if (kind == STMT_FUNCTION) return true;
  return is_smp_executable_stmt(stmt) && kind != FORMAT && kind != ENTRY;
}

// Unlike EndsOtherDeclarations, this passes over DATA, so generated executable statements land
// behind the DATA statements at the head of the procedure, not among them.
bool IsFirstExecutable(AST_INDEX stmt) {
  const int kind = ast_get_node_type(stmt);
  return is_smp_executable_stmt(stmt) && kind != DATA && kind != FORMAT && kind != ENTRY;
}

// Null for an empty list or when nothing matches; InsertBeforeOrAppend takes that as the end of
// the list.
AST_INDEX FirstStatementWhere(AST_INDEX list, bool (*predicate)(AST_INDEX)) {
  for (AST_INDEX stmt = list_first(list); stmt != ast_null_node; stmt = list_next(stmt)) {
    if (predicate(stmt)) return stmt;
  }
  return ast_null_node;
}

AST_INDEX NewAnchor() { return gen_node(COMMENT, ast_null_node); }

// Before `stop`, or at the end of the list when there is none.
void InsertBeforeOrAppend(AST_INDEX list, AST_INDEX stop, AST_INDEX stmt) {
  if (stop != ast_null_node) {
    list_insert_before(stop, stmt);
  } else {
    list_insert_last(list, stmt);
  }
}

AST_INDEX NameList(std::string_view name) {
  return list_create(TreeTool_gen_ID(TYPE_UNKNOWN, name));
}

// Copying leaves the caller's tree where it is, so one dimension or length tree can serve several
// declarations.
AST_INDEX CopyOrNull(AST_INDEX tree) {
  return tree == ast_null_node ? ast_null_node : tree_copy_with_type(tree);
}

// Makes the procedure's table current while the tool builds nodes: the
// last declarations are made when the tools are destroyed, whatever table
// is current by then.
class TableSelection {
 public:
  // Selections nest: the previous table is remembered and comes back at the end of the scope, also
  // when the caller had already selected one.
  explicit TableSelection(Asttab* table) : previous_(ast_select(table)) {}
  ~TableSelection() { ast_restore_selection(previous_); }
  TableSelection(const TableSelection&) = delete;
  TableSelection& operator=(const TableSelection&) = delete;

 private:
  Asttab* previous_;
};

void InsertAfterAnchor(AST_INDEX anchor, AST_INDEX stmt) {
  KORVEX_ASSERT(list_insert_after(anchor, stmt) != ast_null_node);
}

}  // namespace

int TypeKeywordNode(int type) {
  for (const TypeKeyword& row : kTypeKeywords) {
    if (row.type == type) return row.node_type;
  }
  // Zero is no node type to allocate; NewTypeStatement passes the result straight on, so it must
  // be called with a type that has a row.
  return 0;
}

TreeTool::TreeTool(AST_INDEX scope) : scope_(scope), table_(ast_owner(scope)) {
  KORVEX_ASSERT(IsProcedure(scope));
  const TableSelection selection(table_);
  const AST_INDEX list = StatementList();
  PlaceAnchors(list);
  // Parameter types go ahead of the parameter anchor, where InsertParameterStmt later adds behind
  // them. A PARAMETER statement thus finds its names already typed, and ordinary declarations
  // further down can use the constants.
  CreateTypeStatements(param_type_decls_, param_decl_anchor_);
  CreateTypeStatements(type_decls_, other_decl_anchor_);
}

TreeTool::~TreeTool() {
  for (AST_INDEX stmt : type_statements_) {
    // The ownership and kind tests must come first, since reading son 3 makes sense just for a
    // live type statement. Statements that received names stay in the procedure.
    if (StillInProcedure(stmt, TYPE_STATEMENT) && list_empty(ast_get_son_n(stmt, 3))) {
      RemoveStatement(stmt);
    }
  }
  for (AST_INDEX anchor :
       {first_decl_anchor_, param_decl_anchor_, other_decl_anchor_, first_exec_anchor_}) {
    if (StillInProcedure(anchor, COMMENT)) RemoveStatement(anchor);
  }
}

AST_INDEX TreeTool::StatementList() {
  const AST_INDEX list = get_stmts_in_scope(scope_);
  if (is_list(list)) return list;
  // The anchors need a list to stand in. Whatever else occupied the slot is replaced by an empty
  // list and then freed, after it is no longer attached.
  const AST_INDEX empty = list_create(ast_null_node);
  put_stmts_in_scope(scope_, empty);
  if (list != ast_null_node) tree_free(list);
  return empty;
}

// For real x, a DATA statement and x = 1, the result is first anchor, real x, parameter anchor,
// other anchor, DATA, executable anchor, x = 1.
void TreeTool::PlaceAnchors(AST_INDEX list) {
  first_decl_anchor_ = NewAnchor();
  list_insert_first(list, first_decl_anchor_);
  other_decl_anchor_ = NewAnchor();
  InsertBeforeOrAppend(list, FirstStatementWhere(list, EndsOtherDeclarations), other_decl_anchor_);
  param_decl_anchor_ = NewAnchor();
  list_insert_before(other_decl_anchor_, param_decl_anchor_);
  // Placed after the other-declarations anchor on purpose: without DATA or statement functions
  // both stop at the same statement, and the later insertion ends up closer to it, behind the
  // declarations.
  first_exec_anchor_ = NewAnchor();
  InsertBeforeOrAppend(list, FirstStatementWhere(list, IsFirstExecutable), first_exec_anchor_);
}

// All keyword types get their statement up front, which fixes their positions. Those that stay
// empty are removed by the destructor.
void TreeTool::CreateTypeStatements(TypeDecls& decls, AST_INDEX before) {
  for (const TypeKeyword& row : kTypeKeywords) {
    const AST_INDEX stmt = NewTypeStatement(row.type);
    list_insert_before(before, stmt);
    decls.current[static_cast<std::size_t>(row.type)] = stmt;
  }
}

// The statement is recorded for the clean-up but stands in no list yet; the caller inserts it. The
// caller must also have selected the procedure's table.
AST_INDEX TreeTool::NewTypeStatement(int type) {
  const AST_INDEX type_len = gen_node(TYPE_LEN, ast_alloc(TypeKeywordNode(type)), ast_null_node);
  const AST_INDEX stmt =
      gen_node(TYPE_STATEMENT, ast_null_node, type_len, list_create(ast_null_node));
  // Written "real x", not "real, x".
  ast_put_display(stmt, ast_get_display(stmt) | kDisplayNoComma);
  type_statements_.push_back(stmt);
  return stmt;
}

void TreeTool::Declare(TypeDecls& decls, int type, std::string_view name, AST_INDEX dims,
                       AST_INDEX length) {
  // Lets DeclareExternal pass a subroutine through here without a type declaration.
  if (type == TYPE_NONE) return;
  KORVEX_ASSERT(type >= TYPE_INTEGER && type < kNumTypeCodes);
  const TableSelection selection(table_);
  const auto slot = static_cast<std::size_t>(type);
  // Null for a type in range that has no row in kTypeKeywords.
  KORVEX_ASSERT(decls.current[slot] != ast_null_node);
  // The eleventh REAL name finds a count of 10: a second REAL statement is put behind the first
  // and becomes current, and the count goes from 0 to 1 with this name.
  if (decls.count[slot] == kMaxNamesPerDeclaration) {
    const AST_INDEX next = NewTypeStatement(type);
    KORVEX_ASSERT(list_insert_after(decls.current[slot], next) != ast_null_node);
    decls.current[slot] = next;
    decls.count[slot] = 0;
  }
  const AST_INDEX element = gen_node(ARRAY_DECL_LEN, TreeTool_gen_ID(type, name),
                                     CopyOrNull(length), CopyOrNull(dims), ast_null_node);
  list_insert_last(ast_get_son_n(decls.current[slot], 3), element);
  ++decls.count[slot];
}

void TreeTool::DeclareVariable(int type, std::string_view name, AST_INDEX dims, AST_INDEX length) {
  Declare(type_decls_, type, name, dims, length);
}

void TreeTool::DeclareParamVariable(int type, std::string_view name, AST_INDEX dims,
                                    AST_INDEX length) {
  Declare(param_type_decls_, type, name, dims, length);
}

void TreeTool::SaveVariable(std::string_view name) {
  const TableSelection selection(table_);
  // The first SAVE is made on demand, so a procedure that saves nothing gets none. A further one,
  // at the eleventh name, is put directly behind the anchor and so stands before the full one.
  if (save_stmt_ == ast_null_node || num_vars_in_save_stmt_ == kMaxNamesPerDeclaration) {
    save_stmt_ = gen_node(SAVE, ast_null_node, list_create(ast_null_node));
    InsertAfterAnchor(other_decl_anchor_, save_stmt_);
    num_vars_in_save_stmt_ = 0;
  }
  list_insert_last(ast_get_son_n(save_stmt_, 2), TreeTool_gen_ID(TYPE_UNKNOWN, name));
  ++num_vars_in_save_stmt_;
}

void TreeTool::InsertCommonStmt(AST_INDEX stmt) {
  // Going in directly before the anchor puts the statement behind those inserted earlier, so calls
  // keep their order.
  KORVEX_ASSERT(list_insert_before(other_decl_anchor_, stmt) != ast_null_node);
}

void TreeTool::InsertEquivalenceStmt(AST_INDEX stmt) {
  KORVEX_ASSERT(list_insert_before(other_decl_anchor_, stmt) != ast_null_node);
}

void TreeTool::InsertParameterStmt(AST_INDEX stmt) {
  KORVEX_ASSERT(list_insert_before(param_decl_anchor_, stmt) != ast_null_node);
}

void TreeTool::InsertTypeStmt(AST_INDEX stmt) { InsertAfterAnchor(other_decl_anchor_, stmt); }

void TreeTool::DeclareIntrinsic(std::string_view name) {
  const TableSelection selection(table_);
  InsertAfterAnchor(other_decl_anchor_, gen_node(INTRINSIC, ast_null_node, NameList(name)));
}

void TreeTool::DeclareExternal(std::string_view name, int type, AST_INDEX length) {
  KORVEX_ASSERT(type >= TYPE_INTEGER && type < kNumTypeCodes);
  // TYPE_NONE passes the range check above and is skipped by Declare, which leaves just the
  // EXTERNAL statement.
  DeclareVariable(type, name, ast_null_node, length);
  const TableSelection selection(table_);
  InsertAfterAnchor(other_decl_anchor_, gen_node(EXTERNAL, ast_null_node, NameList(name)));
}

void TreeTool::InsertBeforeFirstExecStmt(AST_INDEX stmt) {
  InsertAfterAnchor(first_exec_anchor_, stmt);
}

void TreeTool::InsertBeforeFirstDeclStmt(AST_INDEX stmt) {
  KORVEX_ASSERT(list_insert_before(first_decl_anchor_, stmt) != ast_null_node);
}

bool TreeTool::StillInProcedure(AST_INDEX stmt, int node_type) const {
  // Another pass may have removed the statement; its handle may even have
  // been reused by then.
  return stmt != ast_null_node && ast_owner(stmt) == table_ && in_list(stmt) &&
         ast_get_node_type(stmt) == node_type;
}

void TreeTool::RemoveStatement(AST_INDEX stmt) {
  // Unlinked before it is freed, so the list never refers to a freed node.
  list_remove_node(stmt);
  tree_free(stmt);
}

}  // namespace korvex
