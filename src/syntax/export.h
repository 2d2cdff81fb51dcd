// Writing unparsed lines as fixed-form Fortran: the 72-column cut with
// continuation lines, the cap on leading blanks of deeply nested lines, and
// comments written through handlers that the caller supplies.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/unparser.h"

namespace korvex {

// What to do with comment lines. Without handlers (or without
// `is_significant`) no comment is significant: it is written as rendered.
struct CommentHandlers {
  // Whether the comment's text is to be kept as it stands.
  std::function<bool(std::string_view text)> is_significant;
  // The text written in place of a significant comment's mark (column 1 of
  // its text, which is the whole source line); without it the comment is
  // written as it stands.
  std::function<std::string(std::string_view text)> prefix;
  // The text written before each further piece of a long significant comment.
  std::function<std::string(std::string_view text, std::string_view rest)> wrap_prefix;
};

// Receives each output line (without its newline); a non-zero result stops
// the export and is passed back.
using ExportLineWriter = std::function<int(std::string_view line)>;

// Leading blanks beyond this many are dropped from a statement line.
inline constexpr std::size_t kMaxLeadingBlanks = 30;
inline constexpr std::size_t kStatementWidth = 72;
inline constexpr std::size_t kCommentWidth = 80;
// The width when continuation lines are not wanted (continuation ' ').
inline constexpr std::size_t kUncutWidth = 1024;
// A continuation character that asks for the digits 1, 2, ... 9, 0, 1, ...
inline constexpr char kNumberedContinuation = 'n';

// The settings of derivative output: every comment significant, written
// behind "C" (also before each further piece).
CommentHandlers TranslationCommentHandlers();
inline constexpr char kTranslationContinuation = '*';

// Writes one line (the node it shows and its rendered characters).
int unp_ExportLine(AST_INDEX node, std::string_view rendered, char continuation,
                   const CommentHandlers* handlers, const ExportLineWriter& writer);

// Renders and writes every line in order; returns 0 or the first non-zero
// result of the writer.
int unp_ExportLines(const std::vector<UnparseLine>& lines, char continuation,
                    const CommentHandlers* handlers, const ExportLineWriter& writer);

// A writer that puts each line and a newline on `file`; -1 on a write error.
ExportLineWriter FileLineWriter(std::FILE* file);

// The line step over `root` and the export of its lines to `file`.
int unp_ExportTreeToFile(AST_INDEX root, std::FILE* file, char continuation,
                         const CommentHandlers* handlers);

}  // namespace korvex
