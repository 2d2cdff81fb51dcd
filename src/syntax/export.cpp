// Cutting rendered lines into fixed-form output lines.
#include "syntax/export.h"

#include <algorithm>

#include "syntax/ast_node_types.h"
#include "syntax/string_table.h"

namespace korvex {

namespace {

// Cuts unparsed lines to the width of the output form and hands each piece to a writer.
// unp_ExportTreeToFile unparses the tree into lines, unp_ExportLines renders them one by one, and
// unp_ExportLine does the cutting. Comments can be taken from their source text through caller
// handlers instead of the rendered text. A non-zero writer result stops the work at once and
// travels back through all callers.
constexpr std::string_view kCommentMark = "C";
constexpr std::string_view kContinuationIndent = "     ";

std::string_view CommentText(AST_INDEX comment) {
  const AST_INDEX text = ast_get_son_n(comment, 1);
  if (text == ast_null_node) return {};
  return string_table_get_text(ast_get_symbol(text));
}

std::string_view DropExcessBlanks(std::string_view text) {
  // Text of blanks only gives no position, so its own length is the count. With 36 leading blanks,
  // 6 are dropped and 30 remain.
  const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
  if (blanks > kMaxLeadingBlanks) text.remove_prefix(blanks - kMaxLeadingBlanks);
  return text;
}

// The start of the n-th further line (n from 1) of a statement.
std::string ContinuationLead(char continuation, int n) {
  std::string lead(kContinuationIndent);
  // Five blanks put the mark in column 6. Numbered marks use the last digit of n, so the tenth
  // further line gets 0.
  lead += continuation == kNumberedContinuation ? static_cast<char>('0' + n % 10) : continuation;
  return lead;
}

}  // namespace

CommentHandlers TranslationCommentHandlers() {
  CommentHandlers handlers;
  handlers.is_significant = [](std::string_view) { return true; };
  handlers.prefix = [](std::string_view) { return std::string(kCommentMark); };
  handlers.wrap_prefix = [](std::string_view, std::string_view) {
    return std::string(kCommentMark);
  };
  return handlers;
}

int unp_ExportLine(AST_INDEX node, std::string_view rendered, char continuation,
                   const CommentHandlers* handlers, const ExportLineWriter& writer) {
  const bool is_comment = ast_get_node_type(node) == COMMENT;
  const std::string_view comment = is_comment ? CommentText(node) : std::string_view();
  const bool significant = is_comment && handlers != nullptr && handlers->is_significant &&
                           handlers->is_significant(comment);
  std::string_view piece = significant ? comment : DropExcessBlanks(rendered);
  std::string lead;
  if (significant && handlers->prefix) {
    // A comment's text is its whole source line: the prefix takes the place
    // of the comment mark in column 1.
    lead = handlers->prefix(comment);
    piece.remove_prefix(std::min<std::size_t>(1, piece.size()));
  }
  // The width includes the lead. A statement of 150 characters is cut into 72, then 66 behind a
  // lead of six, then the remaining 12.
  const std::size_t width =
      continuation == ' ' ? kUncutWidth : (is_comment ? kCommentWidth : kStatementWidth);
  for (int n = 1;; ++n) {
    // Each line takes at least one character, so a lead as wide as the line
    // cannot stall the cut.
    const std::size_t room = width > lead.size() ? width - lead.size() : 1;
    const std::size_t take = std::min(room, piece.size());
    std::string out = lead;
    out.append(piece.substr(0, take));
    piece.remove_prefix(take);
    // The writer runs before the test for the end, so an empty line is still written once.
    if (const int result = writer(out); result != 0) return result;
    if (piece.empty()) return 0;
    if (!is_comment) {
      lead = ContinuationLead(continuation, n);
    } else if (significant && handlers->wrap_prefix) {
      lead = handlers->wrap_prefix(comment, piece);
    } else {
      lead = std::string(kCommentMark);
    }
  }
}

int unp_ExportLines(const std::vector<UnparseLine>& lines, char continuation,
                    const CommentHandlers* handlers, const ExportLineWriter& writer) {
  for (const UnparseLine& line : lines) {
    const std::string text = unp1_UnparseText(line);
    if (const int result = unp_ExportLine(line.node, text, continuation, handlers, writer);
        result != 0) {
      return result;
    }
  }
  return 0;
}

ExportLineWriter FileLineWriter(std::FILE* file) {
  // The writer keeps only the pointer, so the file must stay open as long as the writer is used;
  // closing it is left to the caller.
  return [file](std::string_view line) {
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return -1;
    return std::fputc('\n', file) == EOF ? -1 : 0;
  };
}

int unp_ExportTreeToFile(AST_INDEX root, std::FILE* file, char continuation,
                         const CommentHandlers* handlers) {
  std::vector<UnparseLine> lines;
  // The tree is unparsed in full before the first line is written.
  unp2_Unparse(root, 0, lines);
  return unp_ExportLines(lines, continuation, handlers, FileLineWriter(file));
}

}  // namespace korvex
