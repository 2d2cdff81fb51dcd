// Physical lines of fixed-form Fortran source.
#include "syntax/source_lines.h"

#include <cctype>

#include "util/paths.h"

namespace korvex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An empty line counts as a comment, so the code after this test in ClassifyLine can rely on
// column 1 being there.
bool HasCommentMarkInColumn1(std::string_view raw) {
  if (raw.empty()) return true;
  const char first = raw.front();
  return first == 'c' || first == 'C' || first == '*' || first == '!';
}

// Blank from column 2 up to a "!" or the end of the line. A "!" in column 6 is
// a continuation mark, not a comment: taking it for a comment would silently
// drop the rest of the statement.
bool IsBlankUpToBang(std::string_view raw) {
  std::size_t i = 1;
  while (i < raw.size() && IsBlank(raw[i])) ++i;
  if (i >= raw.size()) return true;
  // Index 5 is column 6. With five blanks before it, a "!" there returns false and the line goes
  // on to be classified as a continuation.
  return raw[i] == '!' && i != kLabelFieldColumns - 1;
}

// Expands a tab in columns 1-6; returns true when there was one.
bool ExpandLabelFieldTab(std::string& line) {
  for (std::size_t i = 0; i < line.size() && i < kLabelFieldColumns; ++i) {
    if (line[i] == '\t') {
      // Only the first tab is replaced, by as many blanks as reach column 6: in "10<tab>X=1" the
      // tab is at index 2, so four blanks go in and X lands at index 6, column 7.
      line.replace(i, 1, kLabelFieldColumns - i, ' ');
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> ReadRawLine(std::FILE* file) {
  std::string line;
  int c = 0;
  // Tells a blank line, where only the newline was read, from the end of the file. A last line
  // without a newline is still returned.
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

PhysicalLine ClassifyLine(std::string_view raw) {
  PhysicalLine result;
  if (HasCommentMarkInColumn1(raw)) {
    result.text = std::string(raw);
    result.kind = LineKind::kComment;
    return result;
  }
  if (IsBlankUpToBang(raw)) {
    result.text = std::string(raw);
    result.text[0] = '!';
    result.kind = LineKind::kComment;
    return result;
  }
  result.text = std::string(raw);
  // A tab line keeps its own length. Its column 6 is blank after the expansion, so it is never a
  // continuation line.
  if (!ExpandLabelFieldTab(result.text)) result.text.resize(kCardColumns, ' ');
  const bool continued = result.text.size() >= kLabelFieldColumns &&
                         result.text[kLabelFieldColumns - 1] != ' ' &&
                         result.text[kLabelFieldColumns - 1] != '0';
  result.kind = continued ? LineKind::kContinuation : LineKind::kInitial;
  return result;
}

std::optional<std::string> IncludeFileName(std::string_view text) {
  constexpr std::string_view kWord = "include";
  if (text.size() < kLabelFieldColumns + 1) return std::nullopt;
  std::size_t i = kLabelFieldColumns;
  while (i < text.size() && IsBlank(text[i])) ++i;
  for (const char w : kWord) {
    // The cast matters because std::tolower is undefined for negative char values.
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != w) {
      return std::nullopt;
    }
    ++i;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Requiring a quote right after the word keeps a statement such as INCLUDES = 1 from being taken
  // for an INCLUDE line.
  if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return std::nullopt;
  const std::size_t start = ++i;
  while (i < text.size() && text[i] != '\'' && text[i] != '"') ++i;
  if (i >= text.size()) return std::nullopt;
  return std::string(text.substr(start, i - start));
}

// The base is the directory of the including file, not the working directory, so nested includes
// are found from where each file lies.
std::string ResolveIncludePath(std::string_view including_file, std::string_view name) {
  return JoinPath(DirectoryPart(including_file), name);
}

}  // namespace korvex
