// Generated interfaces of entry points and call sites, compared exactly, in
// the dense flavour (with and without leading dimensions and the number of
// columns, scalar gradients) and the sparse one.
#include "gradient_test_support.h"

namespace korvex::testing_support {
namespace {

// Runs the same two Fortran units through six flavours of gradient code and compares the generated
// text exactly. Each row holds a function that selects the flavour, the text expected for a
// subroutine heading and the text expected for a caller with two call sites. The parameterised
// test applies the flavour, builds and describes a unit, generates it and compares, once for each
// of the two units. The statement y = x*y comes out without derivative statements, as only the
// interfaces are under test.
struct FlavourCase {
  // Becomes the suffix of the test's name, so it must be unique among the rows and hold only
  // characters that GoogleTest accepts there.
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything and get the
  // fixture as their argument.
  void (*set)(GradientTest&);
  const char* subroutine;
  const char* caller;
};

// The using declarations make Dense and Sparse public here, because the table's lambdas call them
// from outside the class. Those lambdas cast GradientTest& down to InterfaceEntries&, which is
// valid only because the test passes *this of this very class.
class InterfaceEntries : public GradientTest, public ::testing::WithParamInterface<FlavourCase> {
 public:
  using GradientTest::Dense;
  using GradientTest::Sparse;

 protected:
  std::string Subroutine() {
    const auto units = Module({
        "      subroutine s(x, y)",
        "      real x, y",
        "      y = x*y",
        "      end",
    });
    auto info = Info("s", units[0]);
    // Three slots for two arguments: the first is the result, VarBottom for a subroutine, then x
    // and y, which both get a gradient argument.
    Describe(*info, units[0], "s", false, IsEntry, {{VarBottom}, {}, {}});
    return Interfaces(std::move(info));
  }

  // Covers the kinds of actual argument whose gradients are passed differently: a local scalar, an
  // element of a local array, a whole assumed-size formal and an element of it. Local gradients
  // have g_pmax_ as leading dimension, whereas those of r carry the ldg_r that the caller's own
  // caller supplied.
  std::string Caller() {
    const auto units = Module({
        "      subroutine c(r)",
        "      real a, b(5), r(*)",
        "      call s(a, b(3))",
        "      call s(r, r(2))",
        "      end",
    });
    auto info = Info("c", units[0]);
    Describe(*info, units[0], "c", false, IsEntry, {{VarBottom}, {}});
    Describe(*info, Find(units[0], INVOCATION), "s", false, IsCallSite, {{VarBottom}, {}, {}});
    // Each call site needs its own description, even for the same callee; index 1 is the second
    // call, counted from 0.
    Describe(*info, Find(units[0], INVOCATION, 1), "s", false, IsCallSite, {{VarBottom}, {}, {}});
    return Interfaces(std::move(info));
  }
};

TEST_P(InterfaceEntries, SubroutineHeadingAndItsCallsGetGradientArguments) {
  GetParam().set(*this);
  EXPECT_EQ(Subroutine(), GetParam().subroutine);
  // The flavour is selected again, so the caller's text doesn't depend on what generating the
  // first unit left behind.
  GetParam().set(*this);
  EXPECT_EQ(Caller(), GetParam().caller);
}

// Dense's three flags select, in order, scalar gradients, no leading dimensions and no number of
// columns; Sparse's flag widens the integer gradients to integer*8. An element's gradient is
// passed by its first component: b(3) gives g_b(1, 3) followed by g_pmax_. With scalar or sparse
// gradients there is no extra dimension, so it is just g_b(3). The check of g_p_ against g_pmax_,
// 10 here, appears only where g_p_ is an argument, so NoNumCols keeps the parameter but loses the
// check.
const FlavourCase kFlavours[] = {
    {"Dense", [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Dense(); },
     "      subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)\n"
     "        real x, y\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer g_p_, ldg_x, ldg_y\n"
     "        real g_x(ldg_x), g_y(ldg_y)\n"
     "        if (g_p_ .gt. g_pmax_) then\n"
     "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
     "          stop\n"
     "        endif\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(g_p_, r, g_r, ldg_r)\n"
     "        real a, b(5), r(*)\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer g_p_, ldg_r\n"
     "        real g_r(ldg_r, *), g_a(g_pmax_), g_b(g_pmax_, 5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        if (g_p_ .gt. g_pmax_) then\n"
     "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
     "          stop\n"
     "        endif\n"
     "        call g_s(g_p_, a, g_a, g_pmax_, b(3), g_b(1, 3), g_pmax_)\n"
     "        call g_s(g_p_, r, g_r, ldg_r, r(2), g_r(1, 2), ldg_r)\n"
     "      end\n"},
    {"NoLeadingDims", [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Dense(false, true); },
     "      subroutine g_s(g_p_, x, g_x, y, g_y)\n"
     "        real x, y\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer g_p_\n"
     "        real g_x(g_pmax_), g_y(g_pmax_)\n"
     "        if (g_p_ .gt. g_pmax_) then\n"
     "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
     "          stop\n"
     "        endif\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(g_p_, r, g_r)\n"
     "        real a, b(5), r(*)\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer g_p_\n"
     "        real g_r(g_pmax_, *), g_a(g_pmax_), g_b(g_pmax_, 5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        if (g_p_ .gt. g_pmax_) then\n"
     "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
     "          stop\n"
     "        endif\n"
     "        call g_s(g_p_, a, g_a, b(3), g_b(1, 3))\n"
     "        call g_s(g_p_, r, g_r, r(2), g_r(1, 2))\n"
     "      end\n"},
    {"NoNumCols",
     [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Dense(false, false, true); },
     "      subroutine g_s(x, g_x, ldg_x, y, g_y, ldg_y)\n"
     "        real x, y\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer ldg_x, ldg_y\n"
     "        real g_x(ldg_x), g_y(ldg_y)\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(r, g_r, ldg_r)\n"
     "        real a, b(5), r(*)\n"
     "        integer g_pmax_\n"
     "        parameter (g_pmax_ = 10)\n"
     "        integer ldg_r\n"
     "        real g_r(ldg_r, *), g_a(g_pmax_), g_b(g_pmax_, 5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        call g_s(a, g_a, g_pmax_, b(3), g_b(1, 3), g_pmax_)\n"
     "        call g_s(r, g_r, ldg_r, r(2), g_r(1, 2), ldg_r)\n"
     "      end\n"},
    {"Scalar", [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Dense(true); },
     "      subroutine g_s(x, g_x, y, g_y)\n"
     "        real x, y\n"
     "        real g_x, g_y\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(r, g_r)\n"
     "        real a, b(5), r(*)\n"
     "        real g_r(*), g_a, g_b(5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        call g_s(a, g_a, b(3), g_b(3))\n"
     "        call g_s(r, g_r, r(2), g_r(2))\n"
     "      end\n"},
    {"Sparse", [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Sparse(); },
     "      subroutine g_s(x, g_x, y, g_y)\n"
     "        real x, y\n"
     "        integer g_x, g_y\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(r, g_r)\n"
     "        real a, b(5), r(*)\n"
     "        integer g_r(*), g_a, g_b(5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        call g_s(a, g_a, b(3), g_b(3))\n"
     "        call g_s(r, g_r, r(2), g_r(2))\n"
     "      end\n"},
    {"Sparse64", [](GradientTest& t) { static_cast<InterfaceEntries&>(t).Sparse(true); },
     "      subroutine g_s(x, g_x, y, g_y)\n"
     "        real x, y\n"
     "        integer*8 g_x, g_y\n"
     "        y = x * y\n"
     "      end\n",
     "      subroutine g_c(r, g_r)\n"
     "        real a, b(5), r(*)\n"
     "        integer*8 g_r(*), g_a, g_b(5)\n"
     "        save g_a, g_b\n"
     "        external g_s\n"
     "        call g_s(a, g_a, b(3), g_b(3))\n"
     "        call g_s(r, g_r, r(2), g_r(2))\n"
     "      end\n"},
};

// Each row becomes one test, so a new flavour needs only a new row with both expected texts.
INSTANTIATE_TEST_SUITE_P(Flavours, InterfaceEntries, ::testing::ValuesIn(kFlavours),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::testing_support
