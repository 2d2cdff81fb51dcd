// Statement functions: their definitions, the exchange with array-element
// assignments that the parser cannot tell apart from them, the expansion of
// their invocations into plain expressions, and the check that each
// definition uses only statement functions defined before it.
#include <vector>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {

namespace {

using namespace tc;

// Turns statement-function definitions into symbol-table rows and replaces their invocations by
// copies of the defining expression. CheckStmtFunctionDefinition stores a row's dummies, argument
// count and expression, with a copy expanded by the functions defined so far; later invocations
// copy that expansion and put actuals in place of dummies. CheckStmtFunctionOrder has to run after
// the definitions are checked, since it looks in the stored expansions for names whose rows were
// marked later. The two Coerce functions rebuild a statement from its own subtrees, so callers
// must go on with the node returned.
bool IsStmtFunctionName(SymDescriptor& sd, AST_INDEX name) {
  if (!Is(name, IDENTIFIER)) return false;
  const fst_index_t row = fst_QueryIndex(sd, LeafText(name));
  return row >= 0 && (StorageClass(sd, row) & SC_STMT_FUNC) != 0;
}

// Whether every dummy of a definition is a name.
bool DummiesAreNames(AST_INDEX dummies) {
  for (const AST_INDEX dummy : Elements(dummies)) {
    if (!Is(dummy, IDENTIFIER)) return false;
  }
  return true;
}

// Enters each dummy in the symbol table as data and in the function's formals by position, counted
// from 1 because 0 means "no formal". A repeated name is reported and takes no position: F(A, B,
// A) gives A = 1 and B = 2.
void DeclareDummies(SymDescriptor& sd, AST_INDEX statement, fst_index_t function_row,
                    AST_INDEX dummies) {
  if (!is_list(dummies)) return;
  FormalParams& formals = fst_NewFormals(sd, function_row);
  int position = 0;
  for (const AST_INDEX dummy : Elements(dummies)) {
    const fst_index_t row = FindOrInsert(sd, dummy);
    const int object_class = ObjectClass(sd, row);
    if ((object_class & OC_IS_EXECUTABLE) != 0) tc_ERROR(sd, statement, SEM_DUPLICATE_DECLARATION);
    // An intrinsic or generic whose class is exactly OC_IS_EXECUTABLE gets this error on top of
    // the duplicate-declaration one, so Errors grows by two.
    if (object_class == OC_IS_EXECUTABLE &&
        (StorageClass(sd, row) & (SC_GENERIC | SC_INTRINSIC)) != 0) {
      tc_ERROR(sd, statement, SEM_INTRINSIC_AS_STMT_FUNC_DUMMY);
    }
    // The bits are added to the old class, so a variable of the unit with the same name keeps what
    // it already had.
    SetObjectClass(sd, row, object_class | OC_IS_STMT_FUNC_DUMMY | OC_IS_DATA);
    const std::string name = LeafText(dummy);
    if (formals.PositionOf(name) != 0) {
      tc_ERROR(sd, statement, SEM_REPEATED_DUMMY);
      continue;
    }
    formals.Add(name, ++position);
  }
}

// Walks `node`, expanding statement-function invocations in place; an
// expansion is walked again for invocations inside the actual arguments.
void ExpandIn(SymDescriptor& sd, AST_INDEX node) {
  WalkTree(node, [&](AST_INDEX current) {
    if (!Is(current, INVOCATION)) return true;
    if (!IsStmtFunctionName(sd, ast_get_son_n(current, 1))) {
      // Only the arguments can hold further invocations. The recursive call handles them, and
      // returning false keeps the outer walk out of this node.
      ExpandIn(sd, ast_get_son_n(current, 2));
      return false;
    }
    const AST_INDEX expansion = stmt_func_invocation_to_expression(sd, current);
    if (expansion == ast_null_node) {
      ExpandIn(sd, ast_get_son_n(current, 2));
      return false;
    }
    tree_replace(current, expansion);
    tree_free(current);
    // The invocation is freed by now, so a fresh walk starts at the node that took its place.
    ExpandIn(sd, expansion);
    return false;
  });
}

}  // namespace

// Makes a definition of A(I) = X: label, name, subscripts and right side move into a new
// STMT_FUNCTION node that takes the assignment's place. The old handle is dead afterwards.
AST_INDEX CoerceAssignmentToStmtFunc(SymDescriptor& sd, AST_INDEX assignment) {
  (void)sd;
  KORVEX_ASSERT(Is(assignment, ASSIGNMENT) && Is(ast_get_son_n(assignment, 2), SUBSCRIPT));
  const AST_INDEX label = ast_get_son_n(assignment, 1);
  const AST_INDEX element = ast_get_son_n(assignment, 2);
  const AST_INDEX expression = ast_get_son_n(assignment, 3);
  const AST_INDEX name = ast_get_son_n(element, 1);
  const AST_INDEX dummies = ast_get_son_n(element, 2);
  // The moved subtrees are detached before gen_node links them, so none has two fathers and the
  // freed nodes hold nothing still in use.
  ast_put_son_n(element, 1, ast_null_node);
  ast_put_son_n(element, 2, ast_null_node);
  ast_put_son_n(assignment, 2, ast_null_node);
  ast_free(element);
  for (const int n : {1, 3}) ast_put_son_n(assignment, n, ast_null_node);
  const AST_INDEX replacement = gen_node(STMT_FUNCTION, label, name, dummies, expression);
  tree_replace(assignment, replacement);
  ast_free(assignment);
  return replacement;
}

// The reverse exchange: name and dummies are regrouped under a new SUBSCRIPT, which becomes the
// left side of the ASSIGNMENT. Here too the old handle is freed.
AST_INDEX CoerceStmtFuncToAssignment(SymDescriptor& sd, AST_INDEX stmt_function) {
  (void)sd;
  KORVEX_ASSERT(Is(stmt_function, STMT_FUNCTION));
  const AST_INDEX label = ast_get_son_n(stmt_function, 1);
  const AST_INDEX name = ast_get_son_n(stmt_function, 2);
  const AST_INDEX dummies = ast_get_son_n(stmt_function, 3);
  const AST_INDEX expression = ast_get_son_n(stmt_function, 4);
  for (int n = 1; n <= 4; ++n) ast_put_son_n(stmt_function, n, ast_null_node);
  const AST_INDEX element = gen_node(SUBSCRIPT, name, dummies);
  const AST_INDEX replacement = gen_node(ASSIGNMENT, label, element, expression);
  tree_replace(stmt_function, replacement);
  ast_free(stmt_function);
  return replacement;
}

// Returns a new expression with the actuals in place of the dummies, or null when the name has no
// row or no stored expansion or the argument count differs. The invocation is left untouched, so
// replacing and freeing it is up to the caller.
AST_INDEX stmt_func_invocation_to_expression(SymDescriptor& sd, AST_INDEX invocation) {
  const fst_index_t row = fst_QueryIndex(sd, LeafText(ast_get_son_n(invocation, 1)));
  if (row < 0) return ast_null_node;
  const auto definition = static_cast<AST_INDEX>(Field(sd, row, SYMTAB_EXPANDED_STMT_FUNC));
  if (definition == ast_null_node) return ast_null_node;
  const AST_INDEX arguments = ast_get_son_n(invocation, 2);
  const int actual_count = is_list(arguments) ? list_length(arguments) : 0;
  // With the wrong number of actuals (already an error) nothing can be
  // substituted soundly: the invocation stays as it is.
  if (actual_count != Field(sd, row, SYMTAB_NARGS)) return ast_null_node;
  const AST_INDEX copy = tree_copy_with_type(definition);
  const FormalParams* formals = fst_GetFormals(sd, row);
  if (formals == nullptr || formals->Count() == 0) return copy;
  // Identifiers are collected before anything is replaced, so names inside inserted actuals are
  // not taken for dummies: with F(X, Y) = X + Y, F(Y, 1) gives Y + 1 and not 1 + 1.
  std::vector<AST_INDEX> identifiers;
  WalkTree(copy, [&](AST_INDEX node) {
    if (Is(node, IDENTIFIER)) identifiers.push_back(node);
    return true;
  });
  AST_INDEX result = copy;
  for (const AST_INDEX identifier : identifiers) {
    const int position = formals->PositionOf(LeafText(identifier));
    if (position == 0) continue;
    // Each occurrence gets its own copy, since a dummy may appear more than once and the
    // invocation still owns the original.
    const AST_INDEX actual = tree_copy_with_type(list_retrieve(arguments, position));
    // For F(X) = X the root itself is the dummy, so the result has to move to the actual before
    // the identifier is freed.
    if (identifier == result) result = actual;
    tree_replace(identifier, actual);
    tree_free(identifier);
  }
  return result;
}

// Treats the root apart from ExpandIn, because replacing it changes the node the caller holds;
// `expr` may be freed, so only the returned node may be used.
AST_INDEX expand_stmt_funcs(SymDescriptor& sd, AST_INDEX expr) {
  if (expr == ast_null_node) return expr;
  if (Is(expr, INVOCATION) && IsStmtFunctionName(sd, ast_get_son_n(expr, 1))) {
    const AST_INDEX expansion = stmt_func_invocation_to_expression(sd, expr);
    if (expansion != ast_null_node) {
      tree_replace(expr, expansion);
      tree_free(expr);
      ExpandIn(sd, expansion);
      return expansion;
    }
  }
  ExpandIn(sd, expr);
  return expr;
}

namespace tc {

void CheckStmtFunctionDefinition(SymDescriptor& sd, AST_INDEX statement) {
  const AST_INDEX name = ast_get_son_n(statement, 2);
  const AST_INDEX dummies = ast_get_son_n(statement, 3);
  const fst_index_t row = FindOrInsert(sd, name);
  // Both conditions are needed for the error: a name without a class yet is accepted, whatever
  // gave it its type.
  if (ObjectClass(sd, row) != 0 && Field(sd, row, SYMTAB_TYPE_STMT) != kTypedImplicitly) {
    tc_ERROR(sd, statement, SEM_DUPLICATE_DECLARATION);
  }
  SetObjectClass(sd, row, OC_IS_EXECUTABLE);
  SetStorageClass(sd, row, SC_STMT_FUNC);
  PutField(sd, row, SYMTAB_DIM_LIST, static_cast<fst_word>(dummies));
  if (!DummiesAreNames(dummies)) {
    tc_ERROR(sd, statement, SEM_STMT_FUNC_ACTUAL_NOT_IDENTIFIER);
    // Substitution works by name, so no formals, argument count or expansion are stored for such a
    // definition.
    return;
  }
  // Dummies are declared before the expression is checked, so that their names are already known
  // as data there.
  DeclareDummies(sd, statement, row, dummies);
  PutField(sd, row, SYMTAB_NARGS, static_cast<fst_word>(Elements(dummies).size()));
  tcExprCheck(sd, ast_get_son_n(statement, 4));
  // Read again after tcExprCheck, so that a node the check may have put in its place is the one
  // stored.
  const AST_INDEX expression = ast_get_son_n(statement, 4);
  PutField(sd, row, SYMTAB_EXPR, static_cast<fst_word>(expression));
  // The expansion is a tree of its own, owned (and freed) by the table.
  const AST_INDEX expansion = expand_stmt_funcs(sd, tree_copy_with_type(expression));
  PutField(sd, row, SYMTAB_EXPANDED_STMT_FUNC, static_cast<fst_word>(expansion));
}

// With G(X) = F(X) ahead of F(X) = X + 1, F is not yet marked when G is checked, so F stays in G's
// expansion. By now its row is marked, and the leftover name shows the wrong order.
void CheckStmtFunctionOrder(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if ((StorageClass(sd, row) & SC_STMT_FUNC) == 0) continue;
    const auto expansion = static_cast<AST_INDEX>(Field(sd, row, SYMTAB_EXPANDED_STMT_FUNC));
    if (expansion == ast_null_node) continue;
    bool uses_later_function = false;
    WalkTree(expansion, [&](AST_INDEX node) {
      uses_later_function = uses_later_function || IsStmtFunctionName(sd, node);
      return !uses_later_function;
    });
    if (!uses_later_function) continue;
    // The stored expression's father is the definition statement; if it is not a STMT_FUNCTION,
    // the error goes on the expansion instead.
    const AST_INDEX definition =
        ast_get_father(static_cast<AST_INDEX>(Field(sd, row, SYMTAB_EXPR)));
    tc_ERROR(sd, Is(definition, STMT_FUNCTION) ? definition : expansion,
             SEM_STMT_FUNC_NOT_YET_DEFINED);
  }
}

}  // namespace tc
}  // namespace korvex
