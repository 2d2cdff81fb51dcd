// Tree tables, node allocation and the accessors of node fields, error codes
// and side arrays.
//
// Handles are process-wide: a registry maps each handle to its node record and
// the table that owns it. This, the current-table selection and the error-code
// map are the only process-wide state of the tree library; handles must be
// unique across tables, so they cannot live in one table.
#include "syntax/ast.h"

#include <cstdio>
#include <unordered_map>

#include "util/reports.h"

namespace korvex {
namespace {

// Both pointers are set together by TakeHandle and cleared together by ReleaseHandle, so a null
// node marks a handle that is null or free. The node pointer can be kept here because table bodies
// live in a deque that grows only at its end, which never moves them.
struct HandleEntry {
  AstNode* node = nullptr;
  Asttab* owner = nullptr;
};

// Slot 0 of handles is filled at construction and stays empty, which is why handle 0 resolves to
// no node. Every key in error_codes should belong to a live handle; ReleaseHandle keeps that true.
struct AstRegistry {
  Asttab* current = nullptr;
  std::vector<HandleEntry> handles = std::vector<HandleEntry>(1);  // 0 is the null node
  std::vector<AST_INDEX> free_handles;
  std::unordered_map<AST_INDEX, std::uint32_t> error_codes;
};

AstRegistry& Registry() {
  static AstRegistry registry;
  return registry;
}

// Released handles are handed out again, last one first: after freeing 7 and then 9, the next node
// gets 9. A handle kept past its node's life may therefore name a different node later, possibly
// in another table.
AST_INDEX TakeHandle(AstNode* node, Asttab* owner) {
  AstRegistry& registry = Registry();
  AST_INDEX handle;
  if (!registry.free_handles.empty()) {
    handle = registry.free_handles.back();
    registry.free_handles.pop_back();
  } else {
    // The index becomes a 32-bit AST_INDEX, so the vector must not outgrow that range or two nodes
    // would share a handle.
    KORVEX_ASSERT(registry.handles.size() < 0xFFFFFFFFu);
    handle = static_cast<AST_INDEX>(registry.handles.size());
    registry.handles.emplace_back();
  }
  registry.handles[handle] = HandleEntry{node, owner};
  return handle;
}

// Callers must not pass 0, or the null handle would enter the free list and be given to a real
// node. ast_free and the table destructor both filter it out first.
void ReleaseHandle(AST_INDEX handle) {
  AstRegistry& registry = Registry();
  registry.handles[handle] = HandleEntry{};
  registry.free_handles.push_back(handle);
  // Without this, the next node to receive the handle would leave a stale code in the map, and
  // ast_error_code_count would still count it.
  registry.error_codes.erase(handle);
}

// The lookup uses the node information of the current table, not of the table that owns a node,
// and falls back to fortran_nodeinfo when nothing is selected. Son counts are thus right only
// while a table with matching node information is current. A row without a name counts as
// undefined.
const nodedef_t* RowOf(int node_type) {
  const Asttab* table = Registry().current;
  const AstNodeInfo* info = table != nullptr ? table->nodeinfo : &fortran_nodeinfo;
  if (node_type < 0 || node_type >= info->capacity) return nullptr;
  const nodedef_t* row = &info->rows[node_type];
  return row->nodename != nullptr ? row : nullptr;
}

// Bit 15 is the error-code flag, so the raw field must be masked before it is compared with a
// type: 0x8005 is type 5 with an error code recorded.
int TypeOf(const AstNode* n) { return n->node_type & kNodeTypeMask; }
bool IsListRecord(const AstNode* n) { return TypeOf(n) == LIST_OF_NODES; }

// List records report no sons although they use three slots of sons, which keeps the numbered-son
// accessors from touching their next, prev and son links. A type without a row also reports 0.
int SonCountOf(const AstNode* n) {
  if (IsListRecord(n)) return 0;
  const nodedef_t* row = RowOf(TypeOf(n));
  return row != nullptr ? row->number_of_sons : 0;
}

// Lists must be excluded by name, since SonCountOf gives 0 for them too and their slot 0 is a
// link, not a symbol.
bool IsLeafRecord(const AstNode* n) { return !IsListRecord(n) && SonCountOf(n) == 0; }

// Reports a field access on a list node; true when the access must stop.
bool RejectListNode(const AstNode* n, const char* accessor, const char* field) {
  // A null or freed node stops the access silently; only a list node prints a message. Getters
  // then return 0 or false, and putters do nothing.
  if (n == nullptr) return true;
  if (!IsListRecord(n)) return false;
  std::fprintf(stderr, "Error in %s -- Listnodes have no %s field\n", accessor, field);
  return true;
}

// Filters a handle down to a live list record, head or cell, so callers can test for null once
// instead of checking liveness and type separately.
AstNode* ListRecord(AST_INDEX node) {
  AstNode* n = ast_node(node);
  return n != nullptr && IsListRecord(n) ? n : nullptr;
}

// The head of the list that a list node belongs to (itself for a head).
AstNode* HeadRecord(AstNode* n) {
  AstNode* father = ListRecord(n->father);
  return father != nullptr ? father : n;
}

// Slots of sons in a list record. In a head, kNext holds the first cell and kPrev the last one;
// kSon is used by cells for their element.
constexpr int kNext = 0;
constexpr int kPrev = 1;
constexpr int kSon = 2;

// side_array is stored as index + 1 so that 0 can mean absent: a value of 3 refers to
// side_arrays[2]. The pointer is good only until side_arrays grows, which NewSideArray may cause.
SideArray* SideArrayOf(const AstNode* n, Asttab* owner) {
  if (n == nullptr || n->side_array == 0 || owner == nullptr) return nullptr;
  return &owner->side_arrays[n->side_array - 1];
}

// Removes the array from SideArrayTable in constant time by moving the last entry into its place.
// With the table {4, 7, 9}, releasing array 4 at position 0 gives {9, 7} and sets the position of
// array 9 to 0. When the array is itself last, the move changes nothing and the pop removes it.
void ReleaseSideArray(AstNode* n, Asttab* owner) {
  if (n->side_array == 0) return;
  const std::uint32_t index = n->side_array - 1;
  Ast_stats& stats = owner->stats;
  const std::uint32_t position = owner->side_arrays[index].table_position;
  const std::uint32_t moved = stats.SideArrayTable.back();
  stats.SideArrayTable[position] = moved;
  owner->side_arrays[moved].table_position = position;
  stats.SideArrayTable.pop_back();
  // This field follows the number of live side arrays and so goes down as well as up.
  stats.SideArrayTableHWM = static_cast<std::uint32_t>(stats.SideArrayTable.size());
  owner->free_side_arrays.push_back(index);
  n->side_array = 0;
}

// Gives the node a side array, reusing a released one when possible. The node must not have one
// already, or its old array would stay in SideArrayTable with no node pointing to it. The returned
// reference holds until side_arrays next grows.
SideArray& NewSideArray(AstNode* n, Asttab* owner) {
  std::uint32_t index;
  if (!owner->free_side_arrays.empty()) {
    index = owner->free_side_arrays.back();
    owner->free_side_arrays.pop_back();
  } else {
    index = static_cast<std::uint32_t>(owner->side_arrays.size());
    owner->side_arrays.emplace_back();
  }
  Ast_stats& stats = owner->stats;
  SideArray& array = owner->side_arrays[index];
  // A reused array still holds the values of its former node, so all slots are reset to the
  // table's initial values, the same ones ast_get_side_array reports for a node without an array.
  array.slots = stats.side_array_initial_values;
  array.table_position = static_cast<std::uint32_t>(stats.SideArrayTable.size());
  stats.SideArrayTable.push_back(index);
  stats.SideArrayTableHWM = static_cast<std::uint32_t>(stats.SideArrayTable.size());
  while (stats.SideArrayTableHWM > stats.SideArrayTableSize) stats.SideArrayTableSize *= 2;
  n->side_array = index + 1;
  return array;
}

// Checks against the full array width, not against the block that was attached, so an offset
// beyond a block but below 12 passes and reaches a neighbouring block.
bool SideSlotInRange(const char* accessor, int slot) {
  if (slot >= 0 && slot < kSideArrayWidth) return true;
  std::fprintf(stderr,
               "Error in %s -- Trying to access slot %d, the width of the side_array is %d\n",
               accessor, slot, kSideArrayWidth);
  return false;
}

}  // namespace

// --- tree tables -------------------------------------------------------------

Asttab::~Asttab() {
  // Bodies on the free list were reset and have handle 0, so only nodes still live give their
  // handles back. This must run before the members are destroyed, because the registry points into
  // nodes.
  for (AstNode& n : nodes) {
    if (n.handle != ast_null_node) ReleaseHandle(n.handle);
  }
  // Clears the selection if it names this table, so that later calls do not reach a destroyed
  // table through Registry().current.
  if (Registry().current == this) Registry().current = nullptr;
  str_deselect(strtab.get());
}

// The table gets no string table and is not made current. Import relies on this to attach a string
// table of the stored size itself.
std::unique_ptr<Asttab> ast_open(const AstNodeInfo* nodeinfo) {
  auto table = std::make_unique<Asttab>();
  table->nodeinfo = nodeinfo != nullptr ? nodeinfo : &fortran_nodeinfo;
  return table;
}

// Only m has an effect: it is passed to str_open. The caller still has to select the new table
// before allocating nodes in it.
std::unique_ptr<Asttab> ast_create(const AstNodeInfo* nodeinfo, int /*n*/, int m) {
  auto table = ast_open(nodeinfo);
  table->strtab = str_open(m);
  return table;
}

// Because null is ignored, passing back a null previous selection would leave the present table
// current; ast_restore_selection exists for that case.
Asttab* ast_select(Asttab* table) {
  Asttab* previous = Registry().current;
  if (table != nullptr) {
    Registry().current = table;
    if (table->strtab != nullptr) str_select(table->strtab.get());
  }
  return previous;
}

// The string table selection is left alone here, unlike in ast_select. A caller that changed it
// has to restore it separately, as ast_import2 does with str_restore_selection.
void ast_restore_selection(Asttab* table) { Registry().current = table; }

Asttab* ast_current() { return Registry().current; }

void ast_setroot(Asttab* table, AST_INDEX node) {
  if (table != nullptr) table->root = node;
}

// Taking the pointer by value moves ownership in, so the table destructor runs during the call and
// every handle the table still held is released.
void ast_close(std::unique_ptr<Asttab> table) { table.reset(); }
void ast_destroy(std::unique_ptr<Asttab> table) { table.reset(); }

// --- nodes -----------------------------------------------------------------

AstNode* ast_node(AST_INDEX node) {
  const AstRegistry& registry = Registry();
  // The bound check covers handles never issued; released ones are in range but have an empty
  // entry.
  return node < registry.handles.size() ? registry.handles[node].node : nullptr;
}

Asttab* ast_owner(AST_INDEX node) {
  const AstRegistry& registry = Registry();
  return node < registry.handles.size() ? registry.handles[node].owner : nullptr;
}

bool ast_is_live(AST_INDEX node) { return ast_node(node) != nullptr; }

// The result -1 differs from 0 on purpose: 0 is a leaf, whose symbol import reads next, while a
// negative count makes import reject the record.
int ast_son_count(int node_type) {
  const nodedef_t* row = RowOf(node_type);
  return row != nullptr ? row->number_of_sons : -1;
}

// Nodes go into the current table, which must exist. The new node has its type and handle set and
// all other fields zero, including the father.
AST_INDEX ast_alloc(int node_type) {
  Asttab* table = Registry().current;
  KORVEX_ASSERT(table != nullptr);
  const nodedef_t* row = RowOf(node_type);
  // Sons live in a fixed array of kMaxSons slots, so a type claiming more could not be stored and
  // would be indexed past its end.
  if (row == nullptr || row->number_of_sons < 0 || row->number_of_sons > kMaxSons) {
    std::fprintf(stderr, "Error in ast_alloc() -- unknown node_type, %d\n", node_type);
    return ast_null_node;
  }
  AstNode* n;
  if (!table->free_nodes.empty()) {
    n = table->free_nodes.back();
    table->free_nodes.pop_back();
    *n = AstNode{};
  } else {
    n = &table->nodes.emplace_back();
  }
  n->node_type = static_cast<std::uint16_t>(node_type);
  n->handle = TakeHandle(n, table);
  table->stats.total_allocs++;
  return n->handle;
}

// Frees this one record only. Its sons stay allocated, and links to it from a father, a son or a
// list cell are not cleared, so the caller must unlink it first.
void ast_free(AST_INDEX node) {
  AstNode* n = ast_node(node);
  if (n == nullptr) return;
  // The owner has to be read before ReleaseHandle empties the registry entry, since the side array
  // and the body both go back to that table.
  Asttab* owner = ast_owner(node);
  ReleaseSideArray(n, owner);
  ReleaseHandle(node);
  *n = AstNode{};  // reads as FREED_NODE until reused
  owner->free_nodes.push_back(n);
  owner->stats.total_frees++;
}

namespace {

// Copies a single node into the current table. The father, sons of inner nodes, list links,
// status, display, meta type and error code are not carried over; a leaf keeps its symbol, and a
// side array is duplicated.
AST_INDEX CopyNode(AST_INDEX node, bool with_type) {
  const AstNode* source = ast_node(node);
  // TypeOf drops the error-code flag, so the copy does not claim a code that the map lacks.
  // Without a live source the type is NULL_NODE or FREED_NODE, and ast_alloc decides whether a
  // node can be made.
  const int type = source != nullptr ? TypeOf(source) : ast_get_node_type(node);
  if (type == FREED_NODE) std::fprintf(stderr, "cannot copy a non-allocated node\n");
  const AST_INDEX copy = ast_alloc(type);
  AstNode* target = ast_node(copy);
  if (source == nullptr || target == nullptr) return copy;
  if (IsLeafRecord(source)) {
    target->sons[0] = source->sons[0];
    // The copy is one more leaf showing the symbol, so it is reported just as ast_put_symbol does.
    str_reuse_symbol(source->sons[0]);
  }
  if (!IsListRecord(source)) target->scratch = source->scratch;
  if (with_type) target->type = source->type;
  if (const SideArray* array = SideArrayOf(source, ast_owner(node))) {
    // The slots are copied by value first because NewSideArray may grow the vector that array
    // points into, when both nodes share a table.
    const auto slots = array->slots;
    NewSideArray(target, ast_owner(copy)).slots = slots;
  }
  return copy;
}

}  // namespace

AST_INDEX ast_copy(AST_INDEX node) { return CopyNode(node, false); }
AST_INDEX ast_copy_with_type(AST_INDEX node) { return CopyNode(node, true); }

int ast_get_node_type(AST_INDEX node) {
  if (node == ast_null_node) return NULL_NODE;
  const AstNode* n = ast_node(node);
  return n != nullptr ? TypeOf(n) : FREED_NODE;
}

AST_INDEX ast_get_father(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  if (n == nullptr) return ast_null_node;
  const AstNode* father = ListRecord(n->father);
  // An element's cell is skipped: its father is the list head.
  if (father != nullptr && !IsListRecord(n) && ListRecord(father->father) != nullptr) {
    return father->father;
  }
  return n->father;
}

// Sets the upward link only. The father's son slot is not changed, so callers must keep both
// directions in step; ast_put_son_n does both.
void ast_put_father(AST_INDEX node, AST_INDEX father) {
  if (AstNode* n = ast_node(node)) n->father = father;
}

STR_INDEX ast_get_symbol(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return n != nullptr && IsLeafRecord(n) ? n->sons[0] : 0;
}

void ast_put_symbol(AST_INDEX node, STR_INDEX symbol) {
  AstNode* n = ast_node(node);
  if (n == nullptr) return;
  if (!IsLeafRecord(n)) {
    std::fprintf(stderr, "Error in ast_put_symbol() -- node is not a leaf node\n");
    return;
  }
  n->sons[0] = symbol;
  // Each store counts as a use of the symbol. Import writes the slot directly instead, because its
  // counts are read with the string table.
  str_reuse_symbol(symbol);
}

int ast_get_meta_type(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_meta_type()", "meta_type") ? 0 : n->meta_type;
}

void ast_put_meta_type(AST_INDEX node, int meta_type) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_meta_type()", "meta_type")) {
    // The field is 16 bits wide and higher bits are dropped: 70000 is stored as 4464.
    n->meta_type = static_cast<std::uint16_t>(meta_type);
  }
}

int ast_get_status(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_status()", "status") ? 0 : n->status;
}

void ast_put_status(AST_INDEX node, int status) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_status()", "status")) {
    // Only the low 8 bits are kept, so 300 is stored as 44.
    n->status = static_cast<std::uint8_t>(status);
  }
}

int ast_get_real_type(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_real_type()", "real_type") ? 0 : n->type & 0x0F;
}

void ast_put_real_type(AST_INDEX node, int type) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_real_type()", "real_type")) {
    // Replaces the low nibble and keeps the converted type: with a byte of 0x53, storing 0x1C
    // gives 0x5C.
    n->type = static_cast<std::uint8_t>((n->type & 0xF0) | (type & 0x0F));
  }
}

int ast_get_converted_type(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_converted_type()", "converted_type") ? 0 : n->type >> 4;
}

void ast_put_converted_type(AST_INDEX node, int type) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_converted_type()", "converted_type")) {
    // Replaces the high nibble and keeps the real type: with a byte of 0x53, storing 7 gives 0x73.
    n->type = static_cast<std::uint8_t>((n->type & 0x0F) | ((type & 0x0F) << 4));
  }
}

// Unlike the neighbouring getters, this returns 0 for a list node without printing an error.
int ast_get_type_byte(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return n != nullptr && !IsListRecord(n) ? n->type : 0;
}

std::uint32_t ast_get_scratch(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_scratch()", "scratch") ? 0 : n->scratch;
}

void ast_put_scratch(AST_INDEX node, std::uint32_t value) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_scratch()", "scratch")) n->scratch = value;
}

int ast_get_display(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_display()", "display") ? 0 : n->display;
}

// Overwrites the whole field, including the parentheses bit, so ast_put_parens must come after
// this call if both are needed.
void ast_put_display(AST_INDEX node, int display) {
  AstNode* n = ast_node(node);
  if (!RejectListNode(n, "ast_put_display()", "display")) {
    n->display = static_cast<std::uint16_t>(display);
  }
}

bool ast_get_parens(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  return RejectListNode(n, "ast_get_parens()", "parens") ? false
                                                         : (n->display & kDisplayParens) != 0;
}

void ast_put_parens(AST_INDEX node, bool on) {
  AstNode* n = ast_node(node);
  if (RejectListNode(n, "ast_put_parens()", "parens")) return;
  // Parentheses share the field with the display value: 0x0005 becomes 0x8005 when on, and
  // ast_get_display then returns the value with that bit included.
  n->display =
      static_cast<std::uint16_t>(on ? n->display | kDisplayParens : n->display & ~kDisplayParens);
}

// Sons are numbered from 1. Leaves and list nodes have a count of 0, so any number is refused and
// a symbol or list link is never returned as a son.
AST_INDEX ast_get_son_n(AST_INDEX node, int son_number) {
  const AstNode* n = ast_node(node);
  if (n == nullptr) return ast_null_node;
  const int count = SonCountOf(n);
  if (son_number < 1 || son_number > count) {
    std::fprintf(stderr,
                 "Error in ast_get_son_n() -- tried to access son number %d, only %d sons "
                 "available\n",
                 son_number, count);
    return ast_null_node;
  }
  return n->sons[son_number - 1];
}

void ast_put_son_n(AST_INDEX node, int son_number, AST_INDEX son) {
  AstNode* n = ast_node(node);
  if (n == nullptr) return;
  const int count = SonCountOf(n);
  if (son_number < 1 || son_number > count) {
    std::fprintf(stderr,
                 "Error in ast_put_son_n() -- tried to access son number %d, only %d sons "
                 "available\n",
                 son_number, count);
    return;
  }
  AstNode* old = ast_node(n->sons[son_number - 1]);
  // Clearing the old son first also lets the same son be stored again without the warning below.
  // The check on father leaves alone a son that has already been moved elsewhere.
  if (old != nullptr && old->father == node) old->father = ast_null_node;
  if (AstNode* s = ast_node(son)) {
    // This is only a warning: the son is attached here anyway, and its former father still holds
    // it in a slot.
    if (s->father != ast_null_node) std::fprintf(stderr, "node not root of subtree\n");
    s->father = node;
  }
  n->sons[son_number - 1] = son;
}

int ast_which_son(AST_INDEX father, AST_INDEX son) {
  const AstNode* n = ast_node(father);
  // A null son is refused up front because it would otherwise match the first empty slot.
  if (n == nullptr || son == ast_null_node) return 0;
  const int count = SonCountOf(n);
  for (int i = 0; i < count; ++i) {
    if (n->sons[i] == son) return i + 1;
  }
  return 0;
}

// --- list-node fields ----------------------------------------------------------

AST_INDEX ast_get_head(AST_INDEX node) {
  AstNode* n = ListRecord(node);
  return n != nullptr ? HeadRecord(n)->handle : ast_null_node;
}

void ast_put_head(AST_INDEX node, AST_INDEX head) {
  AstNode* n = ListRecord(node);
  if (n == nullptr) {
    std::fprintf(stderr, "Error in ast_put_head() -- the node is not an AST_LIST_OF_NODES\n");
    return;
  }
  // The head is kept in the father field, which is where HeadRecord looks for it. On a head this
  // field is instead the link to the node above the list.
  n->father = head;
}

// Returns null quietly for anything but a list record, so loops over cells end there.
AST_INDEX ast_get_next(AST_INDEX node) {
  const AstNode* n = ListRecord(node);
  return n != nullptr ? n->sons[kNext] : ast_null_node;
}

// Links one way only; the caller sets the matching prev, and the head's first or last when an end
// of the list changes.
void ast_put_next(AST_INDEX node, AST_INDEX next) {
  AstNode* n = ListRecord(node);
  if (n == nullptr || (next != ast_null_node && ListRecord(next) == nullptr)) {
    std::fprintf(stderr,
                 "Error in ast_put_next() -- either node or next is not an AST_LIST_OF_NODES\n");
    return;
  }
  n->sons[kNext] = next;
}

AST_INDEX ast_get_prev(AST_INDEX node) {
  const AstNode* n = ListRecord(node);
  if (n == nullptr) {
    std::fprintf(stderr, "Error in ast_get_prev() -- node is not an AST_LIST_OF_NODES\n");
    return ast_null_node;
  }
  return n->sons[kPrev];
}

void ast_put_prev(AST_INDEX node, AST_INDEX prev) {
  AstNode* n = ListRecord(node);
  if (n == nullptr || (prev != ast_null_node && ListRecord(prev) == nullptr)) {
    std::fprintf(stderr,
                 "Error in ast_put_prev() -- either node or prev is not an AST_LIST_OF_NODES\n");
    return;
  }
  n->sons[kPrev] = prev;
}

AST_INDEX ast_get_first(AST_INDEX node) {
  AstNode* n = ListRecord(node);
  if (n == nullptr) {
    std::fprintf(stderr, "Error in ast_get_first() -- node is not part of a list\n");
    return ast_null_node;
  }
  // Works from a head or any of its cells, since both lead to the same head record.
  return HeadRecord(n)->sons[kNext];
}

void ast_put_first(AST_INDEX node, AST_INDEX first) {
  AstNode* n = ListRecord(node);
  if (n == nullptr || (first != ast_null_node && ListRecord(first) == nullptr)) {
    std::fprintf(stderr,
                 "Error in ast_put_first() -- either node or first is not part of a list\n");
    return;
  }
  // Only the head's link changes. Links between cells and the head's last cell are left for the
  // caller to update.
  HeadRecord(n)->sons[kNext] = first;
}

AST_INDEX ast_get_last(AST_INDEX node) {
  AstNode* n = ListRecord(node);
  if (n == nullptr) {
    std::fprintf(stderr, "Error in ast_get_last() -- node is not part of a list\n");
    return ast_null_node;
  }
  return HeadRecord(n)->sons[kPrev];
}

void ast_put_last(AST_INDEX node, AST_INDEX last) {
  AstNode* n = ListRecord(node);
  if (n == nullptr || (last != ast_null_node && ListRecord(last) == nullptr)) {
    std::fprintf(stderr, "Error in ast_put_last() -- either node or last is not part of a list\n");
    return;
  }
  HeadRecord(n)->sons[kPrev] = last;
}

AST_INDEX ast_get_son(AST_INDEX node) {
  const AstNode* n = ListRecord(node);
  return n != nullptr ? n->sons[kSon] : ast_null_node;
}

void ast_put_son(AST_INDEX node, AST_INDEX son) {
  if (AstNode* n = ListRecord(node)) n->sons[kSon] = son;
}

// Counts by walking from the first cell, so the cost grows with the list and a cell reports the
// length of its whole list. The chain must end in null for the loop to stop.
int ast_get_length(AST_INDEX node) {
  AstNode* n = ListRecord(node);
  if (n == nullptr) {
    std::fprintf(stderr, "Error in ast_get_length() -- node is not part of a list\n");
    return 0;
  }
  int length = 0;
  for (AST_INDEX cell = HeadRecord(n)->sons[kNext]; cell != ast_null_node;
       cell = ast_get_next(cell)) {
    ++length;
  }
  return length;
}

void ast_put_length(AST_INDEX /*node*/, int /*length*/) {
  std::fprintf(stderr, "Error in ast_put_length() -- there is no length field\n");
}

// --- error codes ------------------------------------------------------------------

void ast_put_error_code(AST_INDEX node, std::uint32_t code) {
  AstNode* n = ast_node(node);
  if (n == nullptr) return;
  auto& codes = Registry().error_codes;
  if (code != 0) {
    // The flag in the node and the map entry must change together: the getter trusts the flag and
    // skips the lookup when it is clear. A code of 0 means none and is never stored.
    n->node_type |= kNodeHasErrorCode;
    codes[node] = code;
  } else if ((n->node_type & kNodeHasErrorCode) != 0) {
    n->node_type &= kNodeTypeMask;
    codes.erase(node);
  }
}

std::uint32_t ast_get_error_code(AST_INDEX node) {
  const AstNode* n = ast_node(node);
  if (n == nullptr || (n->node_type & kNodeHasErrorCode) == 0) return 0;
  const auto& codes = Registry().error_codes;
  const auto found = codes.find(node);
  return found != codes.end() ? found->second : 0;
}

std::size_t ast_error_code_count() { return Registry().error_codes.size(); }

// --- side arrays ------------------------------------------------------------------

int ast_attach_side_array(Asttab* table, int width, const int* initial_values) {
  if (width > kSideArrayWidth) {
    std::fprintf(stderr,
                 "Error in ast_attach_side_array() -- the width requested, %d, is greater that "
                 "the maximum width, %d\n",
                 width, kSideArrayWidth);
    return 0;
  }
  if (table == nullptr || width < 1) return 0;
  Ast_stats& stats = table->stats;
  for (int base = 0; base + width <= kSideArrayWidth; ++base) {
    bool free_run = true;
    for (int slot = base; slot < base + width && free_run; ++slot) {
      free_run = stats.side_array_in_use[slot] == 0;
    }
    if (!free_run) continue;
    for (int i = 0; i < width; ++i) {
      const int value = initial_values != nullptr ? initial_values[i] : 0;
      // Every slot records the width of its block, nonzero to mark it used; ast_detach_side_array
      // reads it back to know how many slots to release.
      stats.side_array_in_use[base + i] = static_cast<std::uint32_t>(width);
      stats.side_array_initial_values[base + i] = value;
      // Nodes that already have arrays may hold values left by an earlier block in these slots, so
      // they are given the new initial values as well.
      for (std::uint32_t index : stats.SideArrayTable)
        table->side_arrays[index].slots[base + i] = value;
    }
    return base;
  }
  std::fprintf(stderr,
               "Error in ast_attach_side_array() -- Unable to find a block that is %d wide\n",
               width);
  return 0;
}

// The base must be the one returned when attaching, as the width is counted from it. Values stay
// in the arrays until the slots are attached again; detaching a free slot does nothing.
void ast_detach_side_array(Asttab* table, int base) {
  if (table == nullptr || base < 0 || base >= kSideArrayWidth) return;
  auto& in_use = table->stats.side_array_in_use;
  const int width = static_cast<int>(in_use[base]);
  for (int slot = base; slot < base + width && slot < kSideArrayWidth; ++slot) in_use[slot] = 0;
}

int ast_get_side_array(int base, AST_INDEX node, int offset) {
  const int slot = base + offset;
  if (!SideSlotInRange("ast_get_side_array()", slot)) return 0;
  const AstNode* n = ast_node(node);
  // A null or freed node has no owner, so the current table's initial value is returned for it.
  Asttab* table = n != nullptr ? ast_owner(node) : Registry().current;
  if (const SideArray* array = SideArrayOf(n, table)) return array->slots[slot];
  return table != nullptr ? table->stats.side_array_initial_values[slot] : 0;
}

void ast_put_side_array(int base, AST_INDEX node, int offset, int value) {
  const int slot = base + offset;
  if (!SideSlotInRange("ast_put_side_array()", slot)) return;
  AstNode* n = ast_node(node);
  if (n == nullptr) return;
  Asttab* owner = ast_owner(node);
  SideArray* array = SideArrayOf(n, owner);
  // Storage is created on the first write only; until then all reads of the node give the table's
  // initial values.
  if (array == nullptr) array = &NewSideArray(n, owner);
  array->slots[slot] = value;
}

// --- whole subtrees --------------------------------------------------------------

void ast_zero_scratch(AST_INDEX node) {
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack.
  std::vector<AST_INDEX> pending{node};
  while (!pending.empty()) {
    AstNode* n = ast_node(pending.back());
    pending.pop_back();
    if (n == nullptr) continue;
    // A list record whose father is also a list is a cell; this matters when the walk starts at
    // one, because the loop below pushes elements rather than cells.
    if (IsListRecord(n) && ListRecord(n->father) != nullptr) {
      pending.push_back(n->sons[kSon]);  // a cell: go on with its element
      continue;
    }
    if (IsListRecord(n)) {
      for (AST_INDEX cell = n->sons[kNext]; cell != ast_null_node; cell = ast_get_next(cell)) {
        pending.push_back(ast_get_son(cell));
      }
      continue;
    }
    n->scratch = 0;
    const int count = SonCountOf(n);
    for (int i = 0; i < count; ++i) pending.push_back(n->sons[i]);
  }
}

}  // namespace korvex
