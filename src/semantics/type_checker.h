// The Fortran type checker: walks every program unit of a module tree, fills
// the unit's symbol table, types every expression node (real and converted
// type), repairs the forms the parser cannot tell apart (array element or
// function reference, array-element assignment or statement function),
// checks statement order and each statement's rules, and records every
// violation as a semantic error code on the offending node and its
// statement. It then runs the unit's storage-layout passes.
#pragma once

#include <functional>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// What the checked module tree does with each checked unit. Any of them may
// be left empty.
struct TypeCheckHooks {
  // Replaces the module's needed and provided interface sets by empty ones.
  std::function<void()> init_need_provs;
  // Adds the interfaces of one error-free program unit.
  std::function<void(AST_INDEX unit, SymDescriptor& sd)> build_need_provs;
  // Builds the storage interval trees of one error-free unit.
  std::function<void(SymDescriptor& sd)> build_interval_trees;
};

// Checks every program unit of the module whose GLOBAL node is `root`; the
// descriptor's entry names and entry count start afresh. Always true.
bool FortTreeTypeCheck(TableDescriptor& td, AST_INDEX root, const TypeCheckHooks& hooks = {});

// A module checker for fst_Open: checks the tree whose root `root()` gives.
ModuleChecker MakeModuleChecker(std::function<AST_INDEX()> root, TypeCheckHooks hooks = {});

// Types an expression (and its subtree); returns its converted type, 0 for
// a null node. The node may be replaced in the tree (a SUBSCRIPT that names
// no array becomes an INVOCATION and the reverse): callers that keep the
// node read it again from its father.
int tcExprCheck(SymDescriptor& sd, AST_INDEX node);

// `expr` with every statement-function invocation replaced by its expansion.
AST_INDEX expand_stmt_funcs(SymDescriptor& sd, AST_INDEX expr);
// A new expression: the invoked statement function's expanded body with the
// actual arguments in place of its dummies.
AST_INDEX stmt_func_invocation_to_expression(SymDescriptor& sd, AST_INDEX invocation);

// Exchange an array-element assignment and a statement-function definition;
// the new statement takes the old one's place, which is freed.
AST_INDEX CoerceAssignmentToStmtFunc(SymDescriptor& sd, AST_INDEX assignment);
AST_INDEX CoerceStmtFuncToAssignment(SymDescriptor& sd, AST_INDEX stmt_function);

// Statement classes the checker accepts in executable and declaration parts.
bool is_supported_smp_executable_stmt(AST_INDEX node);
bool is_supported_smp_specification_stmt(AST_INDEX node);

// The IDENTIFIER of a variable reference (name, array element, substring).
AST_INDEX identifier_in_var_ref(AST_INDEX ref);

}  // namespace korvex
