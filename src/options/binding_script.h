// Reading option bindings from text: the logical lines of an options script,
// the parsing and normalisation of one "OPTION = VALUE" binding, and the
// reader that follows AD_SCRIPT bindings from script to script.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options/binding_opt.h"

namespace korvex {

// Physical lines of at most 1023 characters, comments cut at '#', backslash
// continuation; an unfinished last logical line is dropped.
std::vector<std::string> ReadLogicalLines(std::FILE* stream);

// Splits at blanks, tabs and commas and joins the words with single blanks.
std::string NormaliseBindingValue(std::string_view value);

// Parses one binding text into an entry with directory dir. A text without
// '=' is a fatal error; a malformed option part or an unregistered name is
// reported and yields null.
std::unique_ptr<BindingOptEntry> ParseBinding(std::string_view text, std::string_view dir);

// Adds bindings to a table from scripts and binding texts. A binding of the
// script option is not stored: the script it names is read in its place.
class BindingScriptReader {
 public:
  BindingScriptReader(BindingOpt& table, std::string homeVariable, std::string scriptOption);

  // Reads file (relative to dir unless absolute); an unreadable file is
  // reported only when complain is set.
  void ReadScript(std::string_view dir, std::string_view file, bool complain, BindingType type);
  // Parses and stores one binding whose relative paths resolve against dir.
  void AddBindingText(std::string_view text, std::string_view dir, BindingType type);

 private:
  BindingOpt& table_;
  std::string home_variable_;
  std::string script_option_;
  // Identities of the scripts being read, to stop AD_SCRIPT cycles.
  std::vector<std::string> open_scripts_;
};

}  // namespace korvex
