// Helpers of the tests that run korvex itself on a program in a folder of
// their own: the site options of such a run (nothing is translated) and the
// run, answering its standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvex::problem_testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// dir/home/.korvex with the options every translating run needs; nothing is
// translated.
inline void WriteSiteOptions(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "home");
  std::ofstream(dir / "home" / ".korvex")
      << "AD_CACHE = cache\nAD_SEP = _\nAD_PREFIX = g\nAD_FLAVOR = dense\n"
         "AD_EXCEPTION_FLAVOR = verbose\nAD_TESSALINE_FLAVOR = quiet\nAD_SLICE = r d\n"
         "AD_NUM_RHS_VARS = 5\nAD_PMAX = 4\nAD_OUTPUT_DIR = out\nAD_NO_TRANSLATE = 1\n";
}

// Runs korvex in dir with the bindings (one shell word each, no quotes
// needed) and answers what it wrote on standard error; the run must succeed.
inline std::string RunKorvex(const std::filesystem::path& dir, const std::string& bindings) {
  const std::string command = "cd '" + dir.string() + "' && AD_HOME='" + (dir / "home").string() +
                              "' '" + KORVEX_BIN_DIR + "/korvex' " + bindings + " 2> trace.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "trace.txt");
  return ReadText(dir / "trace.txt");
}

}  // namespace korvex::problem_testing
