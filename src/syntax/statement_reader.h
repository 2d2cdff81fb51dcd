// Statement assembly for fixed-form Fortran: joins an initial line with its
// continuation lines, queues the comment lines met between them, and walks a
// source file together with the files it INCLUDEs.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/source_lines.h"

namespace korvex {

// Most files open at once: the main file and seven nested include files.
inline constexpr int kMaxIncludeDepth = 8;

// One item delivered by a StatementReader.
struct SourceItem {
  std::string text;  // statement text ending in kEndOfLineMark, or comment line ending in '\n'
  bool is_comment = false;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One level of the include stack: an open file and the statement being
// assembled from it. Comment lines met between the lines of a statement are
// delivered after that statement, in their order.
class StatementReader {
 public:
  StatementReader(std::string file_name, FilePtr file);

  // The next statement or comment line; nullopt when the file is exhausted.
  std::optional<SourceItem> Next();

  const std::string& file_name() const { return file_name_; }

 private:
  std::optional<PhysicalLine> ReadLine();
  // Appends the continuation lines that follow the pending statement, queues
  // the comments among them and keeps the line that stopped the reading.
  void ReadContinuations(std::string& statement);

  std::string file_name_;
  FilePtr file_;
  std::optional<std::string> pending_;  // the initial line of the next statement
  std::deque<std::string> comments_;    // comment lines waiting for delivery
  bool first_time_ = true;              // no statement start read yet
};

// Callbacks of a traversal; each may be left empty.
struct TextTraversalHandlers {
  std::function<void(const std::string& path)> push;
  std::function<void(const std::string& path)> pop;
  std::function<void(const std::string& text)> line;
};

// Reads the file at `path` and the files it includes, calling `line` once per
// statement text and comment line in source order, `push` when a file is
// entered (also for an include file that cannot be opened) and `pop` when it
// is left. Returns -1 (after "Fortran source file %s cannot be opened.") when
// `path` cannot be opened, else 0.
int ftt_TraverseText(std::string_view path, const TextTraversalHandlers& handlers);

}  // namespace korvex
