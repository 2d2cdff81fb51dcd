// Tests that need a tool from outside the project (gfortran): without it a
// test skips on a developer's machine but fails under CI=true, where a
// skipped test would be a green run that checked nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvex {

inline bool ToolAnswers(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool ToolsAreRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace korvex

// In a test body or SetUp: skips the test (fails it under CI=true) when
// `tool` is not on PATH.
#define KORVEX_REQUIRE_TOOL(tool)                                                            \
  do {                                                                                       \
    if (::korvex::ToolAnswers(tool)) break;                                                  \
    if (::korvex::ToolsAreRequired()) FAIL() << (tool) << " is missing (required under CI)"; \
    GTEST_SKIP() << (tool) << " is not installed";                                           \
  } while (false)
