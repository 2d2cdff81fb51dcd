// Which lines of a parsed module are in error, and why.
#include "syntax/text_error_lines.h"

#include "language/semantic_errors.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"
#include "syntax/statement_token.h"
#include "syntax/string_table.h"

namespace korvex {

namespace {

constexpr const char* kMessageStart = ">>> ";

std::string NodeTypeName(AST_INDEX node) { return ast_node_type_name(ast_get_node_type(node)); }

// The program unit whose body ends with `node`, or null.
AST_INDEX ScopeEndedBy(AST_INDEX node) {
  const AST_INDEX scope = find_scope(tree_out(node));
  if (scope == ast_null_node || ast_get_node_type(scope) == GLOBAL) return ast_null_node;
  return in_to_end(scope) == node ? scope : ast_null_node;
}

int SemanticCodeOf(AST_INDEX node) { return static_cast<int>(ast_get_error_code(node) & 0xFFFFu); }

// A main program without PROGRAM statement has no opening line: its END is
// the only line that can show an error of the unit.
bool HasNoOpeningLine(AST_INDEX node) {
  return is_scope(node) && (ast_get_display(node) & kDisplayHidden) != 0;
}

}  // namespace

bool ParseErrorLines::IsErroneous(AST_INDEX node, int bracket) {
  if (ast_get_node_type(node) == ERROR) return true;
  if (GetParseErrorCode(node) != 0) return bracket != kClosingLine || is_scope(node);
  if (SemanticCodeOf(node) != 0) return bracket != kClosingLine || HasNoOpeningLine(node);
  const AST_INDEX scope = ScopeEndedBy(node);
  return scope != ast_null_node && GetParseErrorCode(scope) != 0;
}

std::string ParseErrorLines::ErrorMessage(AST_INDEX node, int bracket) {
  std::string message = kMessageStart;
  if (ast_get_node_type(node) == ERROR) {
    return message + string_table_get_text(ast_get_symbol(ast_get_son_n(node, 1)));
  }
  if (GetParseErrorCode(node) != 0) {
    if (bracket == kClosingLine) return message + "Missing end statement for " + NodeTypeName(node);
    if (bracket == kOpeningLine) {
      return message + "No matching end statement for " + NodeTypeName(node);
    }
    return message;
  }
  if (SemanticCodeOf(node) != 0) return message + ft_SemanticErrorMessage(SemanticCodeOf(node));
  const AST_INDEX scope = ScopeEndedBy(node);
  if (scope != ast_null_node && GetParseErrorCode(scope) != 0) {
    return message + "Missing end statement for " + NodeTypeName(scope);
  }
  return message;
}

}  // namespace korvex
