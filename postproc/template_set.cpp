// Reading knapp's template files and finding the entry for a call.
#include "template_set.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace korvex {
namespace {

// Letters accepted in the TYPES word of a first or fval header. ParseHeader upper-cases the word
// before checking it, so "sd" passes as "SD".
constexpr std::string_view kTypeLetters = "SDCZ";

// Names allowed between '?' and ':' in a body line, listed without a leading '!'. A condition
// missing here makes the whole load fail, so a new one has to be added to this table before a
// template can use it.
const char* const kFlavourConditions[] = {
    "px", "py", "check", "verbose", "terse", "counting", "performance", "reportonce", "quiet"};

// Placeholders each kind of entry may use; "k:", "kr:" take a number.
const char* const kHandlerPlaceholders[] = {"x",       "y",  "r",   "px", "py",  "id",
                                            "flavour", "op", "opl", "t",  "args"};
// Fixed names for sparse and call entries. PlaceholderAllowed also accepts plain numbers such as
// {1} for these kinds, which is why no number appears here.
const char* const kCallPlaceholders[] = {"args", "n", "op", "line", "file", "name", "id"};

// The cast to unsigned char is needed because toupper is undefined for negative char values, which
// bytes above 127 can be.
std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Extraction with >> splits at any run of whitespace, so repeated blanks never yield an empty
// word; text without words gives an empty vector.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(text)};
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// Takes one optional sign, then requires at least one character, all digits or dots: "-0.5"
// passes, while "+", "" and "1e3" do not.
bool IsNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
  });
}

// Defined by exclusion: a kind added to TemplateKind counts as a handler, and gets the handler
// placeholders, unless it is named here.
bool IsHandlerKind(TemplateKind kind) {
  return kind != TemplateKind::kSparse && kind != TemplateKind::kCall;
}

// The two groups of kinds have separate vocabularies. In a handler {k:0.5} and {kr:2} pass because
// the part after the colon is a number; in a sparse or call entry {2} passes but {0} is refused.
bool PlaceholderAllowed(TemplateKind kind, const std::string& name) {
  if (IsHandlerKind(kind)) {
    if (name.rfind("k:", 0) == 0) return IsNumber(name.substr(2));
    if (name.rfind("kr:", 0) == 0) return IsNumber(name.substr(3));
    return std::find(std::begin(kHandlerPlaceholders), std::end(kHandlerPlaceholders), name) !=
           std::end(kHandlerPlaceholders);
  }
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return name != "0";
  return std::find(std::begin(kCallPlaceholders), std::end(kCallPlaceholders), name) !=
         std::end(kCallPlaceholders);
}

// Strips a single '!', so "!check" is looked up as "check" and "!!check" is unknown. The parameter
// is a copy, which leaves the caller's condition with its '!' intact.
bool ConditionKnown(std::string condition) {
  if (!condition.empty() && condition.front() == '!') condition.erase(0, 1);
  return std::find(std::begin(kFlavourConditions), std::end(kFlavourConditions), condition) !=
         std::end(kFlavourConditions);
}

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

// Parses "@ KIND ARGS..." into `entry`. Returns an empty string or a message.
std::string ParseHeader(const std::vector<std::string>& words, TemplateEntry& entry) {
  // words[0] is the '@' itself, so the kind is words[1] and the word counts tested below include
  // both.
  if (words.size() < 2) return "entry header needs a kind (first, fval, fallback, sparse, call)";
  const std::string& kind = words[1];
  if (kind == "first" || kind == "fval") {
    if (words.size() != 4) return "an operation entry reads '@ " + kind + " OPERATION TYPES'";
    entry.kind = kind == "first" ? TemplateKind::kFirst : TemplateKind::kFval;
    // Stored in upper case because FindIntrinsic compares names and type letters exactly, without
    // converting its own arguments.
    entry.name = Upper(words[2]);
    entry.types = Upper(words[3]);
    for (char letter : entry.types) {
      if (kTypeLetters.find(letter) == std::string_view::npos)
        return "type letters are S, D, C and Z, not '" + words[3] + "'";
    }
    return {};
  }
  if (kind == "fallback") {
    if (words.size() != 3 || (words[2] != "first" && words[2] != "fval"))
      return "a fallback entry reads '@ fallback first' or '@ fallback fval'";
    // Name and types stay empty for a fallback, so SameKey sees two fallbacks of one kind as equal
    // and at most one of each can be loaded.
    entry.kind = words[2] == "first" ? TemplateKind::kFallbackFirst : TemplateKind::kFallbackFval;
    return {};
  }
  if (kind == "sparse") {
    if (words.size() != 4) return "a sparse entry reads '@ sparse OPERATION FLAVOUR'";
    entry.kind = TemplateKind::kSparse;
    // Kept as written, including a trailing '#'. FindSparse upper-cases the name at lookup, but
    // compares the flavour exactly.
    entry.name = words[2];
    entry.flavour = words[3];
    return {};
  }
  if (kind == "call") {
    if (words.size() != 4 || !IsNumber(words[3]))
      return "a call entry reads '@ call NAME ARGUMENT-COUNT'";
    entry.kind = TemplateKind::kCall;
    entry.name = Upper(words[2]);
    entry.arguments = std::stoi(words[3]);
    return {};
  }
  return "unknown entry kind '" + kind + "'";
}

// Parses one body line into `line`. Returns an empty string or a message.
std::string ParseBodyLine(std::string_view text, TemplateKind kind, TemplateLine& line) {
  // The '?' must stand in the first column. "?px,!check:  CALL F" yields the conditions "px" and
  // "!check", indent 2 and the text "CALL F": blanks are counted after the colon, so the prefix
  // does not shift the statement.
  if (!text.empty() && text.front() == '?') {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return "a condition reads '?name[,name...]:'";
    std::string list(text.substr(1, colon - 1));
    std::replace(list.begin(), list.end(), ',', ' ');
    line.conditions = Words(list);
    for (const auto& condition : line.conditions) {
      if (!ConditionKnown(condition)) return "unknown condition '" + condition + "'";
    }
    text.remove_prefix(colon + 1);
  }
  const auto first = text.find_first_not_of(' ');
  // LoadText drops blank lines beforehand, so this catches a condition with nothing after its
  // colon, such as "?px:".
  if (first == std::string_view::npos) return "empty body line";
  line.indent = static_cast<int>(first);
  line.text = std::string(text.substr(first));
  std::size_t position = 0;
  // Checking each placeholder at load time reports a misspelt name with its template line, even if
  // no call ever selects the entry. A '}' without an opening brace is ordinary text.
  while ((position = line.text.find('{', position)) != std::string::npos) {
    const auto close = line.text.find('}', position);
    if (close == std::string::npos) return "unclosed placeholder";
    const std::string name = line.text.substr(position + 1, close - position - 1);
    if (!PlaceholderAllowed(kind, name)) return "placeholder {" + name + "} is not known here";
    position = close + 1;
  }
  return {};
}

// Runs when an entry is closed, since only then is its body complete.
std::string CheckEntry(const TemplateEntry& entry) {
  if (entry.body.empty()) return "entry has no body";
  if (entry.kind == TemplateKind::kFallbackFirst || entry.kind == TemplateKind::kFallbackFval) {
    if (entry.body.size() != 1 || !entry.body.front().conditions.empty())
      return "a fallback entry is a single unconditional statement";
  }
  return {};
}

// Subtracts the entry's least indentation, so that only nesting remains.
void NormalizeIndent(TemplateEntry& entry) {
  // Starts above any realistic indent so that the first line lowers it. Indents of 6, 8 and 6 give
  // a least of 6 and become 0, 2 and 0.
  int least = 1 << 20;
  for (const auto& line : entry.body) least = std::min(least, line.indent);
  for (auto& line : entry.body) line.indent -= least;
}

// Decides whether two entries would compete for the same call. Operation entries clash when they
// share a type letter: "SD" and "DC" of one operation clash on D, while "SD" and "CZ" may coexist.
// Call entries clash on the name alone, whatever their argument counts.
bool SameKey(const TemplateEntry& a, const TemplateEntry& b) {
  if (a.kind != b.kind || a.name != b.name) return false;
  if (a.kind == TemplateKind::kSparse) return a.flavour == b.flavour;
  if (a.kind == TemplateKind::kFirst || a.kind == TemplateKind::kFval) {
    return std::any_of(a.types.begin(), a.types.end(),
                       [&](char t) { return b.types.find(t) != std::string::npos; });
  }
  return true;
}

}  // namespace

// Appends to entries_ without clearing it, so duplicates are found across files as well. Each
// header closes the entry before it, and body lines go to the last element of entries_. After a -1
// the entries read so far remain in the set.
int TemplateSet::LoadText(std::string_view text, const std::string& file, std::string& error) {
  std::istringstream stream{std::string(text)};
  std::string raw;
  int number = 0;
  bool in_entry = false;
  auto finish = [&]() -> int {
    if (!in_entry) return 0;
    TemplateEntry& entry = entries_.back();
    if (const auto message = CheckEntry(entry); !message.empty()) {
      error = Where(file, entry.line) + message;
      return -1;
    }
    NormalizeIndent(entry);
    // The entry being closed is the last element, so the loop stops one short to avoid comparing
    // it with itself.
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
      if (SameKey(entries_[i], entry)) {
        error = Where(file, entry.line) + "entry repeats the one at " +
                Where(entries_[i].file, entries_[i].line) + "(" + entry.name + ")";
        return -1;
      }
    }
    in_entry = false;
    return 0;
  };
  while (std::getline(stream, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty() || raw.front() == '#' || raw.find_first_not_of(' ') == std::string::npos)
      continue;
    if (raw.front() == '@') {
      // Must come before the push_back below, because finish works on entries_.back().
      if (finish() != 0) return -1;
      TemplateEntry entry;
      entry.file = file;
      entry.line = number;
      if (const auto message = ParseHeader(Words(raw), entry); !message.empty()) {
        error = Where(file, number) + message;
        return -1;
      }
      entries_.push_back(entry);
      in_entry = true;
      continue;
    }
    // in_entry starts false on each call, so an entry cannot continue from one file into the next.
    if (!in_entry) {
      error = Where(file, number) + "body line outside an entry";
      return -1;
    }
    TemplateLine line;
    line.line = number;
    if (const auto message = ParseBodyLine(raw, entries_.back().kind, line); !message.empty()) {
      error = Where(file, number) + message;
      return -1;
    }
    entries_.back().body.push_back(line);
  }
  // No header follows the last entry, so it is checked and normalized here. Text without entries
  // returns 0.
  return finish();
}

int TemplateSet::Load(const std::string& dir, std::string& error) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) {
    error = "cannot open the template directory " + dir;
    return -1;
  }
  std::vector<std::string> names;
  while (const dirent* item = readdir(handle)) {
    const std::string name = item->d_name;
    // The size test also skips a file named just ".tpl".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tpl") == 0) names.push_back(name);
  }
  closedir(handle);
  // readdir gives no fixed order. Sorting makes the entry order reproducible, and FindSparse
  // depends on it when several entries match.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    error = "the template directory " + dir + " holds no .tpl file";
    return -1;
  }
  for (const auto& name : names) {
    const std::string path = dir + "/" + name;
    std::ifstream input(path);
    std::stringstream content;
    content << input.rdbuf();
    // A failed open shows up here too, as it leaves the stream in a failed state. An empty file
    // sets failure only on `content`, so it loads as a file without entries.
    if (!input) {
      error = "cannot read the template file " + path;
      return -1;
    }
    if (LoadText(content.str(), path, error) != 0) return -1;
  }
  return 0;
}

// `op` and `type` must already be upper case. SameKey keeps type letters disjoint within an
// operation, so at most one entry can match. The pointer refers into entries_, and loading more
// templates may invalidate it.
const TemplateEntry* TemplateSet::FindIntrinsic(bool first, std::string_view op, char type) const {
  const auto kind = first ? TemplateKind::kFirst : TemplateKind::kFval;
  for (const auto& entry : entries_) {
    if (entry.kind == kind && entry.name == op && entry.types.find(type) != std::string::npos)
      return &entry;
  }
  return nullptr;
}

const TemplateEntry* TemplateSet::FindFallback(bool first) const {
  const auto kind = first ? TemplateKind::kFallbackFirst : TemplateKind::kFallbackFval;
  for (const auto& entry : entries_) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

// Returns the first match in load order, so a "*" entry loaded earlier wins over one naming the
// flavour, and an earlier "SPG#" wins over "SPG1". `digits` is left untouched when nothing
// matches.
const TemplateEntry* TemplateSet::FindSparse(std::string_view op, std::string_view flavour,
                                             std::string& digits) const {
  const std::string wanted = Upper(op);
  for (const auto& entry : entries_) {
    if (entry.kind != TemplateKind::kSparse) continue;
    if (entry.flavour != "*" && entry.flavour != flavour) continue;
    const std::string pattern = Upper(entry.name);
    if (!pattern.empty() && pattern.back() == '#') {
      const std::string stem = pattern.substr(0, pattern.size() - 1);
      // At least one character must follow the stem: with the pattern "SPG#", "spg12" matches and
      // gives the digits "12", while "spg" alone does not.
      if (wanted.size() <= stem.size() || wanted.compare(0, stem.size(), stem) != 0) continue;
      const std::string tail = wanted.substr(stem.size());
      if (!std::all_of(tail.begin(), tail.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        continue;
      digits = tail;
      return &entry;
    }
    if (pattern == wanted) {
      // Clears what an earlier lookup may have left in the caller's string.
      digits.clear();
      return &entry;
    }
  }
  return nullptr;
}

// Matches by name in any letter case; the argument count is not compared here.
const TemplateEntry* TemplateSet::FindCall(std::string_view name) const {
  const std::string wanted = Upper(name);
  for (const auto& entry : entries_) {
    if (entry.kind == TemplateKind::kCall && entry.name == wanted) return &entry;
  }
  return nullptr;
}

}  // namespace korvex
