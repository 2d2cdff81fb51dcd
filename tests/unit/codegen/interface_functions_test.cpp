// Functions with active results: the derivative heading and ENTRY
// statements with result gradients, the dummy entry that makes the result
// gradients formals, and calls whose result gradient goes through a fresh
// gradient of the function's type into the left-hand side's gradient.
#include "gradient_test_support.h"

namespace korvex::testing_support {
namespace {

// Checks how the gradient of a function's result travels, on the side of the function and on the
// side of its callers. One helper generates a function with an additional ENTRY, the other a
// subroutine that assigns the same function to three left-hand sides of different types. The tests
// select a flavour before calling a helper, or select none and get dense code with leading
// dimensions and a column count. The expected texts show the result gradient as the last gradient
// argument of a heading, and a temporary in its place at each call.
class InterfaceFunctions : public GradientTest {
 protected:
  // Both f and e are described with an active result (the empty first slot) and an active x. They
  // have the same type, so a single result gradient serves both headings.
  std::string FunctionWithEntry() {
    const auto units = Module({
        "      double precision function f(x)",
        "      double precision x, e",
        "      f = x*x",
        "      return",
        "      entry e(x)",
        "      e = 2*x",
        "      end",
    });
    auto info = Info("f", units[0]);
    Describe(*info, units[0], "f", true, IsEntry, {{}, {}});
    // The ENTRY statement needs a description of its own; the one for the heading covers only f.
    Describe(*info, Find(units[0], ENTRY), "e", true, IsEntry, {{}, {}});
    return Interfaces(std::move(info));
  }

  // The left-hand sides are chosen by type: x matches the real f, d needs a conversion to double
  // precision and i can't carry a gradient. x is also the argument, so its gradient is still an
  // input while the result gradient is being written.
  std::string Calls() {
    const auto units = Module({
        "      subroutine c(x, d, i)",
        "      real x, f",
        "      double precision d",
        "      integer i",
        "      x = f(x)",
        "      d = f(x)",
        "      i = f(x)",
        "      end",
    });
    auto info = Info("c", units[0]);
    // The last slot is VarBottom for the integer i, so the heading lists i without a gradient.
    Describe(*info, units[0], "c", false, IsEntry, {{VarBottom}, {}, {}, {VarBottom}});
    // The loop describes the three calls of f one by one, with k as the index of the invocation
    // from 0.
    for (int k = 0; k < 3; ++k) {
      Describe(*info, Find(units[0], INVOCATION, k), "f", true, IsCallSite, {{}, {}});
    }
    return Interfaces(std::move(info));
  }
};

// The dummy entry lists just the result gradient and its leading dimension. It stands before the
// declarations, and its own name is declared integer along with the other new integers.
TEST_F(InterfaceFunctions, DenseFunctionWithActiveEntryGetsDummyEntry) {
  EXPECT_EQ(FunctionWithEntry(),
            "      function g_f(g_p_, x, g_x, ldg_x, g_dres_, ldg_dres_)\n"
            "C\n"
            "C       KORVEX has inserted dummy entry point to force\n"
            "C       gradients for function results to be treated as \n"
            "C       formal arguments.\n"
            "C\n"
            "        entry dummy_f_(g_dres_, ldg_dres_)\n"
            "C\n"
            "        double precision x\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_p_, ldg_dres_, ldg_x, dummy_f_\n"
            "        double precision g_dres_(ldg_dres_), g_x(ldg_x), g_f, g_e\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        g_f = x * x\n"
            "        return\n"
            "        entry g_e(g_p_, x, g_x, ldg_x, g_dres_, ldg_dres_)\n"
            "        g_e = 2 * x\n"
            "      end\n");
}

// Without leading dimensions the dummy entry has g_dres_ alone, and the array is dimensioned with
// the parameter g_pmax_ instead of ldg_dres_.
TEST_F(InterfaceFunctions, DummyEntryWithoutLeadingDimensions) {
  Dense(false, true);
  EXPECT_EQ(FunctionWithEntry(),
            "      function g_f(g_p_, x, g_x, g_dres_)\n"
            "C\n"
            "C       KORVEX has inserted dummy entry point to force\n"
            "C       gradients for function results to be treated as \n"
            "C       formal arguments.\n"
            "C\n"
            "        entry dummy_f_(g_dres_)\n"
            "C\n"
            "        double precision x\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_p_, dummy_f_\n"
            "        double precision g_dres_(g_pmax_), g_x(g_pmax_), g_f, g_e\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        g_f = x * x\n"
            "        return\n"
            "        entry g_e(g_p_, x, g_x, g_dres_)\n"
            "        g_e = 2 * x\n"
            "      end\n");
}

// A scalar result gradient is an ordinary double precision variable, yet the dummy entry is still
// written. g_p_, g_pmax_ and the check between them disappear, so dummy_f_ is the only new
// integer.
TEST_F(InterfaceFunctions, DummyEntryWithScalarGradients) {
  Dense(true);
  EXPECT_EQ(FunctionWithEntry(),
            "      function g_f(x, g_x, g_dres_)\n"
            "C\n"
            "C       KORVEX has inserted dummy entry point to force\n"
            "C       gradients for function results to be treated as \n"
            "C       formal arguments.\n"
            "C\n"
            "        entry dummy_f_(g_dres_)\n"
            "C\n"
            "        double precision x\n"
            "        integer dummy_f_\n"
            "        double precision g_dres_, g_x, g_f, g_e\n"
            "        g_f = x * x\n"
            "        return\n"
            "        entry g_e(x, g_x, g_dres_)\n"
            "        g_e = 2 * x\n"
            "      end\n");
}

// Here the result gradient is an integer, named g_ires_ instead of g_dres_, and both headings take
// it without a dummy entry.
TEST_F(InterfaceFunctions, SparseFunctionWithEntryHasNoDummyEntry) {
  Sparse();
  EXPECT_EQ(FunctionWithEntry(),
            "      function g_f(x, g_x, g_ires_)\n"
            "        double precision x\n"
            "        integer g_ires_, g_x\n"
            "        double precision g_f, g_e\n"
            "        g_f = x * x\n"
            "        return\n"
            "        entry g_e(x, g_x, g_ires_)\n"
            "        g_e = 2 * x\n"
            "      end\n");
}

// g_rtmp1_ is real because f is real, not because of the left-hand side; the loop into the double
// precision g_d converts by assignment. One temporary is enough for three calls since it is copied
// out before the next call overwrites it. The call for i still has to pass it, but no copy
// follows.
TEST_F(InterfaceFunctions, DenseCallResultsGoThroughAFreshGradient) {
  EXPECT_EQ(Calls(),
            "      subroutine g_c(g_p_, x, g_x, ldg_x, d, g_d, ldg_d, i)\n"
            "        real x\n"
            "        double precision d\n"
            "        integer i\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_, ldg_x, ldg_d\n"
            "        real g_rtmp1_(g_pmax_), g_x(ldg_x), g_f\n"
            "        double precision g_d(ldg_d)\n"
            "        external g_f\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        x = g_f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_x(g_i_) = g_rtmp1_(g_i_)\n"
            "        enddo\n"
            "        d = g_f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_d(g_i_) = g_rtmp1_(g_i_)\n"
            "        enddo\n"
            "        i = g_f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)\n"
            "      end\n");
}

// The copy routine depends on both types: sspcp for real into real, ssp2d for real into double
// precision. The temporary is a saved integer, and the integer i again gets no copy.
TEST_F(InterfaceFunctions, SparseCallResultsAreCopiedOrConverted) {
  Sparse();
  EXPECT_EQ(Calls(),
            "      subroutine g_c(x, g_x, d, g_d, i)\n"
            "        real x\n"
            "        double precision d\n"
            "        integer i\n"
            "        integer g_itmp1_, g_x, g_d\n"
            "        real g_f\n"
            "        save g_itmp1_\n"
            "        external g_f\n"
            "        x = g_f(x, g_x, g_itmp1_)\n"
            "        call AD_SPARSE_sspcp(g_x, g_itmp1_)\n"
            "        d = g_f(x, g_x, g_itmp1_)\n"
            "        call AD_SPARSE_ssp2d(g_d, g_itmp1_)\n"
            "        i = g_f(x, g_x, g_itmp1_)\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
