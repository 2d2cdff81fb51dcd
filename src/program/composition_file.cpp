// Reading composition files into the flat list of a program's components.
#include "program/composition_file.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "util/paths.h"

namespace korvex {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// A NUL can be in no file name, and a path holding one would name another
// file to the system than to the cache: it separates names like a blank.
bool IsSeparator(char c) { return c == ',' || c == '\0' || IsBlank(c); }

// Nested compositions are recognised by their suffix anywhere in the path.
bool IsCompositionPath(std::string_view path) {
  return path.find(".cmp") != std::string_view::npos;
}

class CompositionReader {
 public:
  CompositionReader(OrderedSetOfStrings& components, OrderedSetOfStrings& errors,
                    std::vector<std::string>* read)
      : components_(components), errors_(errors), read_(read) {}

  int Read(const std::string& path) {
    std::fprintf(stderr, "Opening composition %s\n", path.c_str());
    std::ifstream in(path);
    if (!in) {
      errors_.Append("Unable to open composition " + LastPathComponent(path) + ".");
      return -1;
    }
    // A composition that names itself, directly or through others, would be
    // read forever.
    for (const std::string& open : open_) {
      if (open == path) {
        errors_.Append("Composition " + LastPathComponent(path) + " includes itself.");
        return -1;
      }
    }
    open_.push_back(path);
    if (read_ != nullptr) read_->push_back(path);
    std::string line;
    int result = 0;
    while (result == 0 && std::getline(in, line)) {
      for (const std::string& name : CompositionLineNames(line)) {
        result = Add(ResolveComponentName(path, name));
        if (result != 0) break;
      }
    }
    open_.pop_back();
    return result;
  }

 private:
  int Add(const std::string& resolved) {
    if (IsCompositionPath(resolved)) return Read(resolved);
    components_.Append(resolved);
    return 0;
  }

  OrderedSetOfStrings& components_;
  OrderedSetOfStrings& errors_;
  std::vector<std::string>* read_;  // may be null
  std::vector<std::string> open_;   // the composition files being read, outermost first
};

}  // namespace

std::vector<std::string> CompositionLineNames(std::string_view line) {
  line = line.substr(0, line.find('#'));
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t end = i;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    if (end > i) names.emplace_back(line.substr(i, end - i));
    i = end + 1;  // the separator is consumed
  }
  return names;
}

// Normalised ("a/sub/../b.f" is "a/b.f"), so that a module named from two
// directories is still one component, not two that define the same code.
std::string ResolveComponentName(std::string_view compositionPath, std::string_view name) {
  const std::string dir = DirectoryPart(compositionPath);
  const std::string joined =
      name.front() == '/' || dir.empty() ? std::string(name) : JoinPath(dir, name);
  return std::filesystem::path(joined).lexically_normal().string();
}

int ReadCompositionFile(std::string_view path, OrderedSetOfStrings& components,
                        OrderedSetOfStrings& errors, std::vector<std::string>* compositionFiles) {
  CompositionReader reader(components, errors, compositionFiles);
  return reader.Read(std::string(path));
}

}  // namespace korvex
