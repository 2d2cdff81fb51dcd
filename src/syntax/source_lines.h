// Physical lines of fixed-form Fortran source: reading one line, expanding a
// tab in the label field, the 72-column card, comment and continuation lines,
// and recognising INCLUDE lines.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Separates the pieces of a continued statement text and ends every statement
// text; the lexer reads it as a blank.
inline constexpr char kEndOfLineMark = '\x02';

// Columns of the fixed-form card.
inline constexpr std::size_t kCardColumns = 72;
inline constexpr std::size_t kLabelFieldColumns = 6;

enum class LineKind { kComment, kContinuation, kInitial };

struct PhysicalLine {
  std::string text;  // comment: as read; otherwise tab-expanded and cut/padded
  LineKind kind = LineKind::kInitial;
};

// Reads the next line of `file` (newline and a trailing carriage return
// dropped). Returns nullopt at the end of the file when no characters were
// left on the last line.
std::optional<std::string> ReadRawLine(std::FILE* file);

// Turns a raw line into a classified physical line: comments keep their text
// (a line that is blank up to a "!" gets "!" in column 1); other lines have a
// tab in columns 1-6 expanded so the next character lands in column 7, and,
// unless they are such tab lines, are cut or padded to exactly 72 columns.
PhysicalLine ClassifyLine(std::string_view raw);

// The file name of an INCLUDE line (a statement text of at least 7 columns
// holding, from column 7, the word INCLUDE and a quoted name), or nullopt.
std::optional<std::string> IncludeFileName(std::string_view statement_text);

// The path under which an included name is opened: an absolute name as it is,
// any other name relative to the directory of the including file.
std::string ResolveIncludePath(std::string_view including_file, std::string_view name);

}  // namespace korvex
