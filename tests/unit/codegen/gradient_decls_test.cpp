// Gradients of variables that share storage: COMMON /g_b/ with every
// member's gradient in order, EQUIVALENCE of gradients, SAVE of local
// gradients only, and the refusal of sparse COMMON blocks whose element
// layouts differ between procedures.
#include <gtest/gtest.h>

#include "gradient_test_support.h"

namespace korvex::testing_support {
namespace {

// Requests gradients for a few variables of small parsed procedures and checks the declarations
// that come out, or whether two procedures may share a COMMON block. Both helpers take the same
// path: parse a module, open a translation context per unit, request gradients, then let Finish
// rewrite and declare. The flags must be set before a helper runs; the fixture's setup leaves them
// dense, so the sparse tests call Sparse first.
class GradientDecls : public GradientTest {
 protected:
  // u (in COMMON) and a (equivalenced) get gradients from statements.
  std::string Storage() {
    const auto units = Module({
        "      subroutine s(x)",
        "      real x, a(10), b(5), u, v, w",
        "      integer n",
        "      common /b1/ u, n, v",
        "      equivalence (a(3), b(1))",
        "      u = x",
        "      a(1) = x",
        "      w = x",
        "      end",
    });
    auto info = Info("s", units[0]);
    auto gradients = GradientifyInit(info->tva());
    // b, n and v are not requested, yet gradients are expected for them too: b shares storage with
    // a, and the gradient block needs an entry for each member of /b1/ to keep their order.
    for (const char* var : {"x", "u", "a", "w"}) gradients->Gradient(var);
    Finish(std::move(info), *gradients);
    return Text(units[0]);
  }

  // Declares the gradients of two procedures with their own /b/.
  void TwoLayouts(const char* first, const char* second) {
    const auto units = Module({
        "      subroutine p",
        first,
        "      common /b/ d",
        "      x = 1",
        "      end",
        "      subroutine q",
        second,
        "      common /b/ r1, r2",
        "      r1 = 1",
        "      end",
    });
    // Declared outside the loop so that the layout of q is compared with the one p left behind.
    SparseCommonLayouts layouts;
    int k = 0;
    for (const char* name : {"p", "q"}) {
      auto info = Info(name, units[k++]);
      auto gradients = GradientifyInit(info->tva());
      gradients->set_common_layouts(&layouts);
      // k was already incremented in the call of Info, so 1 means p, which has d, and 2 means q,
      // which has r1.
      gradients->Gradient(k == 1 ? "d" : "r1");
      Finish(std::move(info), *gradients);
    }
  }
};

// The gradient index is the leading subscript, so a(3) over b(1) becomes g_a(1, 3) over g_b(1, 1).
// g_x is a formal and cannot be saved; g_u, g_n and g_v are saved through /g_b1/.
TEST_F(GradientDecls, DenseCommonEquivalenceAndSave) {
  EXPECT_EQ(Storage(),
            "      subroutine s(x)\n"
            "        real x, a(10), b(5), u, v, w\n"
            "        integer n\n"
            "        common /b1/ u, n, v\n"
            "        equivalence (a(3), b(1))\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer ldg_x, g_n(g_pmax_), g_p_\n"
            "        real g_x(ldg_x), g_u(g_pmax_), g_a(g_pmax_, 10), g_w(g_pmax_), g_b(g_pmax_, "
            "5), g_v(g_pmax_)\n"
            "        common /g_b1/ g_u, g_n, g_v\n"
            "        equivalence (g_a(1, 3), g_b(1, 1))\n"
            "        save g_a, g_w, g_b, /g_b1/\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        u = x\n"
            "        a(1) = x\n"
            "        w = x\n"
            "      end\n");
}

TEST_F(GradientDecls, SparseCommonEquivalenceAndSave) {
  Sparse();
  EXPECT_EQ(Storage(),
            "      subroutine s(x)\n"
            "        real x, a(10), b(5), u, v, w\n"
            "        integer n\n"
            "        common /b1/ u, n, v\n"
            "        equivalence (a(3), b(1))\n"
            "        integer g_x, g_u, g_a(10), g_w, g_b(5), g_v, g_n\n"
            "        common /g_b1/ g_u, g_n, g_v\n"
            "        equivalence (g_a(3), g_b(1))\n"
            "        save g_a, g_w, g_b, /g_b1/\n"
            "        u = x\n"
            "        a(1) = x\n"
            "        w = x\n"
            "      end\n");
}

// d(2) and the pair r1, r2 both amount to two elements of 4 bytes, so an array may face scalars.
// The test passes when nothing exits.
TEST_F(GradientDecls, SparseBlocksWithTheSameElementLayoutAreAccepted) {
  Sparse();
  TwoLayouts("      real d(2)", "      real r1, r2");
}

// Both blocks take 8 bytes, but there is one handle per element: p would have one handle where q
// has two.
TEST_F(GradientDecls, SparseBlocksWithDifferentElementLayoutsAreRefused) {
  Sparse();
  EXPECT_EXIT(TwoLayouts("      double precision d", "      real r1, r2"),
              ::testing::ExitedWithCode(255),
              "Sparse gradients of COMMON block /b/ need the same element layout in every\n"
              "procedure, but p has elements 1\\*8 and q has elements 2\\*4");
}

TEST_F(GradientDecls, DenseBlocksWithDifferentElementLayoutsAreAccepted) {
  TwoLayouts("      double precision d", "      real r1, r2");
}

}  // namespace
}  // namespace korvex::testing_support
