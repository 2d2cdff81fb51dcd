// Statement assembly and the traversal of a source file with its includes.
#include "syntax/statement_reader.h"

#include "util/paths.h"

namespace korvex {

namespace {

FilePtr OpenSourceFile(const std::string& path) {
  // On some platforms fopen succeeds on a directory and only the reads fail, which would look like
  // an empty source file.
  if (IsDirectory(path)) return nullptr;
  return FilePtr(std::fopen(path.c_str(), "r"));
}

SourceItem CommentItem(const std::string& line) { return SourceItem{line + "\n", true}; }

}  // namespace

StatementReader::StatementReader(std::string file_name, FilePtr file)
    : file_name_(std::move(file_name)), file_(std::move(file)) {}

std::optional<PhysicalLine> StatementReader::ReadLine() {
  std::optional<std::string> raw = ReadRawLine(file_.get());
  if (!raw) return std::nullopt;
  return ClassifyLine(*raw);
}

// While first_time_ is set, comments are handed out as they are read, since no statement is
// waiting. Otherwise queued comments go first, then the pending statement. The queue must be empty
// before pending_ is touched, because its comments precede that line in the file.
std::optional<SourceItem> StatementReader::Next() {
  if (first_time_) {
    std::optional<PhysicalLine> line = ReadLine();
    if (!line) {
      first_time_ = false;
    } else if (line->kind == LineKind::kComment) {
      return CommentItem(line->text);
    } else {
      // A continuation line also ends up here: with no statement before it, it starts one.
      first_time_ = false;
      pending_ = std::move(line->text);
    }
  }
  if (!comments_.empty()) {
    SourceItem item = CommentItem(comments_.front());
    comments_.pop_front();
    return item;
  }
  if (!pending_) return std::nullopt;
  SourceItem statement{std::move(*pending_), false};
  pending_.reset();
  if (IncludeFileName(statement.text)) {
    // An include line is never continued; the included lines follow it, so
    // nothing after it may be read yet.
    first_time_ = true;
  } else {
    ReadContinuations(statement.text);
  }
  // Added only after the include test and the continuations, so it closes the whole text. A
  // 72-column card with one full continuation gives 72 + 1 + 66 + 1 = 140 characters.
  statement.text.push_back(kEndOfLineMark);
  return statement;
}

void StatementReader::ReadContinuations(std::string& statement) {
  while (std::optional<PhysicalLine> line = ReadLine()) {
    switch (line->kind) {
      case LineKind::kComment:
        comments_.push_back(std::move(line->text));
        break;
      case LineKind::kContinuation:
        statement.push_back(kEndOfLineMark);
        // Skips columns 1-6, so only the statement field from column 7 on is joined.
        statement.append(line->text, kLabelFieldColumns);
        break;
      case LineKind::kInitial:
        // This line belongs to the next statement and cannot be read again, so it is kept. At the
        // end of the file pending_ stays empty, and Next reports the end once the queued comments
        // are out.
        pending_ = std::move(line->text);
        return;
    }
  }
}

int ftt_TraverseText(std::string_view path_view, const TextTraversalHandlers& handlers) {
  const std::string path(path_view);
  FilePtr main_file = OpenSourceFile(path);
  if (!main_file) {
    std::fprintf(stderr, "Fortran source file %s cannot be opened.\n", path.c_str());
    return -1;
  }
  auto push = [&](const std::string& p) {
    // Calling an empty std::function throws, hence the test in each of these three wrappers.
    if (handlers.push) handlers.push(p);
  };
  auto pop = [&](const std::string& p) {
    if (handlers.pop) handlers.pop(p);
  };
  auto line = [&](const std::string& text) {
    if (handlers.line) handlers.line(text);
  };

  push(path);
  std::vector<StatementReader> include_stack;
  include_stack.emplace_back(path, std::move(main_file));
  while (true) {
    std::optional<SourceItem> item = include_stack.back().Next();
    if (!item) {
      // The main file's reader stays on the stack; its pop is reported after the loop.
      if (include_stack.size() == 1) break;
      // The name lives in the reader, so it is reported before the reader is removed and its file
      // closed.
      pop(include_stack.back().file_name());
      include_stack.pop_back();
      continue;
    }
    const std::optional<std::string> name =
        item->is_comment ? std::nullopt : IncludeFileName(item->text);
    if (!name) {
      line(item->text);
      continue;
    }
    const std::string included = ResolveIncludePath(include_stack.back().file_name(), *name);
    push(included);
    // The main file counts as one level, so seven includes may be open below it. The limit also
    // ends the recursion of a file that includes itself.
    if (include_stack.size() >= static_cast<std::size_t>(kMaxIncludeDepth)) {
      std::fprintf(stderr, "Include nesting depth exceeds Fennmark maximum of %d.\n",
                   kMaxIncludeDepth);
      // An include that is not entered is delivered as an ordinary statement; one that is entered
      // is replaced by its file's lines. The pop keeps the callbacks paired.
      line(item->text);
      pop(included);
      continue;
    }
    FilePtr file = OpenSourceFile(included);
    if (!file) {
      std::fprintf(stderr, "Could not open included file %s.\n", included.c_str());
      line(item->text);
      pop(included);
      continue;
    }
    include_stack.emplace_back(included, std::move(file));
  }
  pop(path);
  return 0;
}

}  // namespace korvex
