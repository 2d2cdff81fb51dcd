// End to end on real code: MINPACK's own test drivers of HYBRJ1 (systems of
// equations, VECFCN/VECJAC) and LMDER1 (least squares, SSQFCN/SSQJAC) are
// built twice, once as shipped and once with the hand-coded Jacobian routine
// replaced by one that calls korvex's dense derivative of the test function
// with the identity seed. Both read MINPACK's data file and must print the
// same results.

// The comparison is the support's (ExpectTheShippedResults).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct DriverCase {
  const MinpackDriver* driver;
  const char* jacobianReplacement;
};

// The korvex Jacobian in the hand-coded routine's interface. G_VECFCN and
// G_SSQFCN take the number of directions, then every active argument
// followed by its gradient and leading dimension; gradients hold one
// direction per row, FJAC one function per row.
constexpr const char* kVecJac =
    "      SUBROUTINE VECJAC(N,X,FJAC,LDFJAC,NPROB)\n"
    "      INTEGER N,LDFJAC,NPROB\n"
    "      DOUBLE PRECISION X(N),FJAC(LDFJAC,N)\n"
    "      INTEGER PMAX\n"
    "      PARAMETER (PMAX = 40)\n"
    "      DOUBLE PRECISION GX(PMAX,PMAX),F(PMAX),GF(PMAX,PMAX)\n"
    "      INTEGER I,J\n"
    "      DO 20 J = 1, N\n"
    "         DO 10 I = 1, N\n"
    "            GX(I,J) = 0.0D0\n"
    "            GF(I,J) = 0.0D0\n"
    "   10    CONTINUE\n"
    "         GX(J,J) = 1.0D0\n"
    "   20 CONTINUE\n"
    "      CALL G_VECFCN(N,N,X,GX,PMAX,F,GF,PMAX,NPROB)\n"
    "      DO 40 J = 1, N\n"
    "         DO 30 I = 1, N\n"
    "            FJAC(I,J) = GF(J,I)\n"
    "   30    CONTINUE\n"
    "   40 CONTINUE\n"
    "      RETURN\n"
    "      END\n";

constexpr const char* kSsqJac =
    "      SUBROUTINE SSQJAC(M,N,X,FJAC,LDFJAC,NPROB)\n"
    "      INTEGER M,N,LDFJAC,NPROB\n"
    "      DOUBLE PRECISION X(N),FJAC(LDFJAC,N)\n"
    "      INTEGER PMAX,MMAX\n"
    "      PARAMETER (PMAX = 40, MMAX = 65)\n"
    "      DOUBLE PRECISION GX(PMAX,PMAX),F(MMAX),GF(PMAX,MMAX)\n"
    "      INTEGER I,J\n"
    "      DO 20 J = 1, N\n"
    "         DO 10 I = 1, N\n"
    "            GX(I,J) = 0.0D0\n"
    "   10    CONTINUE\n"
    "         GX(J,J) = 1.0D0\n"
    "   20 CONTINUE\n"
    "      DO 40 J = 1, M\n"
    "         DO 30 I = 1, N\n"
    "            GF(I,J) = 0.0D0\n"
    "   30    CONTINUE\n"
    "   40 CONTINUE\n"
    "      CALL G_SSQFCN(N,M,N,X,GX,PMAX,F,GF,PMAX,NPROB)\n"
    "      DO 60 J = 1, N\n"
    "         DO 50 I = 1, M\n"
    "            FJAC(I,J) = GF(J,I)\n"
    "   50    CONTINUE\n"
    "   60 CONTINUE\n"
    "      RETURN\n"
    "      END\n";

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.driver->name; }

const DriverCase kDrivers[] = {
    {&kHybrjDriver, kVecJac},
    {&kLmderDriver, kSsqJac},
};

class MinpackDrivers : public ::testing::TestWithParam<DriverCase> {};

TEST_P(MinpackDrivers, PrintTheSameResultsWithTheKorvexJacobian) {
  const MinpackDriver& d = *GetParam().driver;
  DriverRun run;
  ASSERT_NO_FATAL_FAILURE(PrepareDriverRun(d, "minpack_driver", run));
  if (IsSkipped()) return;
  const KorvexTools tools;
  ASSERT_NO_FATAL_FAILURE(RunKorvexOnTestFunction(tools, run.dir, run.function, "dense", 40));
  const std::string withoutJacobian = RemoveUnit(run.driver, d.jacobian);
  ASSERT_NE(withoutJacobian, run.driver) << d.jacobian << " not found";
  ASSERT_NO_FATAL_FAILURE(ExpectTheShippedResults(d, run.dir, run.minpack,
                                                  withoutJacobian + GetParam().jacobianReplacement,
                                                  "out/g_" + run.function + ".f", tools));
  if (!HasFailure()) fs::remove_all(run.dir);
}

INSTANTIATE_TEST_SUITE_P(Minpack, MinpackDrivers, ::testing::ValuesIn(kDrivers),
                         [](const ::testing::TestParamInfo<DriverCase>& info) {
                           return std::string(info.param.driver->name);
                         });

}  // namespace
}  // namespace korvex
