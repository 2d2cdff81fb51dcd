// The reference BLAS through `fortran-roundtrip --prepare`: every file the
// tool accepts is written out in a form gfortran compiles. Files the tool
// refuses (the few that use Fortran 90) are left out, but nearly all must be
// accepted. The code is downloaded into the build tree when the test runs;
// the test is skipped when that or gfortran is not possible.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "unit/rewrite/prepare_tool_helpers.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Compiles the files in dir, objects beside them; true when all compile.
bool CompileAll(const std::vector<fs::path>& files, const fs::path& dir) {
  std::string command = "cd " + Quoted(dir) + " && gfortran -c -w";
  for (const fs::path& file : files) command += " " + Quoted(file.filename());
  return Succeeds(command + " 2>/dev/null");
}

TEST(PrepareBlas, EveryAcceptedFileCompilesWithGfortran) {
  KORVEX_REQUIRE_TOOL("gfortran");
  ASSERT_TRUE(fs::exists(PrepareTool())) << "build fortran-roundtrip first";
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const std::vector<fs::path> files = FortranFiles(fs::path(corpus) / "lapack/BLAS/SRC", false);
  ASSERT_GT(files.size(), 100u);

  const fs::path out_dir = fs::path(KORVEX_BIN_DIR).parent_path() / "prepared-blas";
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  std::vector<fs::path> prepared;
  for (const fs::path& file : files) {
    const fs::path target = out_dir / file.filename();
    if (PrepareWithTool(file, target)) {
      prepared.push_back(target);
    } else {
      fs::remove(target);
    }
  }
  EXPECT_GE(prepared.size(), files.size() - 5) << "the tool refuses too much of the BLAS";

  // One gfortran run for all is quick; only when it fails is each file
  // compiled alone, to name the ones at fault.
  if (CompileAll(prepared, out_dir)) return;
  for (const fs::path& file : prepared) EXPECT_TRUE(CompileAll({file}, out_dir)) << file;
}

}  // namespace
}  // namespace korvex
