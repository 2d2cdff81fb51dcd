// A READ into active variables zeroes their gradients after it: scalars,
// elements, implied-DO lists and whole arrays; inactive items are left
// alone.
#include "gradient_test_support.h"

namespace korvex::testing_support {
namespace {

// Checks the statements that clear gradients after a READ, since values from input don't depend on
// the independent variables. A helper parses a subroutine with two READ statements, describes its
// heading, zeroes the gradients for each statement and finishes the unit; the two tests run it for
// dense and sparse gradients.
class InterfaceInput : public GradientTest {
 protected:
  std::string Read() {
    const auto units = Module({
        "      subroutine s(x, a, n)",
        "      integer n, i",
        "      real x, a(n), b(3, 0:1), c",
        "      read (5, *) x, (a(i), i = 1, n), b, c",
        "      read *, a",
        "      end",
    });
    auto info = Info("s", units[0]);
    // The slots are the absent result, x, a and n; the integer n is VarBottom and gets no gradient
    // argument.
    Describe(*info, units[0], "s", false, IsEntry, {{VarBottom}, {}, {}, {VarBottom}});
    auto gradients = GradientifyInit(info->tva());
    StringSet actives;
    // c is real and is read too, but it isn't in the set, so no g_c is declared or zeroed.
    for (const char* name : {"x", "a", "b"}) actives.Add(name);
    // Each READ is handled by its own call: READ_LONG is the form with a control list, READ_SHORT
    // is read *, a.
    ZeroGradientsOfInputItems(*gradients, Find(units[0], READ_LONG), actives);
    ZeroGradientsOfInputItems(*gradients, Find(units[0], READ_SHORT), actives);
    // Finish comes after the zeroing, so that the loop variables introduced there, such as ik1_
    // and ik2_, get their declarations.
    Finish(std::move(info), *gradients);
    return Text(units[0]);
  }
};

// The implied DO turns into a loop over its own variable i, while whole arrays get new variables
// and their declared bounds. For b(3, 0:1) ik2_ runs from 0 to 1 outside and ik1_ from 1 to 3
// inside, so 6 gradients are cleared with the first subscript varying fastest.
TEST_F(InterfaceInput, Dense) {
  EXPECT_EQ(Read(),
            "      subroutine g_s(g_p_, x, g_x, ldg_x, a, g_a, ldg_a, n)\n"
            "        integer n, i\n"
            "        real x, a(n), b(3, 0:1), c\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_, ik2_, ik1_, ldg_x, ldg_a\n"
            "        real g_x(ldg_x), g_a(ldg_a, n), g_b(g_pmax_, 3, 0:1)\n"
            "        save g_b\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        read (unit = 5, fmt = *) x, (a(i), i = 1, n), b, c\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_x(g_i_) = 0.0\n"
            "        enddo\n"
            "        do i = 1, n\n"
            "          do g_i_ = 1, g_p_\n"
            "            g_a(g_i_, i) = 0.0\n"
            "          enddo\n"
            "        enddo\n"
            "        do ik2_ = 0, 1\n"
            "          do ik1_ = 1, 3\n"
            "            do g_i_ = 1, g_p_\n"
            "              g_b(g_i_, ik1_, ik2_) = 0.0\n"
            "            enddo\n"
            "          enddo\n"
            "        enddo\n"
            "        read *, a\n"
            "        do ik1_ = 1, n\n"
            "          do g_i_ = 1, g_p_\n"
            "            g_a(g_i_, ik1_) = 0.0\n"
            "          enddo\n"
            "        enddo\n"
            "      end\n");
}

// The loops over elements are the same, but one sspzro call per element replaces the innermost
// loop over g_i_.
TEST_F(InterfaceInput, Sparse) {
  Sparse();
  EXPECT_EQ(Read(),
            "      subroutine g_s(x, g_x, a, g_a, n)\n"
            "        integer n, i\n"
            "        real x, a(n), b(3, 0:1), c\n"
            "        integer ik2_, ik1_, g_x, g_a(n), g_b(3, 0:1)\n"
            "        save g_b\n"
            "        read (unit = 5, fmt = *) x, (a(i), i = 1, n), b, c\n"
            "        call AD_SPARSE_sspzro(g_x)\n"
            "        do i = 1, n\n"
            "          call AD_SPARSE_sspzro(g_a(i))\n"
            "        enddo\n"
            "        do ik2_ = 0, 1\n"
            "          do ik1_ = 1, 3\n"
            "            call AD_SPARSE_sspzro(g_b(ik1_, ik2_))\n"
            "          enddo\n"
            "        enddo\n"
            "        read *, a\n"
            "        do ik1_ = 1, n\n"
            "          call AD_SPARSE_sspzro(g_a(ik1_))\n"
            "        enddo\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
