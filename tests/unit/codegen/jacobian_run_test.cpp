// korvex runs that write the Jacobian routine for MINPACK's solvers: the
// routine is rewritten only when its text changes, a routine that no longer
// fits the derivative code is removed, a failed translation of the top's
// module writes none; and the routine, compiled with the derivative code,
// gives the Jacobian of hybrd's and lmdif's forms in FJAC with a leading
// dimension larger than the number of functions, also for modules whose
// files end in the suffixes of older systems.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// The site options of the MINPACK tests, with what these runs share.
const std::string kSiteOptions = std::string(kMinpackSiteOptions) +
                                 "AD_FLAVOR = dense\n"
                                 "AD_PMAX = 4\n"
                                 "AD_IVARS = x\n"
                                 "AD_OVARS = fvec\n"
                                 "AD_PROG = prog.cmp\n"
                                 "AD_JACOBIAN_ROUTINE = fcnj\n";

// hybrd's form: F_k = x_k**2 + x_{k+1} - k (cyclic).
constexpr const char* kHybrdTop =
    "      SUBROUTINE SQUARE(N, X, FVEC, IFLAG)\n"
    "      INTEGER N, IFLAG, K\n"
    "      DOUBLE PRECISION X(N), FVEC(N)\n"
    "      DO 10 K = 1, N\n"
    "         FVEC(K) = X(K)**2 + X(MOD(K, N) + 1) - DBLE(K)\n"
    "   10 CONTINUE\n"
    "      END\n";

// lmdif's form: F_i = sin(i*x_1) * x_2 for M > N = 2.
constexpr const char* kLmdifTop =
    "      SUBROUTINE WAVE(M, N, X, FVEC, IFLAG)\n"
    "      INTEGER M, N, IFLAG, I\n"
    "      DOUBLE PRECISION X(N), FVEC(M)\n"
    "      DO 10 I = 1, M\n"
    "         FVEC(I) = SIN(DBLE(I)*X(1))*X(2)\n"
    "   10 CONTINUE\n"
    "      END\n";

// Calls the written routine for the residual and for the Jacobian (LDFJAC
// larger than M, FJAC filled with garbage first) and prints the largest
// error against the analytic Jacobian.
constexpr const char* kCheck =
    "      PROGRAM CHECK\n"
    "      INTEGER M, N, LD, I, J, IFLAG\n"
    "      PARAMETER (LD = 7)\n"
    "      DOUBLE PRECISION X(2), F(4), G(4), FJAC(LD, 3), XS(3), E\n"
    "      DATA X /0.3D0, 1.7D0/, XS /0.5D0, -1.0D0, 2.0D0/\n"
    "      E = 0.0D0\n"
    "      M = 4\n"
    "      N = 2\n"
    "      DO 5 J = 1, 3\n"
    "         DO 5 I = 1, LD\n"
    "            FJAC(I, J) = 99.0D0\n"
    "    5 CONTINUE\n"
    "      IFLAG = 1\n"
    "      CALL FCNW(M, N, X, F, FJAC, LD, IFLAG)\n"
    "      CALL WAVE(M, N, X, G, IFLAG)\n"
    "      IFLAG = 2\n"
    "      CALL FCNW(M, N, X, F, FJAC, LD, IFLAG)\n"
    "      DO 10 I = 1, M\n"
    "         E = MAX(E, ABS(F(I) - G(I)))\n"
    "         E = MAX(E, ABS(FJAC(I,1) - I*COS(I*X(1))*X(2)))\n"
    "         E = MAX(E, ABS(FJAC(I,2) - SIN(I*X(1))))\n"
    "   10 CONTINUE\n"
    "      N = 3\n"
    "      CALL FCNJ(N, XS, F, FJAC, LD, IFLAG)\n"
    "      DO 30 I = 1, N\n"
    "         DO 20 J = 1, N\n"
    "            G(1) = 0.0D0\n"
    "            IF (J .EQ. I) G(1) = 2.0D0*XS(I)\n"
    "            IF (J .EQ. MOD(I, N) + 1) G(1) = G(1) + 1.0D0\n"
    "            E = MAX(E, ABS(FJAC(I, J) - G(1)))\n"
    "   20    CONTINUE\n"
    "   30 CONTINUE\n"
    "      PRINT '(A, 1PE9.2)', 'largest error', E\n"
    "      END\n";

struct RunResult {
  int status = -1;
  std::string err;
};

class JacobianRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvex-jacobian-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    Write("home/.korvex", kSiteOptions);
    Write("prog.cmp", "square.f\n");
    Write("square.f", kHybrdTop);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::trunc) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::int64_t TimeNs(const std::string& name) const {
    struct stat info {};
    if (stat((dir_ / name).c_str(), &info) != 0) return -1;
    return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  }

  // korvex in the scratch directory with knapp from `knappDir`.
  RunResult Run(const std::vector<std::string>& bindings, const fs::path& knappDir = {}) const {
    const fs::path path = knappDir.empty() ? bin_ : knappDir;
    std::string command = "cd '" + dir_.string() + "' && env PATH='" + path.string() +
                          "':/usr/bin:/bin AD_HOME='" + (dir_ / "home").string() + "' '" +
                          (bin_ / "korvex").string() + "'";
    for (const std::string& binding : bindings) command += " '" + binding + "'";
    const int status = std::system((command + " 2> korvex.log").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("korvex.log")};
  }

  // Links check.f with both Jacobian routines, `sources` (the derivative
  // code and the originals) and Vantrix, runs it and expects its Jacobians
  // to equal the hand-coded ones.
  void ExpectExactJacobians(const std::string& sources) const {
    const std::string build =
        "cd '" + dir_.string() + "' && gfortran -w -o check check.f out/fcnj.f out/fcnw.f " +
        sources + " '" + (bin_.parent_path() / "lib" / "libvantrix.a").string() +
        "' " KORVEX_TEST_FORTRAN_FLAGS " > compile.log 2>&1 && ./check > check.out 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << Read("compile.log") << Read("check.out");
    const std::string out = Read("check.out");
    ASSERT_NE(out.find("largest error"), std::string::npos) << out;
    const double error = std::strtod(out.substr(out.find("error") + 5).c_str(), nullptr);
    EXPECT_LT(error, 1e-12) << out;
  }

  const fs::path bin_ = KORVEX_BIN_DIR;
  fs::path dir_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(JacobianRun, WrittenWhenChangedAndRemovedWhenItNoLongerFits) {
  const std::vector<std::string> top = {"AD_TOP=square"};
  RunResult run = Run(top);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "Jacobian routine fcnj written to " + (dir_ / "out/fcnj.f").string()))
      << run.err;
  const std::int64_t first = TimeNs("out/fcnj.f");

  run = Run(top);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Has(run.err, "Jacobian routine fcnj written")) << run.err;
  EXPECT_EQ(TimeNs("out/fcnj.f"), first) << "an unchanged routine was written again";

  run = Run({"AD_TOP=square", "AD_PMAX=6"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(Read("out/fcnj.f"), "parameter (g_pmax_ = 6)"));

  // The derivative loses its leading dimensions: the old routine would
  // pass them, so it goes; the derivative code is still written.
  run = Run({"AD_TOP=square", "AD_SUPPRESS_LDG=true"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(Has(run.err,
                  "\nThe Jacobian routine fcnj (AD_JACOBIAN_ROUTINE) was not written:\n"
                  "AD_SUPPRESS_LDG is true;"))
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "out/fcnj.f"));
  EXPECT_TRUE(fs::exists(dir_ / "out/g_square.f"));

  // A file of that name that korvex did not write is left alone.
  Write("out/fcnj.f", "C     my own\n");
  EXPECT_EQ(Run({"AD_TOP=square", "AD_FLAVOR=sparse"}).status, 3);
  EXPECT_EQ(Read("out/fcnj.f"), "C     my own\n");
}

TEST_F(JacobianRun, NoRoutineWhenTheTopsModuleDidNotTranslate) {
  ASSERT_EQ(Run({"AD_TOP=square"}).status, 0);
  fs::create_directories(dir_ / "fake");
  Write("fake/knapp", "#!/bin/sh\nexit 3\n");
  fs::permissions(dir_ / "fake" / "knapp", fs::perms::owner_all);
  const RunResult run = Run({"AD_TOP=square", "AD_PMAX=5"}, dir_ / "fake");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "was not written:\nthe translation of " + (dir_ / "square.f").string() +
                               ", the module of square, did not complete.\n"))
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "out/fcnj.f"));
}

TEST_F(JacobianRun, TheRoutineGivesTheJacobianInFjac) {
  KORVEX_REQUIRE_TOOL("gfortran");
  Write("wave.f", kLmdifTop);
  Write("prog2.cmp", "wave.f\n");
  Write("check.f", kCheck);
  RunResult run = Run({"AD_TOP=square"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Run({"AD_PROG=prog2.cmp", "AD_TOP=wave", "AD_JACOBIAN_ROUTINE=fcnw", "AD_CACHE=cache2"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectExactJacobians("out/g_square.f out/g_wave.f square.f wave.f");
}

// Sources of older systems: the top in a .FOR file calls a function in a
// .for file; the derivative files are .f files that gfortran compiles as
// they are, and the Jacobian routines give the same Jacobians as above.
TEST_F(JacobianRun, ModulesWithOlderSuffixesTranslateToCompilableCode) {
  KORVEX_REQUIRE_TOOL("gfortran");
  Write("SQUARE.FOR",
        "      SUBROUTINE SQUARE(N, X, FVEC, IFLAG)\n"
        "      INTEGER N, IFLAG, K\n"
        "      DOUBLE PRECISION X(N), FVEC(N), SHIFT\n"
        "      DO 10 K = 1, N\n"
        "         FVEC(K) = X(K)**2 + SHIFT(N, X, K)\n"
        "   10 CONTINUE\n"
        "      END\n");
  Write("shift.for",
        "      DOUBLE PRECISION FUNCTION SHIFT(N, X, K)\n"
        "      INTEGER N, K\n"
        "      DOUBLE PRECISION X(N)\n"
        "      SHIFT = X(MOD(K, N) + 1) - DBLE(K)\n"
        "      END\n");
  Write("prog.cmp", "SQUARE.FOR shift.for\n");
  Write("wave.f77", kLmdifTop);
  Write("prog2.cmp", "wave.f77\n");
  Write("check.f", kCheck);
  RunResult run = Run({"AD_TOP=square"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "Differentiate module SQUARE.FOR to create g_SQUARE.f.\n")) << run.err;
  for (const char* file :
       {"g_SQUARE.A", "g_SQUARE.aux", "g_SQUARE.f", ".SQUARE.FOR", "g_shift.f"}) {
    EXPECT_TRUE(fs::exists(dir_ / "out" / file)) << file;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out/g_SQUARE.FOR"));
  run = Run({"AD_PROG=prog2.cmp", "AD_TOP=wave", "AD_JACOBIAN_ROUTINE=fcnw", "AD_CACHE=cache2"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectExactJacobians(
      "out/g_SQUARE.f out/g_shift.f out/g_wave.f SQUARE.FOR shift.for -x f77 wave.f77 -x none");
}

}  // namespace
}  // namespace korvex
