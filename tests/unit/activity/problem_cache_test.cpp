// The analysis results follow the options of the run, whatever the cache
// holds: a second run with the same inputs reads the cached results and
// solves nothing; a run whose items name another procedure writes the same
// analysis as a run over an empty cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "unit/activity/problem_run_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using problem_testing::RunKorvex;

constexpr const char* kProgram =
    "      SUBROUTINE F(X, Y)\n"
    "      REAL X, Y, T\n"
    "      CALL G(X, T)\n"
    "      Y = T * 2.0\n"
    "      END\n"
    "      SUBROUTINE G(A, B)\n"
    "      REAL A, B, C\n"
    "      COMMON /K/ C\n"
    "      B = A * A + C\n"
    "      END\n";

constexpr const char* kRun = "AD_PROG=prog.cmp AD_TOP=f AD_OVARS=y AD_TRACE_IP=true ";

// What a run wrote but the progress lines of modules parsed afresh.
std::string WithoutModuleLines(const std::string& trace) {
  std::istringstream lines(trace);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Adding module ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

class AnalysisCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests may run side by side: each has a folder of its own.
    dir_ = fs::path(::testing::TempDir()) /
           ("problem_cache_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    problem_testing::WriteSiteOptions(dir_);
    std::ofstream(dir_ / "prog.cmp") << "m.f\n";
    std::ofstream(dir_ / "m.f") << kProgram;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(AnalysisCache, SameInputsReadTheCachedResults) {
  const std::string first = RunKorvex(dir_, std::string(kRun) + "AD_IVARS=x");
  EXPECT_NE(first.find("SolveKorvexActivityPostProblem completed."), std::string::npos);
  const std::string second = RunKorvex(dir_, std::string(kRun) + "AD_IVARS=x");
  EXPECT_EQ(second.find("Solve"), std::string::npos) << second;
  EXPECT_NE(second.find("Differentiate module m.f to create g_m.f."), std::string::npos);
}

TEST_F(AnalysisCache, ItemNamingAnotherProcedureGivesWhatAnEmptyCacheGives) {
  RunKorvex(dir_, std::string(kRun) + "AD_IVARS=x");
  const std::string changed = RunKorvex(dir_, std::string(kRun) + "AD_IVARS=g:c");
  fs::remove_all(dir_ / "cache");
  const std::string fresh = RunKorvex(dir_, std::string(kRun) + "AD_IVARS=g:c");
  EXPECT_EQ(WithoutModuleLines(changed), WithoutModuleLines(fresh));
  // C of G is the independent: G's entry is active, and so is F.
  EXPECT_NE(fresh.find("TD(g)\nKorvexActivityTDAnnot:\nactive_vars = 2 3 "), std::string::npos)
      << fresh;
}

}  // namespace
}  // namespace korvex
