// Whole derivative modules in the form korvex writes them, dense and sparse,
// through knapp and linked with the runtime libraries: the Jacobian a driver
// reads the way the user documentation says must be the analytic one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "fortran_run.h"

namespace korvex {
namespace {

// f(1) = x(1)*sin(x(2)), f(2) = sqrt(x(1)) + x(2)**2 in dense form, with
// AD_PMAX = 10 and AD_TRACE_RESULTS.
constexpr const char* kDenseModule = R"(C     dense derivative module
      subroutine g_fun(g_p_, x, g_x, ldg_x, f, g_f, ldg_f)
      integer g_pmax_
      parameter (g_pmax_ = 10)
      integer g_p_, ldg_x, ldg_f, g_i_
      double precision x(2), f(2), g_x(ldg_x, 2), g_f(ldg_f, 2)
      double precision d1_p, d2_p, d3_v, d4_v, d4_b
      integer AD_INTRINSIC_FUNCTION_ID
      data AD_INTRINSIC_FUNCTION_ID /0/
C
      call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID,
     *  'fun')
C
      if (g_p_ .gt. g_pmax_) then
        print *, 'Parameter g_p_ is greater than g_pmax_'
        stop
      endif
      call AD_INTRINSIC_FIRST_SIN_D(x(2), d3_v, d1_p)
      d4_b = x(1)*d1_p
      do g_i_ = 1, g_p_
        g_f(g_i_, 1) = d3_v*g_x(g_i_, 1) + d4_b*g_x(g_i_, 2)
      enddo
      f(1) = x(1)*d3_v
C--------
      call AD_INTRINSIC_FIRST_SQRT_D(x(1), d3_v, d1_p)
      call AD_INTRINSIC_FIRST_IPOWER_D(x(2), 2, d4_v, d2_p, 0.0d0)
      do g_i_ = 1, g_p_
        g_f(g_i_, 2) = d1_p*g_x(g_i_, 1) + d2_p*g_x(g_i_, 2)
      enddo
      f(2) = d3_v + d4_v
      call AD_DENSE('f', f(2), g_f(1, 2))
C--------
      end
)";

// Seeds the identity matrix, so component j of g_f(1:n, i) comes out as the derivative of f(i)
// with respect to x(j). The leading dimension is pmax = 10 although only n = 2 components are
// used, which is why both numbers are passed to g_fun. The word 'row' marks the result lines among
// any trace output, and 17 decimals in ES form are enough to carry a double through text
// unchanged.
constexpr const char* kDenseDriver = R"(      program main
      integer n, pmax, i, j
      parameter (n = 2, pmax = 10)
      double precision x(n), f(n), g_x(pmax, n), g_f(pmax, n)
      read (*, *) x(1), x(2)
      do i = 1, n
        do j = 1, n
          g_x(j, i) = 0.0d0
        enddo
        g_x(i, i) = 1.0d0
      enddo
      call g_fun(n, x, g_x, pmax, f, g_f, pmax)
      do i = 1, n
        write (*, '(A, 2ES26.17)') 'row', (g_f(j, i), j = 1, n)
      enddo
      call ehrpt
      end
)";

// The same module in sparse form: every gradient is a handle of the sparse
// library.
constexpr const char* kSparseModule = R"(C     sparse derivative module
      subroutine g_fun(x, g_x, f, g_f)
      double precision x(2), f(2), d1_p, d2_p, d3_v, d4_v, d4_b
      integer g_x(2), g_f(2)
      integer AD_INTRINSIC_FUNCTION_ID
      data AD_INTRINSIC_FUNCTION_ID /0/
C
      call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID,
     *  'fun')
C
      call AD_INTRINSIC_FIRST_SIN_D(x(2), d3_v, d1_p)
      d4_b = x(1)*d1_p
      call AD_SPARSE_dspg2(g_f(1), d3_v, g_x(1), d4_b, g_x(2))
      f(1) = x(1)*d3_v
      call AD_INTRINSIC_FIRST_SQRT_D(x(1), d3_v, d1_p)
      call AD_INTRINSIC_FIRST_IPOWER_D(x(2), 2, d4_v, d2_p, 0.0d0)
      call AD_SPARSE_dspg2(g_f(2), d1_p, g_x(1), d2_p, g_x(2))
      f(2) = d3_v + d4_v
      end
)";

// Does the same with gradient handles: each is set to 0 before its first use, tsl_seed gives x(i)
// the unit gradient i, and tsl_ddense unpacks a result into n doubles. The output lines have the
// dense driver's form, so one reader serves both.
constexpr const char* kSparseDriver = R"(      program main
      integer n, i, j
      parameter (n = 2)
      double precision x(n), f(n), row(n)
      integer g_x(n), g_f(n)
      read (*, *) x(1), x(2)
      do i = 1, n
        g_x(i) = 0
        call tsl_seed(g_x(i), i)
        g_f(i) = 0
      enddo
      call g_fun(x, g_x, f, g_f)
      do i = 1, n
        call tsl_ddense(g_f(i), row, n)
        write (*, '(A, 2ES26.17)') 'row', (row(j), j = 1, n)
      enddo
      call ehrpt
      end
)";

// Picks out the Jacobian and skips trace lines: "row 0.39 1.57" becomes {0.39, 1.57}. Row i
// belongs to f(i), column j to x(j).
std::vector<std::vector<double>> JacobianRows(const std::string& output) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Searching backwards from position 0 can only match at the start of the line, so this is a
    // prefix test.
    if (line.rfind("row", 0) != 0) continue;
    std::istringstream fields(line.substr(3));
    double a = 0, b = 0;
    fields >> a >> b;
    rows.push_back({a, b});
  }
  return rows;
}

void ExpectJacobian(const std::string& output, double x1, double x2) {
  const auto rows = JacobianRows(output);
  // Fatal, because the lines below index two rows; it leaves this helper but not the calling test.
  ASSERT_EQ(rows.size(), 2u) << output;
  EXPECT_NEAR(rows[0][0], std::sin(x2), 1e-15);
  EXPECT_NEAR(rows[0][1], x1 * std::cos(x2), 1e-15);
  // At x1 = 0 the formula would divide by zero, and the runtime's answer there is 0. For x = (1.7,
  // 0.4) the rows are about (0.389, 1.566) and (0.383, 0.8).
  EXPECT_NEAR(rows[1][0], x1 == 0 ? 0.0 : 0.5 / std::sqrt(x1), 1e-15);
  EXPECT_NEAR(rows[1][1], 2 * x2, 1e-15);
}

TEST(DerivativeModules, DenseModuleGivesTheJacobianAndTraces) {
  KORVEX_REQUIRE_TOOL("gfortran");
  FortranRun run("dense_module");
  // Build answers an empty string on success, so a failed step shows its message. The "counting"
  // flavour is what yields the table by procedure and operation checked at the end.
  ASSERT_EQ(run.Build(kDenseModule, "counting", "quiet", kDenseDriver), "");
  ASSERT_EQ(run.Execute("1.7 0.4"), 0) << run.Stderr();
  ExpectJacobian(run.Stdout(), 1.7, 0.4);
  // The trace written by AD_DENSE shares standard output with the rows, which is why the reader
  // filters by prefix.
  EXPECT_NE(run.Stdout().find("AD_DENSE f value"), std::string::npos) << run.Stdout();
  EXPECT_EQ(run.Stderr(), "vantrix: no exceptions were raised while computing derivatives\n");
  // At x(1) = 0 the square root has no derivative: the documented 0, and the
  // count names the procedure as it registered itself.
  ASSERT_EQ(run.Execute("0 0.4"), 0) << run.Stderr();
  ExpectJacobian(run.Stdout(), 0, 0.4);
  EXPECT_EQ(run.Stderr(),
            "vantrix: exceptions by procedure and operation:\n"
            "  fun                      SQRT                1\n");
}

#ifdef TESSALINE_LIBRARY
// The parameter is the flavour of the sparse calls; the suite exists only when the build names a
// sparse library to link with.
class SparseModule : public ::testing::TestWithParam<const char*> {};

TEST_P(SparseModule, GivesTheJacobianThroughTheSparseLibrary) {
  KORVEX_REQUIRE_TOOL("gfortran");
  // Held as a string so that the comparison with "quiet" below compares text, not pointers.
  const std::string saxpy = GetParam();
  FortranRun run("sparse_module_" + saxpy);
  ASSERT_EQ(run.Build(kSparseModule, "verbose", saxpy, kSparseDriver, TESSALINE_LIBRARY), "");
  // Both flavours give the same Jacobian, so the numbers alone would not show that the right entry
  // points were called; the expanded text does.
  EXPECT_NE(run.Output().find(saxpy == "quiet" ? "call tsl_dspg2(" : "call tslv_dspg2("),
            std::string::npos);
  ASSERT_EQ(run.Execute("1.7 0.4"), 0) << run.Stderr();
  ExpectJacobian(run.Stdout(), 1.7, 0.4);
  EXPECT_EQ(run.Stderr(), "vantrix: no exceptions were raised while computing derivatives\n");
}

INSTANTIATE_TEST_SUITE_P(SaxpyFlavours, SparseModule, ::testing::Values("quiet", "verbose"));
#endif

}  // namespace
}  // namespace korvex
