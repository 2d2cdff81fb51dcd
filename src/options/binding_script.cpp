// Options scripts and binding texts: logical lines, parsing, normalisation and
// the recursive reading of scripts named by AD_SCRIPT.
#include "options/binding_script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "options/registered_options.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// A physical line is read in pieces of at most this many characters.
constexpr int kPhysicalLineLimit = 1023;

// The '\n' has to go first, because the '\r' stands before it. A last line without a line end is
// left whole.
void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // Scripts edited on other systems end their lines in "\r\n".
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// A run of separators counts as one, and separators at either end yield no empty words.
std::vector<std::string> SplitWords(std::string_view text, std::string_view separators) {
  std::vector<std::string> words;
  std::size_t start = text.find_first_not_of(separators);
  while (start != std::string_view::npos) {
    const std::size_t end = text.find_first_of(separators, start);
    // For the last word end is npos; the count is then larger than what remains, and substr stops
    // at the end of the text.
    words.emplace_back(text.substr(start, end - start));
    start = end == std::string_view::npos ? end : text.find_first_not_of(separators, end);
  }
  return words;
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

void WarnIgnoredBinding(const char* headline, std::string_view text) {
  std::fputs(headline, stderr);
  // The precision is required because a string_view need not end in a null character.
  std::fprintf(stderr, "\t%.*s\n", static_cast<int>(text.size()), text.data());
  std::fputs("Ignoring, and continuing anyway ...\n", stderr);
}

// The identity of a script file, so that one file reached by different
// spellings of its path is recognised.
std::string ScriptIdentity(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// unique_ptr does not call its deleter on null, so no check is needed here.
struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

}  // namespace

std::vector<std::string> ReadLogicalLines(std::FILE* stream) {
  std::vector<std::string> lines;
  std::string pending;  // a logical line continued by a backslash
  char buffer[kPhysicalLineLimit + 1];
  // fgets returns a line longer than the limit in pieces, and each piece is handled as a line of
  // its own.
  while (std::fgets(buffer, sizeof buffer, stream) != nullptr) {
    std::string physical(buffer);
    StripLineEnd(physical);
    // The comment is cut before the search for a backslash, so a backslash after '#' does not
    // continue the line.
    const std::string text = physical.substr(0, physical.find('#'));
    const std::size_t backslash = text.find('\\');
    if (backslash == std::string::npos) {
      lines.push_back(pending + text);
      pending.clear();
      continue;
    }
    if (backslash + 1 < text.size()) {
      std::fputs("Characters on line after backslash in:\n", stderr);
      std::fprintf(stderr, ">>> %s\n", physical.c_str());
      std::fputs("Those characters have been ignored.\n", stderr);
    }
    // Nothing is inserted at the join: "AD_X=a\" followed by "b" gives "AD_X=ab".
    pending += text.substr(0, backslash);
  }
  // A continuation that the file never finished is not a binding.
  return lines;
}

std::string NormaliseBindingValue(std::string_view value) {
  std::string result;
  for (const std::string& word : SplitWords(value, " \t,")) {
    if (!result.empty()) result += ' ';
    result += word;
  }
  return result;
}

std::unique_ptr<BindingOptEntry> ParseBinding(std::string_view text, std::string_view dir) {
  // The first '=' separates name and value, so later ones belong to the value: "AD_X=a=b" binds
  // "a=b".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    StringBuffer message;
    message.Append("In BindingOpt: Malformed binding '%.*s' encountered.\n",
                   static_cast<int>(text.size()), text.data());
    message.Append("                 A proper binding has the form 'OPTION = VALUE'.\n");
    KORVEX_FATAL(message.str());
  }
  const std::vector<std::string> option = SplitWords(text.substr(0, equals), " \t");
  // Both an empty name, as in "=x", and several words, as in "A B = x", end here.
  if (option.size() != 1) {
    WarnIgnoredBinding("Malformed binding:\n", text);
    return nullptr;
  }
  if (!RegisteredBindings().IsMember(option.front())) {
    const std::string headline =
        Format("Unknown option '%s' in binding:\n", option.front().c_str());
    WarnIgnoredBinding(headline.c_str(), text);
    return nullptr;
  }
  return std::make_unique<BindingOptEntry>(option.front(), std::string(dir),
                                           NormaliseBindingValue(text.substr(equals + 1)));
}

// The table is held by reference and must outlive the reader.
BindingScriptReader::BindingScriptReader(BindingOpt& table, std::string homeVariable,
                                         std::string scriptOption)
    : table_(table),
      home_variable_(std::move(homeVariable)),
      script_option_(std::move(scriptOption)) {}

void BindingScriptReader::ReadScript(std::string_view dir, std::string_view file, bool complain,
                                     BindingType type) {
  std::string name(file);
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string path = JoinPath(dir, name);
  std::unique_ptr<std::FILE, FileCloser> stream;
  // A directory opens for reading but holds no bindings.
  if (!IsDirectory(path)) stream.reset(std::fopen(path.c_str(), "r"));
  // A directory, a missing file and one that cannot be opened all arrive here as a null stream.
  if (stream == nullptr) {
    if (complain) std::fprintf(stderr, "Failed to read bindings from script %s\n", path.c_str());
    return;
  }
  const std::string identity = ScriptIdentity(path);
  if (std::find(open_scripts_.begin(), open_scripts_.end(), identity) != open_scripts_.end()) {
    std::fprintf(stderr, "Script %s is already being read; the %s cycle is ignored.\n",
                 path.c_str(), script_option_.c_str());
    return;
  }
  // Relative values in a user script resolve against the directory of that script, those in a
  // system script against the working directory.
  const std::string binding_dir =
      type == BindingType::User ? WithTrailingSlash(DirectoryPart(path)) : WorkingDirectory();
  const std::string prefix =
      type == BindingType::System ? "$" + home_variable_ + "/" : std::string();
  std::fprintf(stderr, "Adding bindings from %s%s\n", prefix.c_str(),
               LastPathComponent(path).c_str());
  const std::vector<std::string> lines = ReadLogicalLines(stream.get());
  // All lines are in memory by now, so a chain of nested scripts does not keep its files open.
  stream.reset();
  // The script stays listed while its bindings are processed. If A names B and B names A, the
  // second visit to A finds its identity here and returns, which ends the recursion.
  open_scripts_.push_back(identity);
  for (const std::string& line : lines) {
    // Comment-only lines arrive empty and must be skipped, since ParseBinding treats a text
    // without '=' as fatal.
    if (!IsBlankLine(line)) AddBindingText(line, binding_dir, type);
  }
  // Only nesting is refused: once removed, the same script can be read again.
  open_scripts_.pop_back();
}

void BindingScriptReader::AddBindingText(std::string_view text, std::string_view dir,
                                         BindingType type) {
  std::unique_ptr<BindingOptEntry> entry = ParseBinding(text, dir);
  if (entry == nullptr) return;
  if (entry->optName == script_option_) {
    // The named script is read at once, so its bindings are added before those on the lines that
    // follow. Its path resolves against the directory of the naming text, and a failure is
    // reported because the script was asked for explicitly.
    ReadScript(dir, entry->value, true, type);
    return;
  }
  table_.AddEntry(std::move(entry));
}

}  // namespace korvex
