// MINPACK's own test drivers, run twice: once built from the original
// sources and once from the sources written by `fortran-roundtrip --prepare`
// (library and driver alike), on the same input data. The preparatory
// rewrites must not change what the program computes, so both runs must
// print the same text. The code is downloaded into the build tree when the
// test runs; the test is skipped when that or gfortran is not possible.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "unit/rewrite/prepare_tool_helpers.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Both builds use the same compiler without optimisation and without fused
// multiply-add contraction, so every double operation is rounded on its own.
// A rewrite that only names a subexpression, moves a declaration or spells
// a statement differently then yields bit-identical values, and the printed
// results are compared exactly: any difference is a changed computation.
constexpr const char* kCompile = "gfortran -w -O0 -ffp-contract=off";

// One driver program below minpack/ and its input file below minpack/
// (empty: it reads nothing).
struct Driver {
  const char* source;
  const char* input;
};

constexpr Driver kDrivers[] = {
    // The small example drivers: fixed problems, no input.
    {"ex/tchkder.f", ""},
    {"ex/thybrd.f", ""},
    {"ex/thybrd1.f", ""},
    {"ex/thybrj.f", ""},
    {"ex/thybrj1.f", ""},
    {"ex/tlmder.f", ""},
    {"ex/tlmder1.f", ""},
    {"ex/tlmdif.f", ""},
    {"ex/tlmdif1.f", ""},
    {"ex/tlmstr.f", ""},
    {"ex/tlmstr1.f", ""},
    // The double precision test programs and their problem lists.
    {"ex/file14", ""},           // machine constants of DPMPAR
    {"ex/file15", "ex/file21"},  // HYBRD1 on the systems of equations
    {"ex/file16", "ex/file21"},  // HYBRJ1
    {"ex/file17", "ex/file22"},  // LMDER1 on the least-squares problems
    {"ex/file18", "ex/file22"},  // LMDIF1
    {"ex/file19", "ex/file22"},  // LMSTR1
    {"ex/file20", "ex/file23"},  // CHKDER
};

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line where the two printouts differ, with its number; "" when
// they are the same. Keeps a failure readable: the printouts are long.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected);
  std::istringstream got(actual);
  std::string want_line;
  std::string got_line;
  for (int number = 1;; ++number) {
    const bool more_wanted = static_cast<bool>(std::getline(want, want_line));
    const bool more_got = static_cast<bool>(std::getline(got, got_line));
    if (!more_wanted && !more_got) return {};
    if (more_wanted != more_got || want_line != got_line)
      return "line " + std::to_string(number) + ": expected \"" +
             (more_wanted ? want_line : "<end>") + "\", got \"" + (more_got ? got_line : "<end>") +
             "\"";
  }
}

// Compiles the library files into one archive, lib.a in dir.
bool BuildLibrary(const std::vector<fs::path>& files, const fs::path& dir) {
  std::string objects;
  for (const fs::path& file : files) {
    const fs::path object = dir / (file.stem().string() + ".o");
    if (!Succeeds(std::string(kCompile) + " -c -o " + Quoted(object) + " " + Quoted(file)))
      return false;
    objects += " " + Quoted(object);
  }
  return Succeeds("ar rc " + Quoted(dir / "lib.a") + objects);
}

// Builds the driver against lib.a in dir, runs it on input and returns what
// it printed; "" when it could not be built or did not end normally.
std::string BuildAndRun(const fs::path& driver, const fs::path& dir, const std::string& input) {
  const fs::path program = dir / (driver.stem().string() + ".run");
  const fs::path output = dir / (driver.stem().string() + ".out");
  if (!Succeeds(std::string(kCompile) + " -x f77 -o " + Quoted(program) + " " + Quoted(driver) +
                " -x none " + Quoted(dir / "lib.a")))
    return {};
  const std::string stdin_from = input.empty() ? "/dev/null" : input;
  if (!Succeeds("cd " + Quoted(dir) + " && timeout 60 " + Quoted(program) + " < " +
                Quoted(stdin_from) + " > " + Quoted(output) + " 2>&1"))
    return {};
  return FileText(output);
}

TEST(MinpackDrivers, PreparedSourcesPrintTheSameResults) {
  KORVEX_REQUIRE_TOOL("gfortran");
  ASSERT_TRUE(fs::exists(PrepareTool())) << "build fortran-roundtrip first";
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const fs::path minpack = fs::path(corpus) / "minpack";
  const std::vector<fs::path> library = FortranFiles(minpack, false);
  ASSERT_GT(library.size(), 20u);

  const fs::path work = fs::path(KORVEX_BIN_DIR).parent_path() / "minpack-drivers";
  const fs::path original_dir = work / "original";
  const fs::path prepared_dir = work / "prepared";
  fs::remove_all(work);
  fs::create_directories(original_dir);
  fs::create_directories(prepared_dir);

  std::vector<fs::path> prepared_library;
  for (const fs::path& file : library) {
    prepared_library.push_back(prepared_dir / file.filename());
    ASSERT_TRUE(PrepareWithTool(file, prepared_library.back())) << file;
  }
  ASSERT_TRUE(BuildLibrary(library, original_dir));
  ASSERT_TRUE(BuildLibrary(prepared_library, prepared_dir)) << "prepared MINPACK does not compile";

  for (const Driver& driver : kDrivers) {
    SCOPED_TRACE(driver.source);
    const fs::path source = minpack / driver.source;
    ASSERT_TRUE(fs::exists(source));
    const std::string input = *driver.input ? (minpack / driver.input).string() : std::string();
    const fs::path prepared = prepared_dir / (source.stem().string() + ".f");
    ASSERT_TRUE(PrepareWithTool(source, prepared));
    const std::string expected = BuildAndRun(source, original_dir, input);
    ASSERT_FALSE(expected.empty()) << "the original driver does not build or run";
    EXPECT_EQ(FirstDifference(expected, BuildAndRun(prepared, prepared_dir, input)), "");
  }
}

}  // namespace
}  // namespace korvex
