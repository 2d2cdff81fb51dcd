// Node constructors and statement-part helpers.
#include "syntax/ast_gen.h"

#include <cstdio>

#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Null, list nodes and types without a table row all give null here, so the callers need only one
// check before they read a flag or a son descriptor.
const nodedef_t* RowOfNode(AST_INDEX node) {
  if (ast_node(node) == nullptr || is_list_node(node)) return nullptr;
  return ast_node_def(ast_get_node_type(node));
}

// Placeholders are skipped, so one built by ph_from_mtype keeps its meta type when gen_node puts
// it into another node.
void Mark(AST_INDEX node, int meta_type, int status) {
  if (ast_get_node_type(node) == PLACE_HOLDER) return;  // keeps what it stands for
  ast_put_meta_type(node, meta_type);
  ast_put_status(node, status);
}

// Gives `son` (or every element when it is a list) the meta type and status.
void MarkSon(AST_INDEX son, int meta_type, int status) {
  if (is_list(son)) {
    for (AST_INDEX elem = list_first(son); elem != ast_null_node; elem = list_next(elem)) {
      Mark(elem, meta_type, status);
    }
  } else if (son != ast_null_node) {
    Mark(son, meta_type, status);
  }
}

// An optional son without the placeholder flag is left unmarked and keeps whatever meta type and
// status it already had. The other sons get the meta type of their position, with the status
// required or optional.
void MarkByDescriptor(AST_INDEX son, std::uint16_t descriptor) {
  const int meta_type = descriptor & kSonMetaMask;
  if ((descriptor & kSonOptional) == 0) {
    MarkSon(son, meta_type, kStatusRequired);
  } else if ((descriptor & kSonOptionalPlaceholder) != 0) {
    MarkSon(son, meta_type, kStatusOptional);
  }
}

// The descriptor leads to one of four results: null for an optional son without the placeholder
// flag, an empty list, a bare placeholder, or a list holding one placeholder. The null case is
// tested first, so it wins even when the son is a list.
AST_INDEX PlaceholderFor(std::uint16_t descriptor) {
  const bool optional = (descriptor & kSonOptional) != 0;
  if (optional && (descriptor & kSonOptionalPlaceholder) == 0) return ast_null_node;
  if ((descriptor & kSonIsList) != 0 && (descriptor & kSonEmptyList) != 0) {
    return list_create(ast_null_node);
  }
  const AST_INDEX placeholder = ph_from_mtype(descriptor & kSonMetaMask);
  // The status is set by hand because ph_from_mtype stores only the meta type, and Mark would pass
  // over a placeholder.
  ast_put_status(placeholder, optional ? kStatusOptional : kStatusRequired);
  return (descriptor & kSonIsList) != 0 ? list_create(placeholder) : placeholder;
}

int TypeOf(AST_INDEX node) { return ast_get_node_type(node); }

}  // namespace

AST_INDEX gen_node(int node_type, std::initializer_list<AST_INDEX> sons) {
  const nodedef_t* row = ast_node_def(node_type);
  // The loop below indexes the row's descriptors by son position, so a null row or a wrong count
  // must stop here. A son left out on purpose is still passed, as ast_null_node.
  KORVEX_ASSERT(row != nullptr && static_cast<int>(sons.size()) == row->number_of_sons);
  const AST_INDEX node = ast_alloc(node_type);
  int i = 0;
  for (AST_INDEX son : sons) {
    MarkByDescriptor(son, row->sons[i]);
    // Sons are numbered from 1 but their descriptors from 0, so descriptor 0 belongs to son 1.
    ast_put_son_n(node, i + 1, son);
    ++i;
  }
  return node;
}

AST_INDEX gen_new_node(int node_type) {
  const nodedef_t* row = ast_node_def(node_type);
  if (row == nullptr) return ast_alloc(node_type);  // reports the unknown type
  const AST_INDEX node = ast_alloc(node_type);
  for (int i = 0; i < row->number_of_sons; ++i) {
    ast_put_son_n(node, i + 1, PlaceholderFor(row->sons[i]));
  }
  return node;
}

AST_INDEX ph_from_mtype(int meta_type) {
  const AST_INDEX placeholder = ast_alloc(PLACE_HOLDER);
  // The mask keeps bits 0 to 7 and bit 9 and clears bit 8, so 0x3FF is stored as 0x2FF.
  ast_put_meta_type(placeholder, meta_type & 0x2FF);
  return placeholder;
}

AST_INDEX gen_leaf(int node_type, const char* text, int string_class) {
  const AST_INDEX leaf = ast_alloc(node_type);
  ast_put_symbol(leaf, string_table_put_text(text, string_class));
  return leaf;
}

namespace {

struct SonOfType {
  int node_type;
  int son;
};

// Where the inner statement list of each compound node sits.
constexpr SonOfType kStatementListSon[] = {
    {GLOBAL, 1},     {FUNCTION, 6},   {PROGRAM, 4},  {BLOCK_DATA, 4},    {DEBUG, 4},
    {SUBROUTINE, 5}, {DO, 5},         {PARALLEL, 5}, {DO_ALL, 5},        {PARALLELLOOP, 5},
    {IF, 3},         {LOGICAL_IF, 3}, {GUARD, 3},    {PARALLEL_CASE, 3},
};

// Name positions differ by type: a FUNCTION has its name at son 4, its formals at 5 and its
// statements at 6, while a SUBROUTINE has each of them one place earlier.
constexpr SonOfType kNameSon[] = {
    {FUNCTION, 4}, {PROGRAM, 3}, {SUBROUTINE, 3}, {BLOCK_DATA, 3}, {ENTRY, 2},
};

// PROGRAM and BLOCK_DATA are left out: get_formals_in_entry answers null for them before the
// lookup, and put_formals_in_entry rejects them.
constexpr SonOfType kFormalsSon[] = {{FUNCTION, 5}, {SUBROUTINE, 4}, {ENTRY, 3}};

// These positions repeat those in kStatementListSon and must change together with them. The
// shorter table makes the scope functions assert on a loop or an IF.
constexpr SonOfType kScopeBodySon[] = {
    {GLOBAL, 1}, {FUNCTION, 6}, {PROGRAM, 4}, {BLOCK_DATA, 4}, {SUBROUTINE, 5},
};

template <std::size_t N>
int SonFor(const SonOfType (&table)[N], int node_type) {
  for (const SonOfType& row : table) {
    if (row.node_type == node_type) return row.son;
  }
  // Sons count from 1, so 0 can stand for a type that is not in the table.
  return 0;
}

}  // namespace

AST_INDEX gen_get_stmt_list(AST_INDEX node) {
  // The compound flag comes from the node table but the position from kStatementListSon, so a new
  // compound type needs an entry in both.
  const int son = SonFor(kStatementListSon, TypeOf(node));
  return son != 0 ? ast_get_son_n(node, son) : ast_null_node;
}

AST_INDEX gen_get_loop_control(AST_INDEX node) {
  KORVEX_ASSERT(is_loop(node));
  return ast_get_son_n(node, 4);
}

AST_INDEX get_name_in_entry(AST_INDEX node) {
  const int son = SonFor(kNameSon, TypeOf(node));
  return son != 0 ? ast_get_son_n(node, son) : ast_null_node;
}

AST_INDEX get_formals_in_entry(AST_INDEX node) {
  const int type = TypeOf(node);
  if (type == PROGRAM || type == BLOCK_DATA) return ast_null_node;
  const int son = SonFor(kFormalsSon, type);
  KORVEX_ASSERT(son != 0);
  return ast_get_son_n(node, son);
}

void put_formals_in_entry(AST_INDEX node, AST_INDEX list) {
  const int son = SonFor(kFormalsSon, TypeOf(node));
  if (son == 0) {
    std::fprintf(stderr, "put_formals_in_entry: not invoked with FUNCTION, SUBROUTINE or ENTRY.\n");
    // The condition is already known to be false in this branch, so the message above is printed
    // before the assertion fails.
    KORVEX_ASSERT(son != 0);
  }
  ast_put_son_n(node, son, list);
}

AST_INDEX get_stmts_in_scope(AST_INDEX scope) {
  const int son = SonFor(kScopeBodySon, TypeOf(scope));
  KORVEX_ASSERT(son != 0);
  return ast_get_son_n(scope, son);
}

void put_stmts_in_scope(AST_INDEX scope, AST_INDEX list) {
  const int son = SonFor(kScopeBodySon, TypeOf(scope));
  KORVEX_ASSERT(son != 0);
  ast_put_son_n(scope, son, list);
}

bool is_scope(AST_INDEX node) {
  const int type = TypeOf(node);
  // The range test relies on the scope types being numbered without a gap or a stranger between
  // GLOBAL and BLOCK_DATA.
  return ast_node(node) != nullptr && type >= GLOBAL && type <= BLOCK_DATA;
}

// A scope is its own answer; the climb starts at the node itself and gives null when nothing above
// it is a scope.
AST_INDEX find_scope(AST_INDEX node) {
  while (node != ast_null_node && !is_scope(node)) node = tree_out(node);
  return node;
}

bool is_statement(AST_INDEX node) {
  const nodedef_t* row = RowOfNode(node);
  return row != nullptr && row->statement;
}

bool is_compound(AST_INDEX node) {
  const nodedef_t* row = RowOfNode(node);
  return row != nullptr && row->compound;
}

// The search starts above the node, so it never returns the node itself. A statement yields the
// nearest compound node around it, such as the IF that holds it; anything else, such as an
// operand, yields the statement it belongs to.
AST_INDEX out(AST_INDEX node) {
  const bool from_statement = is_statement(node);
  for (AST_INDEX up = tree_out(node); up != ast_null_node; up = tree_out(up)) {
    if (from_statement ? is_compound(up) : is_statement(up)) return up;
  }
  return ast_null_node;
}

AST_INDEX in_to_end(AST_INDEX node) {
  if (!is_compound(node)) return ast_null_node;
  return list_last(gen_get_stmt_list(node));
}

namespace {

// The son descriptor of the position `node` (or the list holding it) fills.
int ProperDescriptor(AST_INDEX node) {
  // An element has no descriptor of its own: it takes that of the son position filled by its whole
  // list, so the search for the father starts at the list head.
  const AST_INDEX position = in_list(node) ? list_head(node) : node;
  const AST_INDEX father = ast_get_father(position);
  const nodedef_t* row = RowOfNode(father);
  const int son = ast_which_son(father, position);
  // A descriptor is an unsigned 16-bit value and 0 is a legal one, so -1 marks a node whose
  // position cannot be found.
  return row != nullptr && son > 0 ? row->sons[son - 1] : -1;
}

}  // namespace

int get_proper_meta_type(AST_INDEX node) {
  const int descriptor = ProperDescriptor(node);
  return descriptor >= 0 ? descriptor & kSonMetaMask : 0;
}

int get_proper_status(AST_INDEX node) {
  const int descriptor = ProperDescriptor(node);
  // This test must come before the flag test, because -1 has every bit set and would read as
  // optional.
  if (descriptor < 0) return kStatusNotSet;
  return (descriptor & kSonOptional) != 0 ? kStatusOptional : kStatusRequired;
}

}  // namespace korvex
