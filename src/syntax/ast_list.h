// Lists of nodes: a head node (LIST_OF_NODES) whose father owns the list, and
// one cell per element linking the elements both ways. Length and position
// are counted; insertion and removal are constant time.
#pragma once

#include "syntax/ast.h"

namespace korvex {

AST_INDEX list_create(AST_INDEX node);
AST_INDEX list_append(AST_INDEX l1, AST_INDEX l2);
AST_INDEX list_insert_first(AST_INDEX list, AST_INDEX x);
AST_INDEX list_insert_last(AST_INDEX list, AST_INDEX x);
AST_INDEX list_insert_before(AST_INDEX elem, AST_INDEX x);
AST_INDEX list_insert_after(AST_INDEX elem, AST_INDEX x);
AST_INDEX list_remove_first(AST_INDEX list);
AST_INDEX list_remove_last(AST_INDEX list);
AST_INDEX list_remove_node(AST_INDEX elem);
AST_INDEX list_remove(AST_INDEX list, int i);

AST_INDEX list_first(AST_INDEX list);
AST_INDEX list_last(AST_INDEX list);
AST_INDEX list_next(AST_INDEX elem);
AST_INDEX list_prev(AST_INDEX elem);
AST_INDEX list_retrieve(AST_INDEX list, int i);
int list_element(AST_INDEX elem);
int list_length(AST_INDEX list);
bool list_empty(AST_INDEX list);
AST_INDEX list_head(AST_INDEX x);
AST_INDEX list_get_aux(AST_INDEX elem);

bool is_list_node(AST_INDEX node);
bool is_list(AST_INDEX node);
bool is_aux(AST_INDEX node);
bool in_list(AST_INDEX node);
bool is_first_in_list(AST_INDEX elem);
bool is_last_in_list(AST_INDEX elem);
bool is_only_in_list(AST_INDEX elem);
bool is_leaf_node(AST_INDEX node);

}  // namespace korvex
