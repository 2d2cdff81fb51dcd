// Syntax-tree tables and nodes: node handles, the tree table with its
// statistics and side-array bookkeeping, the current-table selection, and the
// accessors of every node field, error codes and side arrays.
//
// Node operations act on the *current* tree table, chosen with ast_select. A
// handle stays valid and unchanged for its node's life and is unique in the
// process; 0 is the null node.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "syntax/ast_node_types.h"
#include "syntax/string_table.h"

namespace korvex {

using AST_INDEX = std::uint32_t;
inline constexpr AST_INDEX ast_null_node = 0;

inline constexpr int kSideArrayWidth = 12;
inline constexpr std::uint32_t kSideArrayTableStartSize = 128;
inline constexpr std::uint16_t kNodeTypeMask = 0x7FFF;
inline constexpr std::uint16_t kNodeHasErrorCode = 0x8000;
inline constexpr std::uint16_t kDisplayParens = 0x8000;

// The record of one node. For a leaf, sons[0] holds the symbol; for a list
// node (head or cell), sons[0] is next, sons[1] prev and sons[2] son.
struct AstNode {
  std::uint16_t node_type = 0;  // bit 15: an error code is recorded
  std::uint8_t type = 0;        // low nibble real type, high nibble converted type
  std::uint8_t status = 0;
  std::uint16_t display = 0;
  std::uint16_t meta_type = 0;
  std::uint32_t scratch = 0;
  AST_INDEX father = ast_null_node;
  AST_INDEX handle = ast_null_node;
  std::uint32_t side_array = 0;  // 1 + index of this node's side array; 0 when absent
  std::array<AST_INDEX, kMaxSons> sons{};
};

// One node's side array and its position in SideArrayTable.
struct SideArray {
  std::array<std::int32_t, kSideArrayWidth> slots{};
  std::uint32_t table_position = 0;
};

struct Ast_stats {
  std::uint32_t total_allocs = 0;
  std::uint32_t total_frees = 0;
  std::array<std::uint32_t, kSideArrayWidth> side_array_in_use{};
  std::array<std::int32_t, kSideArrayWidth> side_array_initial_values{};
  std::uint32_t side_array_width = kSideArrayWidth;
  std::vector<std::uint32_t> SideArrayTable;  // indices of the live side arrays
  std::uint32_t SideArrayTableSize = kSideArrayTableStartSize;
  std::uint32_t SideArrayTableHWM = 0;
};

// A tree table: owns its nodes, their side arrays and its string table.
// Destroying it releases every node it still holds.
struct Asttab {
  std::unique_ptr<Strtab> strtab;
  Ast_stats stats;
  const AstNodeInfo* nodeinfo = &fortran_nodeinfo;
  AST_INDEX root = ast_null_node;

  std::deque<AstNode> nodes;         // node bodies; addresses stay put
  std::vector<AstNode*> free_nodes;  // bodies ready for reuse
  std::vector<SideArray> side_arrays;
  std::vector<std::uint32_t> free_side_arrays;

  Asttab() = default;
  Asttab(const Asttab&) = delete;
  Asttab& operator=(const Asttab&) = delete;
  ~Asttab();
};

// --- tree tables ---------------------------------------------------------
std::unique_ptr<Asttab> ast_create(const AstNodeInfo* nodeinfo, int n, int m);
std::unique_ptr<Asttab> ast_open(const AstNodeInfo* nodeinfo);
// Makes `table` (and its string table) current; returns the previous one.
// A null argument changes nothing.
Asttab* ast_select(Asttab* table);
// Makes exactly `table` current, null included (restores a saved selection).
void ast_restore_selection(Asttab* table);
void ast_setroot(Asttab* table, AST_INDEX node);
void ast_close(std::unique_ptr<Asttab> table);
void ast_destroy(std::unique_ptr<Asttab> table);

// --- nodes ----------------------------------------------------------------
AST_INDEX ast_alloc(int node_type);
void ast_free(AST_INDEX node);
AST_INDEX ast_copy(AST_INDEX node);
AST_INDEX ast_copy_with_type(AST_INDEX node);
// True while `node` names a live node.
bool ast_is_live(AST_INDEX node);
// Son count of a node type by the current node information (-1 when undefined).
int ast_son_count(int node_type);

int ast_get_node_type(AST_INDEX node);
AST_INDEX ast_get_father(AST_INDEX node);
void ast_put_father(AST_INDEX node, AST_INDEX father);
STR_INDEX ast_get_symbol(AST_INDEX node);
void ast_put_symbol(AST_INDEX node, STR_INDEX symbol);
int ast_get_meta_type(AST_INDEX node);
void ast_put_meta_type(AST_INDEX node, int meta_type);
int ast_get_status(AST_INDEX node);
void ast_put_status(AST_INDEX node, int status);
int ast_get_real_type(AST_INDEX node);
void ast_put_real_type(AST_INDEX node, int type);
int ast_get_converted_type(AST_INDEX node);
void ast_put_converted_type(AST_INDEX node, int type);
// The whole type byte (real type in the low nibble).
int ast_get_type_byte(AST_INDEX node);
std::uint32_t ast_get_scratch(AST_INDEX node);
void ast_put_scratch(AST_INDEX node, std::uint32_t value);
int ast_get_display(AST_INDEX node);
void ast_put_display(AST_INDEX node, int display);
bool ast_get_parens(AST_INDEX node);
void ast_put_parens(AST_INDEX node, bool on);

AST_INDEX ast_get_son_n(AST_INDEX node, int n);
void ast_put_son_n(AST_INDEX node, int n, AST_INDEX son);
int ast_which_son(AST_INDEX father, AST_INDEX son);
void ast_zero_scratch(AST_INDEX node);

// List-node fields (heads and cells). First, last, next and prev are cells:
// a head's first/last cell, a cell's neighbours; son is a cell's element;
// head is the head a cell belongs to (a head is its own).
AST_INDEX ast_get_head(AST_INDEX node);
void ast_put_head(AST_INDEX node, AST_INDEX head);
AST_INDEX ast_get_next(AST_INDEX node);
void ast_put_next(AST_INDEX node, AST_INDEX next);
AST_INDEX ast_get_prev(AST_INDEX node);
void ast_put_prev(AST_INDEX node, AST_INDEX prev);
AST_INDEX ast_get_first(AST_INDEX node);
void ast_put_first(AST_INDEX node, AST_INDEX first);
AST_INDEX ast_get_last(AST_INDEX node);
void ast_put_last(AST_INDEX node, AST_INDEX last);
AST_INDEX ast_get_son(AST_INDEX node);
void ast_put_son(AST_INDEX node, AST_INDEX son);
int ast_get_length(AST_INDEX node);
void ast_put_length(AST_INDEX node, int length);

// --- error codes (a process-wide map from node to 32-bit code) -------------
void ast_put_error_code(AST_INDEX node, std::uint32_t code);
std::uint32_t ast_get_error_code(AST_INDEX node);
// Number of nodes that have an error code recorded.
std::size_t ast_error_code_count();

// --- side arrays ------------------------------------------------------------
int ast_attach_side_array(Asttab* table, int width, const int* initial_values);
void ast_detach_side_array(Asttab* table, int base);
int ast_get_side_array(int base, AST_INDEX node, int offset);
void ast_put_side_array(int base, AST_INDEX node, int offset, int value);
// The current table (null when none is selected).
Asttab* ast_current();
// The record of a live node; null for the null node and for freed handles.
AstNode* ast_node(AST_INDEX node);
// The table that holds a live node.
Asttab* ast_owner(AST_INDEX node);

}  // namespace korvex
