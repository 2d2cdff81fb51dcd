// Prepared fixtures: each Fortran file under fixtures/rewrite goes through
// import, check and the preparatory rewrites, and the result must match the
// expected text exactly. Where gfortran is present, the original and the
// prepared module are each linked with the fixture's driver program, and the
// two programs must print the same results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../required_tool.h"
#include "options/binding_opt.h"
#include "rewrite/prepare_module.h"

namespace korvex {
namespace {

const std::string kFixtures = std::string(KORVEX_TEST_FIXTURES) + "/rewrite/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// The prepared text of a fixture, with option bindings NAME=VALUE.
std::string Prepare(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& bindings, int* status) {
  BindingOpt options;
  for (const auto& [option, value] : bindings) options.AddBinding(option, value);
  std::FILE* out = std::tmpfile();
  *status = ftx_PrepareFile("test", (kFixtures + name + ".f").c_str(), &options, out);
  std::string text;
  std::rewind(out);
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return text;
}

struct Fixture {
  const char* name;
  std::vector<std::pair<std::string, std::string>> bindings;
  // False where the rewrite is meant to change what links (shifted names).
  bool same_results = true;
};

const std::vector<std::pair<std::string, std::string>> kRealSlice = {{"AD_SLICE", "RD"}};

const Fixture kFixtureTable[] = {
    {"logical_if", {}},
    {"do_target", {}},
    {"do_while", {}},
    {"do_while_labelled", {}},
    {"else_if", {}},
    {"ad_rewrite", kRealSlice},
    {"ad_rewrite_integer_slice", {{"AD_SLICE", "i"}}},
    {"loop_hoist", kRealSlice},
    {"combined", kRealSlice},
    {"units", kRealSlice},
    {"character_call", kRealSlice},
    {"admp",
     {{"AD_SLICE", "rd"},
      {"AD_SEP", "_"},
      {"AD_NAMESHIFT_DEFINED_PROCS", "solve F"},
      {"AD_NAMESHIFT_CALLED_PROCS", "SOLVE f"}},
     false},
};

class PreparedFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(PreparedFixture, MatchesExpectedText) {
  const Fixture& fixture = GetParam();
  int status = -1;
  const std::string prepared = Prepare(fixture.name, fixture.bindings, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(prepared, ReadFile(kFixtures + fixture.name + ".prepared.f"));
}

// Builds the driver with `module` and returns what the program prints.
std::string RunWithDriver(const std::string& dir, const std::string& driver,
                          const std::string& module, const std::string& tag) {
  const std::string exe = dir + "/" + tag;
  const std::string output = exe + ".out";
  const std::string build = "gfortran -w -o " + exe + " " + driver + " " + module + " 2>" + exe +
                            ".log && " + exe + " >" + output;
  EXPECT_EQ(std::system(build.c_str()), 0) << ReadFile(exe + ".log");
  return ReadFile(output);
}

TEST_P(PreparedFixture, ComputesWhatTheOriginalComputes) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const Fixture& fixture = GetParam();
  if (!fixture.same_results) GTEST_SKIP() << "the rewrite changes the names that link";
  const std::string driver = kFixtures + fixture.name + "_main.f";
  ASSERT_FALSE(ReadFile(driver).empty()) << "fixture without a driver program";
  int status = -1;
  const std::string prepared = Prepare(fixture.name, fixture.bindings, &status);
  ASSERT_EQ(status, 0);
  char pattern[] = "/tmp/korvex-rewrite-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string module = dir + "/prepared.f";
  ASSERT_TRUE(WriteFile(module, prepared));
  const std::string before =
      RunWithDriver(dir, driver, kFixtures + fixture.name + ".f", "original");
  const std::string after = RunWithDriver(dir, driver, module, "prepared");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before, after);
  std::system(("rm -rf " + dir).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rewrite, PreparedFixture, ::testing::ValuesIn(kFixtureTable),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvex
