// Node constructors and the helpers that know where the parts of a statement
// sit: statement lists, names and formals of program units, scopes, and the
// meta type and status of the position a node fills.
#pragma once

#include <initializer_list>

#include "syntax/ast.h"

namespace korvex {

// Builds a node of `node_type` from exactly as many sons as the type has,
// giving each son the meta type and status of its position.
AST_INDEX gen_node(int node_type, std::initializer_list<AST_INDEX> sons);
template <class... Sons>
AST_INDEX gen_node(int node_type, Sons... sons) {
  return gen_node(node_type, {static_cast<AST_INDEX>(sons)...});
}
// Builds a node whose sons are placeholders for what must be filled in.
AST_INDEX gen_new_node(int node_type);
AST_INDEX ph_from_mtype(int meta_type);

// A leaf of `node_type` holding a new string of class `string_class`.
AST_INDEX gen_leaf(int node_type, const char* text, int string_class);

AST_INDEX gen_get_stmt_list(AST_INDEX node);
AST_INDEX gen_get_loop_control(AST_INDEX node);
AST_INDEX get_name_in_entry(AST_INDEX node);
AST_INDEX get_formals_in_entry(AST_INDEX node);
void put_formals_in_entry(AST_INDEX node, AST_INDEX list);
AST_INDEX get_stmts_in_scope(AST_INDEX scope);
void put_stmts_in_scope(AST_INDEX scope, AST_INDEX list);

bool is_scope(AST_INDEX node);
AST_INDEX find_scope(AST_INDEX node);
AST_INDEX out(AST_INDEX node);
AST_INDEX in_to_end(AST_INDEX node);
int get_proper_meta_type(AST_INDEX node);
int get_proper_status(AST_INDEX node);

// Node-type table flags of a node (false for null, lists and undefined types).
bool is_statement(AST_INDEX node);
bool is_compound(AST_INDEX node);

// Statement classes; null answers false.
bool is_f77_subprogram_stmt(AST_INDEX node);
bool is_f77_specification_stmt(AST_INDEX node);
bool is_f77_executable_stmt(AST_INDEX node);
bool is_smp_specification_stmt(AST_INDEX node);
bool is_smp_executable_stmt(AST_INDEX node);
bool is_f77_operator(AST_INDEX node);
bool is_f77_io_statement(AST_INDEX node);
bool is_loop(AST_INDEX node);

}  // namespace korvex
