// Which intrinsic names a procedure's declarations hide from its derivative
// code, which names of the runtime no procedure may use, and where a
// statement stands in the user's file.
#include "codegen/hidden_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

namespace korvex {
namespace {

// Messages give the line where a statement of a procedure stands in the
// user's file: found by its text, whatever the case, blanks, label or
// continuation lines, and only inside the procedure named.
TEST(StatementLine, FindsTheStatementOfTheNamedProcedure) {
  const std::filesystem::path dir =
      std::filesystem::path(KORVEX_BIN_DIR).parent_path() / "test-work" / "statement-line";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "m.f").string();
  std::ofstream(path) << "      SUBROUTINE A(X)\n"
                         "      Z = X * 2.0\n"
                         "      END\n"
                         "C     the same statement in another procedure\n"
                         "      SUBROUTINE B(X, Y)\n"
                         "      Z = X * 2.0\n"
                         "   10 Y = X\n"
                         "     *   + Z\n"
                         "      END\n";
  struct Case {
    const char* unit;
    std::vector<std::string> statement;
    int line;
  };
  const Case cases[] = {
      {"a", {"      z = x*2.0"}, 2}, {"b", {"      z = x * 2.0"}, 6},
      {"B", {"   10 y = x + z"}, 7}, {"b", {"      y = x", "     *+ z"}, 7},
      {"a", {"      y = x + z"}, 0}, {"c", {"      z = x * 2.0"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatementLine(path, c.unit, c.statement), c.line) << c.unit << ": " << c.statement[0];
  }
  EXPECT_EQ(StatementLine((dir / "missing.f").string(), "a", {"      z = x*2.0"}), 0);
}

}  // namespace
}  // namespace korvex
