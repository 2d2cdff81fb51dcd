// Helpers of the summary tests: a Fortran fixture read through the module
// text into a checked tree, type-checked, as a module is opened, and option
// bindings for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "options/binding_opt.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "summary_file_support.h"
#include "unit/semantics/fort_tree_test_support.h"

namespace korvex::summary_testing {

inline std::string SummaryFixture(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/summaries/" + name;
}

// A fixed-form Fortran file read through the module text and checked.
class CheckedSource {
 public:
  explicit CheckedSource(const std::string& path)
      : module_(ReadFile(path), ft_TypeCheckerFactory()), state_(ft_Check(module_.tree())) {}

  FortTree& tree() { return module_.tree(); }
  bool Erroneous() const { return state_ == ft_ERRONEOUS; }
  // Each erroneous line followed by its message, for failure output.
  std::string Listing() {
    std::string listing;
    for (const std::string& line : module_.Listing()) listing += line + "\n";
    return listing;
  }

 private:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  testing_support::SourceModule module_;
  ft_States state_;
};

// Binds options for one test and restores the table that was there.
class ScopedOptions {
 public:
  ScopedOptions() : saved_(std::move(GlobalBindingOpt)) {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
  }
  ~ScopedOptions() { GlobalBindingOpt = std::move(saved_); }
  void BindSet(const char* option, const char* value) {
    GlobalBindingOpt->AddBinding(option, value);
    GlobalBindingOpt->BindingOptBuildSet(option);
  }

 private:
  std::unique_ptr<BindingOpt> saved_;
};

}  // namespace korvex::summary_testing
