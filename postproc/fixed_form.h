// Reading and writing fixed-form Fortran for knapp: splits a source file into
// comment lines and statements (initial line plus continuation lines), gives
// each statement's text, and cuts generated statements into 72-column lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// One statement of the source: the raw lines it spans (comment lines that sit
// between its initial and continuation lines included) and its text.
struct FixedFormStatement {
  int first_line = 0;               // index into the raw lines, 0-based
  int last_line = 0;                // inclusive
  std::vector<int> inner_comments;  // comment lines between first_line and last_line
  std::string label;                // columns 1-5 of the initial line, blanks trimmed
  int indent = 0;                   // blanks between column 7 and the statement text
  std::string text;                 // columns 7-72 of every line, joined
};

// A source file in items: a comment line stands alone, a statement groups lines.
struct FixedFormItem {
  bool is_comment = false;
  int line = 0;  // the comment's raw line, or the statement's initial line
  FixedFormStatement statement;
};

struct FixedFormSource {
  std::vector<std::string> lines;  // raw lines without their line ends
  std::vector<FixedFormItem> items;
};

// Splits `content` into raw lines and items. Returns 0, or -1 with `error`
// naming the problem and `error_line` its 1-based line.
int ReadFixedForm(std::string_view content, FixedFormSource& source, std::string& error,
                  int& error_line);

// Removes the blanks outside character constants, which fixed form ignores,
// and the comments that '!' starts there (`text` as a statement's text, whose
// lines are all 66 characters long). Returns -1 when a character constant is
// not closed.
int CompactStatementText(std::string_view text, std::string& compact);

// Cuts one statement into fixed-form lines of at most 72 columns: the label in
// columns 1-5, the text from column 7 after `indent` blanks, continuation lines
// with '*' in column 6. Every line but the last fills all 72 columns, so that
// a character constant cut in two keeps its blanks.
std::vector<std::string> CutStatement(std::string_view label, int indent, std::string_view text);

}  // namespace korvex
