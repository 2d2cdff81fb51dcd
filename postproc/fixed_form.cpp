// Fixed-form Fortran lines and statements for knapp.
#include "fixed_form.h"

#include <algorithm>

namespace korvex {
namespace {

// Turns fixed-form text into statements and comment items, and turns generated text back into
// fixed-form lines. Reading splits the content into raw lines, sorts each into comment,
// continuation or initial line, and joins the text columns of a statement into one string. That
// string is made of 66-character blocks, one per source line, and CompactStatementText counts on
// this to find where a '!' comment ends. CutStatement goes the other way and keeps no state from
// the reading.
constexpr std::size_t kLastColumn = 72;
constexpr std::size_t kTextColumn = 6;  // 0-based index of column 7
constexpr std::size_t kTextWidth = kLastColumn - kTextColumn;

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Blank lines count as comments, so they may stand between a statement and its continuation. A '!'
// in column 6 (index 5) is a continuation mark instead.
bool IsCommentLine(std::string_view line) {
  if (line.empty() || IsBlankLine(line)) return true;
  const char first = line.front();
  if (first == 'C' || first == 'c' || first == '*' || first == '!') return true;
  // A '!' as the first character anywhere but column 6 starts a comment line.
  const auto nonblank = line.find_first_not_of(' ');
  return line[nonblank] == '!' && nonblank != 5;
}

// Expands a tab in the label field the way compilers read it: a tab followed
// by a digit 1-9 makes a continuation line, otherwise the text starts in
// column 7. Lines without such a tab come back unchanged.
std::string ExpandLabelTab(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos || tab >= kTextColumn) return std::string(line);
  std::string label(line.substr(0, tab));
  // The tab is at index 5 or less, so this only pads: "10", tab, "X=1" gives "10", four blanks,
  // "X=1", with X in column 7.
  label.resize(5, ' ');
  std::string_view rest = line.substr(tab + 1);
  if (!rest.empty() && rest.front() >= '1' && rest.front() <= '9') {
    return label + std::string(rest);
  }
  return label + " " + std::string(rest);
}

// A blank or '0' in column 6 marks an initial line. Tabs in the label field must be expanded
// first, or column 6 is misjudged.
bool IsContinuationLine(std::string_view line) {
  return line.size() >= kTextColumn && line[5] != ' ' && line[5] != '0';
}

// Columns 7-72 of a line, padded with blanks to the full width: a character
// constant continued on the next line keeps the blanks up to column 72.
std::string TextPart(std::string_view line) {
  std::string text(line.size() > kTextColumn ? line.substr(kTextColumn, kTextWidth) : "");
  text.resize(kTextWidth, ' ');
  return text;
}

std::string TrimmedLabel(std::string_view line) {
  std::string label(line.substr(0, std::min<std::size_t>(5, line.size())));
  label.erase(std::remove(label.begin(), label.end(), ' '), label.end());
  return label;
}

int IndentOf(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? 0 : static_cast<int>(first);
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Stepping past the line end means a final newline adds no empty last line.
    start = end + 1;
  }
  return lines;
}

}  // namespace

int ReadFixedForm(std::string_view content, FixedFormSource& source, std::string& error,
                  int& error_line) {
  source = FixedFormSource();
  source.lines = SplitLines(content);
  // Comments wait here because only the next non-comment line tells whether they lie inside the
  // statement or after it.
  std::vector<int> queued_comments;
  bool have_statement = false;
  FixedFormItem current;

  // Emits the finished statement before the queued comments, which keeps the items in source
  // order. It runs at each new initial line and once more at the end of input.
  auto flush = [&]() {
    if (have_statement) source.items.push_back(current);
    have_statement = false;
    for (int comment : queued_comments) {
      FixedFormItem item;
      item.is_comment = true;
      item.line = comment;
      source.items.push_back(item);
    }
    queued_comments.clear();
  };

  for (std::size_t index = 0; index < source.lines.size(); ++index) {
    const int number = static_cast<int>(index);
    const std::string& raw = source.lines[index];
    if (raw.find('\0') != std::string::npos) {
      error = "the file is not Fortran text (it holds a NUL character)";
      error_line = number + 1;
      return -1;
    }
    if (IsCommentLine(raw)) {
      queued_comments.push_back(number);
      continue;
    }
    const std::string line = ExpandLabelTab(raw);
    FixedFormStatement& statement = current.statement;
    if (IsContinuationLine(line)) {
      if (!have_statement) {
        error = "continuation line without a statement to continue";
        error_line = number + 1;
        return -1;
      }
      // A continuation proves that the waiting comments lie inside the statement, so they move
      // there and do not become items of their own.
      statement.inner_comments.insert(statement.inner_comments.end(), queued_comments.begin(),
                                      queued_comments.end());
      queued_comments.clear();
      statement.text += TextPart(line);
      statement.last_line = number;
      continue;
    }
    flush();
    current = FixedFormItem();
    current.line = number;
    current.statement.first_line = number;
    current.statement.last_line = number;
    current.statement.label = TrimmedLabel(line);
    current.statement.text = TextPart(line);
    current.statement.indent = IndentOf(current.statement.text);
    have_statement = true;
  }
  flush();
  return 0;
}

int CompactStatementText(std::string_view text, std::string& compact) {
  compact.clear();
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      compact += c;
      if (c == quote) {
        // A doubled quote is a literal quote within the constant: both characters are kept and the
        // constant stays open.
        if (i + 1 < text.size() && text[i + 1] == quote) {
          compact += text[++i];
        } else {
          quote = 0;
        }
      }
      continue;
    }
    if (c == ' ' || c == '\t') continue;
    if (c == '!') {
      // A comment runs to the end of its line; every line of a statement's
      // text is exactly kTextWidth long.
      i = (i / kTextWidth + 1) * kTextWidth - 1;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    compact += c;
  }
  // Only an unclosed constant fails; `compact` then still holds the text gathered so far.
  return quote == 0 ? 0 : -1;
}

std::vector<std::string> CutStatement(std::string_view label, int indent, std::string_view text) {
  std::string head(label.substr(0, std::min<std::size_t>(5, label.size())));
  // Right-aligns the label in columns 1-5, so "10" becomes three blanks and "10"; longer labels
  // are cut to five characters.
  head.insert(0, 5 - head.size(), ' ');
  head += ' ';
  // The indent is part of the text being cut, so it uses up width on the first line only. With
  // indent 4 and 70 characters of text, 74 are cut into 66 and 8.
  std::string rest = std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ');
  rest += text;
  std::vector<std::string> lines;
  std::size_t position = 0;
  // The body runs at least once, so empty text still gives one line carrying the label.
  do {
    const std::string piece = rest.substr(position, kTextWidth);
    lines.push_back((lines.empty() ? head : std::string("     *")) + piece);
    position += kTextWidth;
  } while (position < rest.size());
  return lines;
}

}  // namespace korvex
