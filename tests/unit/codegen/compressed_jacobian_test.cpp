// End to end on the large sparse problems of the Jacobian benchmark
// (tests/fixtures/jacobians: a 1-D Bratu problem, a 2-D nonlinear Laplacian,
// a pentadiagonal beam), at a moderate size: korvex writes dense and sparse
// derivative code, knapp expands it, gfortran compiles it with the driver
// jacobians.f90 and the runtime libraries. The driver takes the pattern from
// one sparse evaluation (tsl_pattern), colours its columns (jcp_colour),
// evaluates the dense code on the compressed seed (jcp_dseed) and recovers
// the Jacobian (jcp_drecover_crs). Its check mode stops with status 1 unless
// the sparse pattern equals the hand-coded one and the dense, sparse and
// compressed Jacobians equal the hand-coded Jacobian to rounding (forward
// differences to their truncation error).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "../required_tool.h"
#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct SparseProblem {
  const char* file;  // fixture and top routine
  int nprob;         // the driver's number of the problem
  int n;
  int fewestColours;  // the colour counts the driver may report
  int mostColours;
};

void PrintTo(const SparseProblem& p, std::ostream* os) { *os << p.file << " n=" << p.n; }

// A band of ml + mu + 1 diagonals needs that many colours, and greedy
// colouring finds them; the 5-point stencil needs 5, greedy may use more.
const SparseProblem kProblems[] = {
    {"bratu", 1, 100, 3, 3}, {"bratu", 1, 1, 1, 1}, {"lapl2", 2, 121, 5, 7},
    {"penta", 3, 97, 5, 5},  {"penta", 3, 4, 4, 4},
};

bool RunIn(const std::string& command, const fs::path& dir) {
  return std::system(("cd " + Quoted(dir) + " && " + command).c_str()) == 0;
}

// Dense code with prefix g (AD_PMAX = pmax) or sparse code with prefix s
// of top (independent X, dependent F) in dir/<top>.f, into dir/<flavor>.
void Differentiate(const KorvexTools& tools, const fs::path& dir, const std::string& top,
                   const std::string& flavor, int pmax) {
  const std::string options =
      flavor == "dense" ? "AD_FLAVOR=dense AD_PMAX=" + std::to_string(pmax) + " AD_OUTPUT_DIR=dense"
                        : "AD_FLAVOR=sparse AD_PREFIX=s AD_OUTPUT_DIR=sparse";
  const std::string run = "env PATH=" + Quoted(tools.bin) +
                          ":\"$PATH\" AD_HOME=" + Quoted(dir / "home") + " " +
                          Quoted(tools.bin / "korvex") + " AD_PROG=" + top + ".cmp AD_TOP=" + top +
                          " AD_IVARS=x AD_OVARS=f " + options + " AD_CACHE=cache-" + flavor +
                          " 2> korvex-" + flavor + ".log";
  ASSERT_TRUE(RunIn(run, dir)) << ReadFile(dir / ("korvex-" + flavor + ".log"));
}

class CompressedJacobian : public ::testing::TestWithParam<SparseProblem> {};

TEST_P(CompressedJacobian, EqualsTheDenseSparseAndHandCodedOnes) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const SparseProblem& p = GetParam();
  const KorvexTools tools;
  for (const fs::path& needed : {tools.bin / "korvex", tools.bin / "knapp",
                                 tools.lib / "libvantrix.a", tools.lib / "libtessaline.a"}) {
    ASSERT_TRUE(fs::exists(needed)) << needed << " has not been built";
  }
  const fs::path fixtures = fs::path(KORVEX_TEST_FIXTURES) / "jacobians";
  // In the build tree, kept for a look after a failure, never in /tmp.
  const fs::path dir = fs::path(KORVEX_BIN_DIR).parent_path() / "test-work" /
                       ("compressed_jacobian_" + std::string(p.file) + std::to_string(p.n));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  const std::string top = p.file;
  fs::copy_file(fixtures / (top + ".f"), dir / (top + ".f"));
  std::ofstream(dir / (top + ".cmp")) << top << ".f\n";
  std::ofstream(dir / "home" / ".korvex") << kMinpackSiteOptions;
  constexpr int kPmax = 128;
  ASSERT_NO_FATAL_FAILURE(Differentiate(tools, dir, top, "dense", kPmax));
  ASSERT_NO_FATAL_FAILURE(Differentiate(tools, dir, top, "sparse", kPmax));

  // The driver reaches all three problems: the other two are linked from
  // their sources, with empty stand-ins for their derivative routines.
  std::string others;
  std::ofstream stubs(dir / "stubs.f");
  for (const std::string other : {"bratu", "lapl2", "penta"}) {
    if (other == top) continue;
    others += " " + Quoted(fixtures / (other + ".f"));
    stubs << "      SUBROUTINE G_" << other << "\n      END\n"
          << "      SUBROUTINE S_" << other << "\n      END\n";
  }
  stubs.close();
  const std::string compile = "gfortran -O1 -w -o jacobians " + Quoted(fixtures / "jacobians.f90") +
                              " " + Quoted(fixtures / "problems.f") + " " + top + ".f" + others +
                              " dense/g_" + top + ".f sparse/s_" + top + ".f stubs.f " +
                              tools.RuntimeLibraries() + " > compile.log 2>&1";
  ASSERT_TRUE(RunIn(compile, dir)) << ReadFile(dir / "compile.log");

  const std::string check = "./jacobians check " + std::to_string(p.nprob) + " " +
                            std::to_string(p.n) + " " + std::to_string(kPmax) +
                            " 0 > check.out 2>&1";
  const bool agreed = RunIn(check, dir);
  const std::string out = ReadFile(dir / "check.out");
  EXPECT_TRUE(agreed) << out;
  EXPECT_NE(out.find(" compressed "), std::string::npos) << out;
  const std::size_t at = out.find("colours ");
  ASSERT_NE(at, std::string::npos) << out;
  const int colours = std::atoi(out.c_str() + at + 8);
  EXPECT_GE(colours, p.fewestColours) << out;
  EXPECT_LE(colours, p.mostColours) << out;
}

INSTANTIATE_TEST_SUITE_P(LargeSparseProblems, CompressedJacobian, ::testing::ValuesIn(kProblems));

}  // namespace
}  // namespace korvex
