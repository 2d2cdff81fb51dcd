// Type and EXTERNAL statements around derivative names, procedure
// arguments, and derivative names chosen once for the whole program.
#include "gradient_test_support.h"

namespace korvex::testing_support {
namespace {

// Generates the derivative of small subroutines and compares the whole text, to pin which type and
// EXTERNAL declarations survive once calls are renamed. Each test parses a unit, describes the
// activity of its heading and of the call sites to be differentiated, then hands the info over for
// generation. A call site without a description keeps its name, and that decides whether the
// callee's declarations are still needed.
class InterfaceCleanup : public GradientTest {};

TEST_F(InterfaceCleanup, CalleeDeclarationsStayWhileAnInactiveCallRemains) {
  const auto units = Module({
      "      subroutine c(x, p)",
      "      real x, y, f",
      "      external p, unused",
      "      external f",
      "      x = f(x)",
      "      y = f(y)",
      "      call s(x, p)",
      "      end",
  });
  auto info = Info("c", units[0]);
  // The first slot describes the function result, VarBottom here because a subroutine has none;
  // the others follow the argument list. The x slot yields g_x with its leading dimension, while
  // {VarActive, true} on p makes g_p take p's place in the heading.
  Describe(*info, units[0], "c", false, IsEntry, {{VarBottom}, {}, {VarActive, true}});
  Describe(*info, Find(units[0], INVOCATION), "f", true, IsCallSite, {{}, {}});
  // Invocations count from 0 in source order: f(x), f(y), call s. Index 1 gets no description, so
  // y = f(y) still calls f, and f stays in the REAL and EXTERNAL statements. The name unused,
  // which no statement references, is dropped.
  Describe(*info, Find(units[0], INVOCATION, 2), "s", false, IsCallSite,
           {{VarBottom}, {}, {VarActive, true}});
  EXPECT_EQ(Interfaces(std::move(info)),
            "      subroutine g_c(g_p_, x, g_x, ldg_x, g_p)\n"
            "        real x, y, f\n"
            "        external p\n"
            "        external f\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_, ldg_x\n"
            "        real g_rtmp1_(g_pmax_), g_x(ldg_x), g_f\n"
            "        external g_p\n"
            "        external g_s\n"
            "        external g_f\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        x = g_f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_x(g_i_) = g_rtmp1_(g_i_)\n"
            "        enddo\n"
            "        y = f(y)\n"
            "        call g_s(g_p_, x, g_x, ldg_x, g_p)\n"
            "      end\n");
}

// The only call of f becomes g_f, so f leaves the type statement and its EXTERNAL statement goes
// entirely. g_f gets declarations of its own with the same type.
TEST_F(InterfaceCleanup, ActiveCalleeLosesItsDeclarations) {
  const auto units = Module({
      "      subroutine c(x)",
      "      double precision x, f",
      "      external f",
      "      x = f(x)",
      "      end",
  });
  auto info = Info("c", units[0]);
  Describe(*info, units[0], "c", false, IsEntry, {{VarBottom}, {}});
  Describe(*info, Find(units[0], INVOCATION), "f", true, IsCallSite, {{}, {}});
  Sparse();
  EXPECT_EQ(Interfaces(std::move(info)),
            "      subroutine g_c(x, g_x)\n"
            "        double precision x\n"
            "        integer g_itmp1_, g_x\n"
            "        double precision g_f\n"
            "        save g_itmp1_\n"
            "        external g_f\n"
            "        x = g_f(x, g_x, g_itmp1_)\n"
            "        call AD_SPARSE_dspcp(g_x, g_itmp1_)\n"
            "      end\n");
}

TEST_F(InterfaceCleanup, DerivativeNamesComeFromTheProgramWideChoice) {
  DerivativeNames names;
  const auto taken = [](std::string_view name) { return name == "g_f"; };
  // g_f is reported taken, so the separator is doubled. The third call still yields g__f although
  // its predicate accepts any name, because the table returns its earlier choice for f.
  EXPECT_EQ(names.Choose("f", "g", "_", taken), "g__f");
  EXPECT_EQ(names.Choose("s", "g", "_", taken), "g_s");
  EXPECT_EQ(names.Choose("f", "g", "_", [](std::string_view) { return false; }), "g__f");

  const auto units = Module({
      "      subroutine c(x)",
      "      real x, f",
      "      x = f(x)",
      "      end",
  });
  auto info = Info("c", units[0]);
  Describe(*info, units[0], "c", false, IsEntry, {{VarBottom}, {}});
  Describe(*info, Find(units[0], INVOCATION), "f", true, IsCallSite, {{}, {}});
  // The scope has to be read before Finish, since info is moved away there.
  const AST_INDEX unit = info->scope();
  auto gradients = GradientifyInit(info->tva());
  // Only the address is handed over, so names must outlive the generation.
  gradients->set_derivative_names(&names);
  Finish(std::move(info), *gradients);
  EXPECT_EQ(Text(unit),
            "      subroutine g_c(g_p_, x, g_x, ldg_x)\n"
            "        real x\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_, ldg_x\n"
            "        real g_rtmp1_(g_pmax_), g_x(ldg_x), g__f\n"
            "        external g__f\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        x = g__f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_x(g_i_) = g_rtmp1_(g_i_)\n"
            "        enddo\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
