// A compact, handle-free dump of a syntax tree for golden comparisons: one
// line per node, two blanks of indentation per level, "-" for a null son.
// A node shows its type, its text in quotes (leaves), its string class after
// '#', and the flags the parser sets: "(..)" parentheses, "nocomma",
// "hidden", "parse-error=N".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "syntax/ast_list.h"
#include "syntax/parse_errors.h"
#include "syntax/statement_token.h"
#include "util/string_buffer.h"

namespace korvex {

inline std::string DumpNode(AST_INDEX node) {
  if (node == ast_null_node) return "-";
  if (is_list(node)) return "LIST";
  std::string line = ast_node_type_name(ast_get_node_type(node));
  if (is_leaf_node(node)) {
    const STR_INDEX symbol = ast_get_symbol(node);
    const char* text = string_table_get_text(symbol);
    if (text[0] != '\0') line += Format(" \"%s\"#%d", text, str_get_type(symbol));
  }
  const int display = ast_get_display(node);
  if (ast_get_parens(node)) line += " (..)";
  if ((display & kDisplayNoComma) != 0) line += " nocomma";
  if ((display & kDisplayHidden) != 0) line += " hidden";
  if (const int code = GetParseErrorCode(node)) line += Format(" parse-error=%d", code);
  return line;
}

inline std::string DumpTree(AST_INDEX root) {
  std::string out;
  std::vector<std::pair<AST_INDEX, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    out += std::string(2 * depth, ' ') + DumpNode(node) + "\n";
    if (node == ast_null_node) continue;
    std::vector<AST_INDEX> children;
    if (is_list(node)) {
      for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) {
        children.push_back(e);
      }
    } else {
      for (int i = 1; i <= ast_son_count(ast_get_node_type(node)); ++i) {
        children.push_back(ast_get_son_n(node, i));
      }
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      pending.emplace_back(*it, depth + 1);
    }
  }
  return out;
}

}  // namespace korvex
