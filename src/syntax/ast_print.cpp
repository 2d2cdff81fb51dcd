// Debug print of subtrees, walked with an explicit stack.
#include "syntax/ast_print.h"

#include <utility>
#include <vector>

#include "syntax/ast_list.h"

namespace korvex {
namespace {

// Turns a subtree into indented text in preorder. PrintTree keeps a stack of nodes with their
// depths, and PrintLine formats each live node popped from it, so a father's line comes before
// those of its sons. The three public functions differ only in the stream they write to and in
// whether side-array values are added.
void PrintLine(AST_INDEX node, int depth, bool with_sides, std::FILE* file) {
  // An empty string padded to twice the depth makes the indent, so depth 3 gives six blanks.
  std::fprintf(file, "%*s", 2 * depth, "");
  const char* name = ast_node_type_name(ast_get_node_type(node));
  if (is_list_node(node)) {
    std::fprintf(file, "%s [%d] ", name, static_cast<int>(node));
  } else {
    std::fprintf(file, "%s [%d,%d] ", name, static_cast<int>(node), ast_get_meta_type(node));
    if (const int real = ast_get_real_type(node)) {
      std::fprintf(file, "R%s ", gen_type_get_text_short(real));
    }
    if (const int converted = ast_get_converted_type(node)) {
      std::fprintf(file, "C%s ", gen_type_get_text_short(converted));
    }
    const STR_INDEX symbol = ast_get_symbol(node);
    const char* text = string_table_get_text(symbol);
    if (is_leaf_node(node) && text[0] != '\0') {
      std::fprintf(file, "%d:\"%s\" ", static_cast<int>(symbol), text);
    }
  }
  const Asttab* owner = ast_owner(node);
  if (with_sides && owner != nullptr) {
    std::fprintf(file, "sides: ");
    for (int slot = 0; slot < kSideArrayWidth; ++slot) {
      // Slots not in use are left out, so the values printed are not numbered by slot.
      if (owner->stats.side_array_in_use[slot] != 0) {
        std::fprintf(file, "%d ", ast_get_side_array(0, node, slot));
      }
    }
  }
  std::fprintf(file, "\n");
}

void PrintTree(AST_INDEX tree, bool with_sides, std::FILE* file) {
  // Sons and elements are pushed last first, so the first one is popped, and its whole subtree
  // printed, before its next sibling.
  std::vector<std::pair<AST_INDEX, int>> pending{{tree, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (ast_node(node) == nullptr) continue;
    PrintLine(node, depth, with_sides, file);
    if (is_list(node)) {
      for (AST_INDEX elem = list_last(node); elem != ast_null_node; elem = list_prev(elem)) {
        pending.emplace_back(elem, depth + 1);
      }
    } else if (!is_list_node(node)) {
      // A list cell that is not itself a list reaches neither branch and prints only its own line.
      for (int i = ast_son_count(ast_get_node_type(node)); i >= 1; --i) {
        pending.emplace_back(ast_node(node)->sons[i - 1], depth + 1);
      }
    }
  }
}

}  // namespace

void tree_print(AST_INDEX tree) { PrintTree(tree, false, stderr); }
void tree_print_to_file(AST_INDEX tree, std::FILE* file) { PrintTree(tree, false, file); }
void tree_print_with_side_arrays(AST_INDEX tree, std::FILE* file) { PrintTree(tree, true, file); }

}  // namespace korvex
