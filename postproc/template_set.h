// The template files of knapp: every runtime call that knapp rewrites takes
// its final form from an entry of a template file (format in
// postproc/templates/README.md). This file reads the entries and finds the one
// that matches a call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class TemplateKind {
  kFirst,          // first-derivative handler of one operation
  kFval,           // value handler of one operation
  kFallbackFirst,  // one-statement form of any first-derivative handler
  kFallbackFval,   // one-statement form of any value handler
  kSparse,         // an AD_SPARSE_ operation
  kCall,           // any other runtime call, by its full name
};

// One body line: shown only when every condition holds.
struct TemplateLine {
  std::vector<std::string> conditions;  // "px", "check", "!check", a flavour name...
  int indent = 0;                       // blanks beyond the entry's least indentation
  std::string text;                     // with {placeholders}
  int line = 0;                         // in the template file, for messages
};

struct TemplateEntry {
  TemplateKind kind = TemplateKind::kCall;
  std::string name;     // operation (upper case), sparse pattern, or call name (upper case)
  std::string types;    // type letters of an operation entry, e.g. "SDCZ"
  std::string flavour;  // sparse flavour an entry belongs to, "*" for all
  int arguments = -1;   // argument count a call entry requires
  std::vector<TemplateLine> body;
  std::string file;
  int line = 0;
};

class TemplateSet {
 public:
  // Reads every "*.tpl" file of `dir` in name order. Returns 0, or -1 with
  // `error` ("file:line: message").
  int Load(const std::string& dir, std::string& error);
  // Reads the entries of one file's text; `file` only names it in messages.
  int LoadText(std::string_view text, const std::string& file, std::string& error);

  const TemplateEntry* FindIntrinsic(bool first, std::string_view op, char type) const;
  const TemplateEntry* FindFallback(bool first) const;
  // `op` is the name after AD_SPARSE_; a pattern ending in '#' matches any
  // trailing digits, which are returned in `digits`.
  const TemplateEntry* FindSparse(std::string_view op, std::string_view flavour,
                                  std::string& digits) const;
  const TemplateEntry* FindCall(std::string_view name) const;

 private:
  std::vector<TemplateEntry> entries_;
};

// Replaces every {name} of `text` by looking it up through `value`, which
// returns -1 for a name it does not know. Returns 0, or -1 with `unknown` set.
template <typename Lookup>
int SubstitutePlaceholders(std::string_view text, Lookup value, std::string& out,
                           std::string& unknown) {
  out.clear();
  std::size_t position = 0;
  while (position < text.size()) {
    const auto open = text.find('{', position);
    if (open == std::string_view::npos) {
      out += text.substr(position);
      break;
    }
    out += text.substr(position, open - position);
    const auto close = text.find('}', open);
    if (close == std::string_view::npos) {
      unknown = std::string(text.substr(open));
      return -1;
    }
    const std::string name(text.substr(open + 1, close - open - 1));
    std::string replacement;
    if (value(name, replacement) != 0) {
      unknown = name;
      return -1;
    }
    out += replacement;
    position = close + 1;
  }
  return 0;
}

}  // namespace korvex
