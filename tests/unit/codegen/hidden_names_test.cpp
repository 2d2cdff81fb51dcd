// Which intrinsic names a procedure's declarations hide from its derivative
// code, and which names of the runtime no procedure may use.
#include "codegen/hidden_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cleanup_test_support.h"

namespace korvex::testing_support {
namespace {

struct HidingCase {
  const char* what;
  std::vector<const char*> declarations;  // and statements, after the heading
  std::vector<std::string> hidden;
  const char* formals = "x";
};

class Hiding : public CodegenTest {};

TEST_F(Hiding, VariablesArraysStatementFunctionsAndFormalsHideTheirIntrinsics) {
  const HidingCase cases[] = {
      {"a variable", {"      logical log", "      log = .true."}, {"log"}},
      {"an array", {"      double precision sqrt(2)", "      sqrt(1) = x"}, {"sqrt"}},
      {"a statement function",
       {"      double precision sin, t", "      sin(t) = t*t", "      x = sin(x)"},
       {"sin"}},
      {"a formal", {"      double precision exp", "      x = exp"}, {"exp"}, "x, exp"},
      {"an implicitly typed variable", {"      max = 2"}, {"max"}},
      {"several, sorted",
       {"      real log, abs", "      log = abs", "      abs = 1"},
       {"abs", "log"}},
      // A reference to the intrinsic itself, an INTRINSIC statement, a type
      // statement that only confirms the intrinsic's type, a common block of
      // the name and an ordinary variable hide nothing.
      {"calls of the intrinsic", {"      x = log(x) + dsqrt(x)"}, {}},
      {"INTRINSIC", {"      intrinsic log", "      x = 2.0d0**x"}, {}},
      {"a type that only confirms", {"      double precision dble, dsqrt", "      x = x*2"}, {}},
      {"a common block", {"      common /log/ y", "      x = y"}, {}},
      {"other names", {"      double precision logx, t", "      t = x"}, {}},
  };
  for (const HidingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = {std::string("      subroutine s(") + c.formals + ")",
                                      "      double precision x"};
    lines.insert(lines.end(), c.declarations.begin(), c.declarations.end());
    lines.push_back("      end");
    const AST_INDEX unit = Unit(lines);
    EXPECT_EQ(HiddenNames(Symbols(), unit).Intrinsics(), c.hidden) << c.what;
  }
}

TEST(ReservedRuntimeNames, TheRoutinesTheDerivativeCodeCalls) {
  for (const char* name :
       {"vxsfid", "VXEXCD", "vxexcz", "vxd_sin_d", "vxv_log_s", "tsl_dspg2", "tslv_sspzro",
        "ad_intrinsic_function_id", "AD_SPARSE_DSPCP", "ad_dense"}) {
    EXPECT_TRUE(IsReservedRuntimeName(name)) << name;
  }
  for (const char* name :
       {"vx", "vxsfi", "vxexc", "vxd", "tsl", "tslx_a", "ad", "ad_x", "ehrpt", "log", "g_x"}) {
    EXPECT_FALSE(IsReservedRuntimeName(name)) << name;
  }
}

}  // namespace
}  // namespace korvex::testing_support
