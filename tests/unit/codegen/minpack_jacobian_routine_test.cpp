// End to end on real code, with no derivative code written by hand: MINPACK's
// test drivers of HYBRJ1 and LMDER1 are built as shipped and with their FCN
// replaced by the Jacobian routine korvex writes (AD_JACOBIAN_ROUTINE=fcn).
// korvex's top is a routine with the FCN of the derivative-free solvers
// (hybrd's FCN(N, X, FVEC, IFLAG), lmdif's FCN(M, N, X, FVEC, IFLAG)) that
// calls the test function and counts the evaluations on IFLAG as the
// driver's FCN does, so the printed counts are comparable. Every problem
// must reach the results of the hand-coded Jacobian, judged as the support
// judges them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct RoutineCase {
  const MinpackDriver* driver;
  const char* top;  // resid.f: the residual routine korvex differentiates
};

constexpr const char* kHybrdTop =
    "      SUBROUTINE RESID(N, X, FVEC, IFLAG)\n"
    "      INTEGER N, IFLAG\n"
    "      DOUBLE PRECISION X(N), FVEC(N)\n"
    "      INTEGER NPROB, NFEV, NJEV\n"
    "      COMMON /REFNUM/ NPROB, NFEV, NJEV\n"
    "      CALL VECFCN(N, X, FVEC, NPROB)\n"
    "      IF (IFLAG .EQ. 1) NFEV = NFEV + 1\n"
    "      IF (IFLAG .EQ. 2) NJEV = NJEV + 1\n"
    "      END\n";

constexpr const char* kLmdifTop =
    "      SUBROUTINE RESID(M, N, X, FVEC, IFLAG)\n"
    "      INTEGER M, N, IFLAG\n"
    "      DOUBLE PRECISION X(N), FVEC(M)\n"
    "      INTEGER NPROB, NFEV, NJEV\n"
    "      COMMON /REFNUM/ NPROB, NFEV, NJEV\n"
    "      CALL SSQFCN(M, N, X, FVEC, NPROB)\n"
    "      IF (IFLAG .EQ. 1) NFEV = NFEV + 1\n"
    "      IF (IFLAG .EQ. 2) NJEV = NJEV + 1\n"
    "      END\n";

const RoutineCase kCases[] = {{&kHybrjDriver, kHybrdTop}, {&kLmderDriver, kLmdifTop}};

void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.driver->name; }

class MinpackJacobianRoutine : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(MinpackJacobianRoutine, SolversReachTheResultsOfTheHandCodedJacobian) {
  const MinpackDriver& d = *GetParam().driver;
  DriverRun run;
  ASSERT_NO_FATAL_FAILURE(PrepareDriverRun(d, "minpack_jacobian_routine", run));
  if (IsSkipped()) return;
  const KorvexTools tools;
  std::ofstream(run.dir / "resid.f") << GetParam().top;
  ASSERT_NO_FATAL_FAILURE(RunKorvexInDir(tools, run.dir, {"resid.f", run.function + ".f"}, "resid",
                                         "dense", 40, "AD_JACOBIAN_ROUTINE=fcn"));
  ASSERT_TRUE(fs::exists(run.dir / "out" / "fcn.f")) << ReadFile(run.dir / "korvex.log");
  // The driver keeps the test function and its hand-coded Jacobian; only
  // its FCN is korvex's.
  const std::string withoutFcn = RemoveUnit(run.driver, "FCN");
  ASSERT_NE(withoutFcn, run.driver) << "FCN not found";
  ASSERT_NO_FATAL_FAILURE(ExpectTheShippedResults(
      d, run.dir, run.minpack, withoutFcn,
      "resid.f out/fcn.f out/g_resid.f out/g_" + run.function + ".f", tools));
  if (!HasFailure()) fs::remove_all(run.dir);
}

INSTANTIATE_TEST_SUITE_P(Minpack, MinpackJacobianRoutine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoutineCase>& info) {
                           return std::string(info.param.driver->name);
                         });

}  // namespace
}  // namespace korvex
