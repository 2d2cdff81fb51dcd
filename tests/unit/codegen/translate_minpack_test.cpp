// End to end on real code: MINPACK's test functions VECFCN (14 systems of
// equations) and SSQFCN (18 least-squares problems), with X independent and
// FVEC dependent, are differentiated by korvex, post-processed by knapp,
// compiled with gfortran against the runtime libraries, and their Jacobians
// at MINPACK's starting points must equal the hand-coded ones (VECJAC,
// SSQJAC) to a relative 1e-10, in the dense and in the sparse flavour.
// The corpus is downloaded into the build tree when the test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Each case becomes one parameterised test. Checker turns it into a Fortran program, and the test
// extracts the routines from the corpus, has the derivative code generated, links everything into
// that program and reads back one line per problem. Only the calling sequence and the storage of
// gradients differ between the flavours, so Checker varies those fragments and shares the rest.
// The sizes, array bounds and statement labels of the fragments have to fit together in the
// assembled program.
struct MinpackCase {
  const char* function;      // the test function, differentiated
  const char* jacobian;      // its hand-coded Jacobian
  const char* functionFile;  // the double precision driver files that hold them
  const char* jacobianFile;
  bool leastSquares;  // SSQFCN(M, N, ...) rather than VECFCN(N, ...)
  const char* flavor;
};

// The problems with the sizes of MINPACK's own test runs.
constexpr const char* kVecSizes =
    "      DATA NP /14/\n"
    "      DATA MS /2, 4, 2, 4, 3, 9, 9, 10, 10, 10, 10, 10, 10, 10, 4*0/\n"
    "      DATA NS /2, 4, 2, 4, 3, 9, 9, 10, 10, 10, 10, 10, 10, 10, 4*0/\n";
// Position k of MS and NS gives problem k, so problem 11 has 31 residuals in 6 variables. The last
// one, 65 by 11, is the largest and fixes MMAX and NMAX in Checker; a larger problem needs larger
// bounds there.
constexpr const char* kSsqSizes =
    "      DATA NP /18/\n"
    "      DATA MS /10, 10, 10, 2, 3, 4, 2, 15, 11, 16, 31, 10, 10, 20, 8,\n"
    "     *         10, 33, 65/\n"
    "      DATA NS /5, 5, 5, 2, 3, 4, 2, 3, 4, 3, 6, 3, 2, 4, 8, 10, 5, 11/\n";

// The function file also supplies INITPT, the routine that sets the starting points, so it has to
// be the driver file that belongs to the same problem set.
const MinpackCase kCases[] = {
    {"VECFCN", "VECJAC", "file15", "file16", false, "dense"},
    {"VECFCN", "VECJAC", "file15", "file16", false, "sparse"},
    {"SSQFCN", "SSQJAC", "file19", "file17", true, "dense"},
    {"SSQFCN", "SSQJAC", "file19", "file17", true, "sparse"},
};

// The Fortran program that compares the derivative code with the
// hand-coded Jacobian on every problem and prints the largest relative
// difference of each.
std::string Checker(const MinpackCase& c) {
  // Any flavour other than "dense" gets the sparse fragments.
  const bool dense = std::string(c.flavor) == "dense";
  const std::string fn = c.function;
  // M precedes N in the least-squares routines only. A dense SSQFCN call therefore starts
  // G_SSQFCN(N, M, N, X, where the first N is the number of derivative directions, while VECFCN
  // gives G_VECFCN(N, N, X.
  const std::string mArg = c.leastSquares ? "M, " : "";
  std::string call;
  std::string jac;
  if (dense) {
    call = "      CALL G_" + fn + "(N, " + mArg + "N, X, GX, NMAX, F, GF, NMAX, NPROB)\n";
  } else {
    // The sparse call passes neither a direction count nor leading dimensions, because each
    // gradient is a single integer handle.
    call = "      CALL G_" + fn + "(" + mArg + "N, X, GX, F, GF, NPROB)\n";
  }
  jac = "      CALL " + std::string(c.jacobian) + "(" + mArg + "N, X, FJAC, MMAX, NPROB)\n";
  std::string seed = dense ? "            DO 10 J = 1, NMAX\n"
                             "               GX(J, I) = 0.0D0\n"
                             "   10       CONTINUE\n"
                             "            GX(I, I) = 1.0D0\n"
                           : "            GX(I) = 0\n"
                             "            CALL TSL_SEED(GX(I), I)\n";
  // Gradients of F start at zero in both flavours, so nothing left from the previous problem
  // enters the next one.
  std::string zero = dense ? "            DO 15 J = 1, NMAX\n"
                             "               GF(J, I) = 0.0D0\n"
                             "   15       CONTINUE\n"
                           : "            GF(I) = 0\n";
  // Dense gradients are stored with the variable first, GF(J, I), whereas FJAC has the equation
  // first. Copying either flavour into ROW lets one comparison loop serve both.
  std::string row = dense ? "            DO 25 J = 1, N\n"
                            "               ROW(J) = GF(J, I)\n"
                            "   25       CONTINUE\n"
                          : "            CALL TSL_DDENSE(GF(I), ROW, N)\n";
  // One loop to MMAX releases both sets of handles. The guards keep it inside GX, which has only
  // 11 elements, and limit it to the handles this problem used: for problem 18 those are 11 of GX
  // and 65 of GF.
  std::string release = dense ? ""
                              : "         DO 45 I = 1, MMAX\n"
                                "            IF (I .LE. N) CALL TSL_FREE(GX(I))\n"
                                "            IF (I .LE. M) CALL TSL_FREE(GF(I))\n"
                                "   45    CONTINUE\n";
  std::string decls = dense ? "      DOUBLE PRECISION GX(NMAX, NMAX), GF(NMAX, MMAX)\n"
                            : "      INTEGER GX(NMAX), GF(MMAX)\n";
  // The difference is divided by the larger of 1 and the hand-coded entry, so it is relative for
  // large entries and absolute for small ones: 1E-9 off an entry of 200 counts as 5E-12, off an
  // entry of 0.01 as 1E-9. I3 leaves a blank before numbers up to 18, which lets the test split
  // the output at white space.
  return "      PROGRAM CHECK\n"
         "      INTEGER NMAX, MMAX\n"
         "      PARAMETER (NMAX = 11, MMAX = 65)\n"
         "      DOUBLE PRECISION X(NMAX), F(MMAX), ROW(NMAX), FJAC(MMAX, NMAX)\n" +
         decls +
         "      DOUBLE PRECISION ERR, SCALE\n"
         "      INTEGER NP, MS(18), NS(18), NPROB, M, N, I, J\n" +
         std::string(c.leastSquares ? kSsqSizes : kVecSizes) +
         "      DO 50 NPROB = 1, NP\n"
         "         M = MS(NPROB)\n"
         "         N = NS(NPROB)\n"
         "         CALL INITPT(N, X, NPROB, 1.0D0)\n"
         "         DO 20 I = 1, N\n" +
         seed +
         "   20    CONTINUE\n"
         "         DO 22 I = 1, M\n" +
         zero +
         "   22    CONTINUE\n"
         "   " +
         call.substr(3) + "   " + jac.substr(3) +
         "         ERR = 0.0D0\n"
         "         DO 40 I = 1, M\n" +
         row +
         "            DO 30 J = 1, N\n"
         "               SCALE = MAX(1.0D0, ABS(FJAC(I, J)))\n"
         "               ERR = MAX(ERR, ABS(ROW(J) - FJAC(I, J)) / SCALE)\n"
         "   30       CONTINUE\n"
         "   40    CONTINUE\n" +
         release +
         "         WRITE (*, '(A, I3, ES12.3)') 'PROBLEM', NPROB, ERR\n"
         "   50 CONTINUE\n"
         "      END\n";
}

class TranslateMinpack : public ::testing::TestWithParam<MinpackCase> {};

TEST_P(TranslateMinpack, JacobianEqualsTheHandCodedOne) {
  const MinpackCase& c = GetParam();
  std::string corpus;
  ASSERT_NO_FATAL_FAILURE(FindCompilerAndCorpus(corpus));
  // A skip inside the helper returns from the helper alone and is not a fatal failure, so the test
  // has to leave by itself.
  if (IsSkipped()) return;
  const KorvexTools tools;
  const fs::path ex = fs::path(corpus) / "minpack" / "ex";
  // Function and flavour in the name keep the four instances out of each other's files.
  const fs::path dir =
      TestWorkDir() / ("translate_minpack_" + std::string(c.function) + "_" + c.flavor);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string functionText = ReadFile(ex / c.functionFile);
  const std::string lower = Lower(c.function);
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // korvex or gfortran reads it.
  std::ofstream(dir / (lower + ".f")) << ExtractUnit(functionText, c.function);
  std::ofstream(dir / "jac.f") << ExtractUnit(ReadFile(ex / c.jacobianFile), c.jacobian);
  std::ofstream(dir / "initpt.f") << ExtractUnit(functionText, "INITPT");
  std::ofstream(dir / "check.f") << Checker(c);
  ASSERT_NO_FATAL_FAILURE(RunKorvexOnTestFunction(tools, dir, lower, c.flavor, 11));
  EXPECT_GT(ExpectEveryOutputCompiles(dir / "out"), 0);
  const fs::path generated = dir / "out" / ("g_" + lower + ".f");
  // The undifferentiated function is not linked; G_ code computes F as well. The libraries follow
  // the sources because a linker searches archives for symbols that are already wanted.
  const std::string compile = "cd " + Quoted(dir) + " && gfortran -O0 -w -o check check.f " +
                              Quoted(generated) + " jac.f initpt.f " + tools.RuntimeLibraries() +
                              " > compile.log 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0) << ReadFile(dir / "compile.log");
  ASSERT_EQ(std::system(("cd " + Quoted(dir) + " && ./check > check.out 2>&1").c_str()), 0);

  std::istringstream out(ReadFile(dir / "check.out"));
  int problems = 0;
  std::string word;
  while (out >> word) {
    // A Fortran run-time message also lands in check.out and stops the test here, with the whole
    // output shown.
    ASSERT_EQ(word, "PROBLEM") << ReadFile(dir / "check.out");
    int nprob = 0;
    double err = 0;
    out >> nprob >> err;
    EXPECT_LE(err, 1e-10) << c.function << " " << c.flavor << " problem " << nprob;
    ++problems;
  }
  // The count must equal NP in the DATA statements, so output that ends early cannot pass.
  EXPECT_EQ(problems, c.leastSquares ? 18 : 14) << ReadFile(dir / "check.out");
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Problems, TranslateMinpack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MinpackCase>& info) {
                           // Test names may hold only letters, digits and underscores, as in
                           // VECFCN_dense.
                           return std::string(info.param.function) + "_" + info.param.flavor;
                         });

}  // namespace
}  // namespace korvex
