// Derivative code from korvex linked with the runtime libraries over many
// evaluations: korvex translates the fixture fcn.f, gfortran compiles it with
// a driver, and the driver checks every Jacobian against the hand-coded one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "../required_tool.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class DerivativeRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& tool : {bin_ / "korvex", bin_ / "knapp"}) {
      ASSERT_TRUE(fs::exists(tool)) << tool << " has not been built";
    }
    KORVEX_REQUIRE_TOOL("gfortran");
    char pattern[] = "/tmp/korvex-tessaline-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    fs::copy_file(fixtures_ / "site.korvex", dir_ / "home" / ".korvex");
    std::ofstream(dir_ / "prog.cmp") << "fcn.f\n";
    fs::copy_file(fixtures_ / "fcn.f", dir_ / "fcn.f");
  }
  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
  }

  // korvex on fcn.f with the extra bindings.
  void Translate(const std::string& bindings) {
    const std::string command = "cd " + Quoted(dir_) + " && env PATH=" + Quoted(bin_) +
                                ":\"$PATH\" AD_HOME=" + Quoted(dir_ / "home") + " " +
                                Quoted(bin_ / "korvex") + " " + bindings + " 2> korvex.log";
    ASSERT_EQ(std::system(command.c_str()), 0) << Read(dir_ / "korvex.log");
  }

  // The driver fixture compiled with the generated files and run; its output.
  std::string CompileAndRun(const std::string& driver, const std::string& generated,
                            const std::string& flags, const std::string& tessaline) {
    fs::copy_file(fixtures_ / driver, dir_ / driver, fs::copy_options::overwrite_existing);
    const std::string compile = "cd " + Quoted(dir_) + " && gfortran -O1 -w " + flags +
                                " -o prog " + driver + " fcn.f " + generated + " " +
                                Quoted(tessaline) + " " + Quoted(VANTRIX_LIBRARY) +
                                " " KORVEX_TEST_FORTRAN_FLAGS " > compile.log 2>&1";
    if (std::system(compile.c_str()) != 0) return "compile failed: " + Read(dir_ / "compile.log");
    const std::string run = "cd " + Quoted(dir_) + " && ./prog > run.out 2>&1";
    if (std::system(run.c_str()) != 0) return "run failed: " + Read(dir_ / "run.out");
    return Read(dir_ / "run.out");
  }

  const fs::path bin_ = KORVEX_BIN_DIR;
  const fs::path fixtures_ = TESSALINE_FIXTURES;
  fs::path dir_;
};

// The derivative of term keeps the handle of its local t in a saved local;
// tsl_clear_all between evaluations must leave it usable and memory flat.
TEST_F(DerivativeRuns, ThousandsOfSparseJacobiansWithFlatMemory) {
  const struct {
    const char* name;
    std::string out;
    const char* bindings;
    const char* flags;
    const char* library;
  } widths[] = {
      {"4-byte handles", "out4", "", "", TESSALINE_LIBRARY},
      {"8-byte handles", "out8", "AD_TESSALINE_USE_64_PTR=true", "-DHANDLE64", TESSALINE64_LIBRARY},
  };
  for (const auto& width : widths) {
    Translate("AD_FLAVOR=sparse AD_OUTPUT_DIR=" + width.out + " " + width.bindings);
    const std::string run =
        CompileAndRun("long_run.F", width.out + "/g_fcn.f", width.flags, width.library);
    EXPECT_NE(run.find("long run ok"), std::string::npos) << width.name << ": " << run;
  }
}

// The pattern from sparse code, the colouring, and a dense derivative with
// one direction per colour give the Jacobian.
TEST_F(DerivativeRuns, CompressedDenseJacobianFromTheSparsePattern) {
  Translate("AD_FLAVOR=sparse AD_PREFIX=s AD_OUTPUT_DIR=sparse");
  Translate("AD_FLAVOR=dense AD_PMAX=4 AD_OUTPUT_DIR=dense");
  const std::string run =
      CompileAndRun("compressed.f", "sparse/s_fcn.f dense/g_fcn.f", "", TESSALINE_LIBRARY);
  EXPECT_NE(run.find("Jacobian ok"), std::string::npos) << run;
  // The tridiagonal Jacobian needs three colours.
  EXPECT_NE(run.find("colours 3, entries 148,"), std::string::npos) << run;
}

}  // namespace
