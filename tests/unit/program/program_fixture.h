// Shared scaffolding of the program tests: a scratch working directory with
// a global option table (AD_CACHE = cache, AD_SLICE = rd) into which the
// Fortran fixtures of a test are copied, so that tests can touch and replace
// them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "options/binding_opt.h"

namespace korvex::testing {

class ProgramTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/korvex-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_directory(root_ / "src");
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_CACHE", "cache");
    GlobalBindingOpt->AddBinding("AD_SLICE", "rd");
  }
  void TearDown() override {
    GlobalBindingOpt.reset();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // Copies a fixture folder's files into src/.
  void CopyFixture(const std::string& folder) {
    const std::filesystem::path from =
        std::filesystem::path(KORVEX_TEST_FIXTURES) / "program" / folder;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      std::filesystem::copy_file(entry.path(), root_ / "src" / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // Writes a file below src/ and returns its absolute path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = root_ / "src" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
    return path.string();
  }
  std::string Src(const std::string& name) const { return (root_ / "src" / name).string(); }
  std::filesystem::path Cache(const std::string& relative) const {
    return root_ / "cache" / relative;
  }

  // Sets a file's modification time to `seconds` (and `micros`) after the
  // epoch.
  static void SetTime(const std::string& path, long seconds, long micros = 0) {
    struct timeval times[2] = {{seconds, micros}, {seconds, micros}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
  }
  // Puts every fixture file at one old time, so that a later touch is seen.
  void AgeSources(long seconds = 1000000000) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "src")) {
      if (entry.is_regular_file()) SetTime(entry.path().string(), seconds);
    }
  }

  std::filesystem::path root_;
  std::filesystem::path oldCwd_;
};

}  // namespace korvex::testing
