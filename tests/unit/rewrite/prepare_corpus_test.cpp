// MINPACK through the preparatory rewrites: every file, its example
// programs included, checks, is rewritten, and the prepared module is
// accepted by gfortran. The code is downloaded into the build tree when the
// test runs; the test is skipped when that or gfortran is not possible.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "options/binding_opt.h"
#include "rewrite/prepare_module.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(PrepareCorpus, MinpackPreparedCompilesWithGfortran) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const std::vector<fs::path> files = FortranFiles(fs::path(corpus) / "minpack", true);
  ASSERT_GT(files.size(), 20u);
  const fs::path out_dir = fs::path(KORVEX_BIN_DIR).parent_path() / "prepared-minpack";
  fs::create_directories(out_dir);
  BindingOpt options;
  options.AddBinding("AD_SLICE", "rd");
  for (const fs::path& file : files) {
    const fs::path prepared = out_dir / file.filename();
    std::FILE* out = std::fopen(prepared.c_str(), "w");
    ASSERT_NE(out, nullptr) << prepared;
    const int status = ftx_PrepareFile("prepare", file.c_str(), &options, out);
    std::fclose(out);
    EXPECT_EQ(status, 0) << file;
    if (status != 0) continue;
    const fs::path object = out_dir / (file.stem().string() + ".o");
    const std::string compile =
        "gfortran -c -w -o '" + object.string() + "' '" + prepared.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(compile.c_str()), 0) << prepared;
  }
}

}  // namespace
}  // namespace korvex
