// The unparser: writes a syntax tree back as fixed-form Fortran text.
//
// The line step (unp2_Unparse) walks a subtree and yields one line record per
// simple statement, comment, and opening or closing line of a compound
// statement, each with its nesting indentation. The text step (unp1_Unparse)
// renders one line record into 16-bit characters (the character in the low
// byte, a style in the high byte) through the node and line templates.
// Both act on the current tree table.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/unparse_templates.h"

namespace korvex {

// How a line stands in its compound statement.
inline constexpr int kBracketSimple = 0;
inline constexpr int kBracketOpen = 1;
inline constexpr int kBracketClose = 2;

inline constexpr int kLineParts = 5;

// One text line of a module.
struct UnparseLine {
  AST_INDEX node = ast_null_node;  // the node the line shows
  int bracket = kBracketSimple;
  LineTemplate key = LineTemplate::kNode;     // which template renders it
  std::array<AST_INDEX, kLineParts> parts{};  // %1 .. %5 of a line template
  int indent = 0;                             // nesting indentation in columns
  int conceal = 0;
  int tag = 0;
};

// The characters of a rendered line: character in the low byte, style above.
using RenderedText = std::u16string;

enum UnparseMode : int {
  UNPARSE_TEXT = 0,      // render
  UNPARSE_MAP_NODE = 1,  // first and last character position of a node
  UNPARSE_MAP_CHAR = 2,  // the node that produced a character position
  UNPARSE_EXPAND = 3,    // placeholder expansions (an editor's; not built)
};

// The line step for the subtree at `node`, appending to `lines`.
void unp2_Unparse(AST_INDEX node, int indent, std::vector<UnparseLine>& lines);

// The text step: renders one line.
void unp1_Unparse(const UnparseLine& line, RenderedText& text);
// The rendered line as plain characters (styles dropped).
std::string unp1_UnparseText(const UnparseLine& line);
// Renders the line and reports the first and last character positions that
// `node` produced; false when it produced none.
bool unp1_NodeToText(const UnparseLine& line, AST_INDEX node, int& first, int& last);
// The innermost node whose template produced character `position`; null when
// the position lies beyond the line.
AST_INDEX unp1_TextToNode(const UnparseLine& line, int position);

// First and last line (indices into `lines`) that show `node` or a node below
// it, and the indentation of the first; false when no line shows it.
bool unp2_NodeToText(const std::vector<UnparseLine>& lines, AST_INDEX node, int& first_line,
                     int& last_line, int& indent);
// The node a line shows; null outside the lines.
AST_INDEX unp2_TextToNode(const std::vector<UnparseLine>& lines, int line);

// Whether an expression node is written in parentheses: its parenthesis flag,
// or the precedence of an operator against its operator father.
bool unp_NeedsParens(AST_INDEX node);

// Convenience: the line step over `root` and the text step of every line,
// one plain string per line.
std::vector<std::string> unp_UnparseToStrings(AST_INDEX root);

}  // namespace korvex
