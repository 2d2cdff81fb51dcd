// Shared helpers of the unparser tests: builders for the leaves and nodes the
// tests need and the unparsed text of a subtree.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ast_test_support.h"
#include "syntax/export.h"
#include "syntax/parse_errors.h"
#include "syntax/string_table.h"
#include "syntax/unparser.h"

namespace korvex::testing_support {

// Whether two trees (in the current table) hold the same program: the same
// node types, and the same texts in identifiers, constants and labels.
// Comment lines are left out of the comparison, since a comment wider than
// the output is written as several.
inline bool SameProgram(AST_INDEX a, AST_INDEX b) {
  auto statements = [](AST_INDEX list) {
    std::vector<AST_INDEX> kept;
    for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) {
      if (ast_get_node_type(e) != COMMENT) kept.push_back(e);
    }
    return kept;
  };
  std::vector<std::pair<AST_INDEX, AST_INDEX>> pending{{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    const int type = ast_get_node_type(x);
    if (type != ast_get_node_type(y)) return false;
    if (x == ast_null_node) continue;
    if (is_list(x)) {
      const std::vector<AST_INDEX> xs = statements(x);
      const std::vector<AST_INDEX> ys = statements(y);
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(xs[i], ys[i]);
    } else if (is_leaf_node(x)) {
      if (std::string(string_table_get_text(ast_get_symbol(x))) !=
          string_table_get_text(ast_get_symbol(y))) {
        return false;
      }
    } else {
      for (int i = 1; i <= ast_son_count(type); ++i) {
        pending.emplace_back(ast_get_son_n(x, i), ast_get_son_n(y, i));
      }
    }
  }
  return true;
}

class UnparseTest : public AstTest {
 protected:
  static AST_INDEX Label(const char* digits) { return gen_leaf(LABEL_DEF, digits, 14); }
  static AST_INDEX LabelRef(const char* digits) { return gen_leaf(LABEL_REF, digits, 15); }
  static AST_INDEX Str(const char* quoted) { return gen_leaf(CONSTANT, quoted, 10); }
  static AST_INDEX TextLeaf(const char* text) { return gen_leaf(TEXT, text, 2); }
  static AST_INDEX Comment(const char* text) {
    return gen_node(COMMENT, text != nullptr ? TextLeaf(text) : ast_null_node);
  }
  static AST_INDEX Unary(int type, AST_INDEX a) { return gen_node(type, a); }
  static AST_INDEX Parens(AST_INDEX node) {
    ast_put_parens(node, true);
    return node;
  }
  static AST_INDEX NoComma(AST_INDEX node) {
    ast_put_display(node, ast_get_display(node) | 0x1);
    return node;
  }
  static AST_INDEX Hidden(AST_INDEX node) {
    ast_put_display(node, ast_get_display(node) | 0x2);
    return node;
  }
  static AST_INDEX Sub(const char* name, std::initializer_list<AST_INDEX> args) {
    return gen_node(SUBSCRIPT, Id(name), List(args));
  }
  static AST_INDEX Subroutine(const char* name, AST_INDEX formals, AST_INDEX body) {
    return gen_node(SUBROUTINE, ast_null_node, ast_null_node, Id(name), formals, body);
  }
  static void SetParseError(AST_INDEX node, int code) { SetParseErrorCode(node, code); }

  // The lines of a subtree, joined with newlines.
  static std::string Lines(AST_INDEX node) {
    std::string joined;
    for (const std::string& line : unp_UnparseToStrings(node)) joined += line + "\n";
    return joined;
  }
  // The single line of a simple statement, or the text of an expression
  // (rendered as the value of an assignment, without "      x = ").
  static std::string Line(AST_INDEX stmt) {
    const std::vector<std::string> lines = unp_UnparseToStrings(stmt);
    return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
  }
  // The tree at `root` written to a file with the translation's settings,
  // read back.
  static std::string ExportTree(AST_INDEX root) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    const CommentHandlers handlers = TranslationCommentHandlers();
    EXPECT_EQ(unp_ExportTreeToFile(root, file, kTranslationContinuation, &handlers), 0);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
  }
  static std::string Expr(AST_INDEX expr) {
    const std::string line = Line(Assign("x", expr));
    return line.substr(std::string("      x = ").size());
  }
};

}  // namespace korvex::testing_support
