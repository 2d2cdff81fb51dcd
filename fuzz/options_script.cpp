// Fuzz target: an options script of arbitrary bytes read as korvex reads its
// scripts (logical lines, comments, continuations, bindings, scripts named by
// AD_SCRIPT), then the table of bindings used as a run uses it: accessors,
// word sets, and the round trip through the form cache headers keep it in.
//
// A logical line without '=' ends a real run with the fatal error report on
// purpose, and a script may name any file to read next; inputs that do
// either are not fuzzed further than their logical lines. The scratch folder
// holds one more script for AD_SCRIPT to name.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "options/binding_opt.h"
#include "options/binding_script.h"

using namespace korvex;

namespace {

std::vector<std::string> LogicalLines(std::string_view bytes) {
  fuzzing::MemoryFormattedFile memory(bytes);
  if (memory.file() == nullptr) return {};
  return ReadLogicalLines(memory.file()->file().stream());
}

bool IsBlank(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// True when every line reading the script would parse is a binding, and no
// script outside the scratch folder can be named.
bool StaysInScope(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (IsBlank(line)) continue;
    if (line.find('=') == std::string::npos) return false;
    if (Upper(line).find("SCRIPT") != std::string::npos && line.find('/') != std::string::npos) {
      return false;
    }
  }
  return true;
}

// What a run asks of its table, on every entry.
void UseTable(BindingOpt& table) {
  std::vector<std::string> names;
  for (BindingOptIterator it(table); it.Current() != nullptr; ++it) {
    names.push_back(it.Current()->optName);
  }
  for (const std::string& name : names) {
    table.BindingGetOpt(name);
    table.BindingGetPathOpt(name);
    table.OptIsTrue(name);
    table.OptIntegerValue(name);
    table.BindingOptBuildSet(name);
    table.BindingOptInSet(name, "x");
  }
  std::unique_ptr<BindingOpt> copy = table.Clone();
  ChangedOption(table, *copy, names.empty() ? "AD_TOP" : names.front());
  if (std::FILE* stream = std::tmpfile()) {
    {
      FormattedFile file(stream);
      table.Write(file);
    }
    std::rewind(stream);
    FormattedFile file(stream);
    BindingOpt back;
    back.Read(file);
    std::fclose(stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzzing::ScratchDirectory();
  fuzzing::WriteBytes(dir + "more.korvex",
                      "AD_SLICE = rd\nAD_OUTPUT_DIR = out # comment\nAD_SCRIPT = script.korvex\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = fuzzing::ScratchDirectory();
  const std::string_view bytes = fuzzing::AsText(data, size);
  if (!StaysInScope(LogicalLines(bytes))) return 0;
  if (!fuzzing::WriteBytes(dir + "script.korvex", bytes)) return 0;
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  reader.ReadScript(dir, "script.korvex", true, BindingType::User);
  UseTable(table);
  return 0;
}
