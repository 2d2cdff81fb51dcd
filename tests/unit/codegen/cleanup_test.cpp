// The clean-up of derivative blocks: substitution of single-use and trivial
// definitions, deletion of unused ones, the simplification rules, and the
// cases where valid programs used to stop or get a value of the wrong type.
#include "codegen/cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cleanup_test_support.h"
#include "codegen/cleanup_simplify.h"
#include "codegen/cleanup_uses.h"
#include "language/type_codes.h"

namespace korvex::testing_support {
namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CleanupBlock : public CodegenTest {
 protected:
  // Cleans the executable part of s and returns it.
  std::string Cleaned() {
    VarTool& vt = Info().tva();
    Bracket();
    Cleanup(vt, start(), end());
    return Block();
  }
};

// y = x*sin(z), all REAL and active, lowered, with the reverse sweep, before
// the gradient accumulation. (Parsed names are lower case.)
const Lines kWorkedExampleHead = {
    "      subroutine s(x, y, z, g_x, g_y, g_z, g_p_)",
    "      real x, y, z",
    "      real r1_v, r2_v, r3_v, r4_v, r1_b, r2_b, r3_b, r4_b, r1_p",
    "      integer g_i_, g_p_",
};
const Lines kWorkedExampleBody = {
    "      r1_v = x",
    "      r2_v = z",
    "      call AD_INTRINSIC_FIRST_SIN_S(r2_v, r3_v, r1_p)",
    "      r4_v = r1_v*r3_v",
    "      r1_b = 1.0",
    "      r2_b = 0.0",
    "      r3_b = 0.0",
    "      r4_b = 0.0",
    "      r2_b = r2_b + r1_b*r3_v",
    "      r3_b = r3_b + r1_b*r1_v",
    "      r4_b = r4_b + r3_b*r1_p",
};

TEST_F(CleanupBlock, WorkedExampleDense) {
  Unit(kWorkedExampleHead + Lines{"      real g_x(5), g_y(5), g_z(5)"} + kWorkedExampleBody +
       Lines{"      do g_i_ = 1, g_p_", "        g_y(g_i_) = r2_b*g_x(g_i_) + r4_b*g_z(g_i_)",
             "      end do", "      y = r4_v", "      end"});
  EXPECT_EQ(Cleaned(),
            "      call ad_intrinsic_first_sin_s(z, r3_v, r1_p)\n"
            "      r4_b = x * r1_p\n"
            "      do g_i_ = 1, g_p_\n"
            "        g_y(g_i_) = r3_v * g_x(g_i_) + r4_b * g_z(g_i_)\n"
            "      enddo\n"
            "      y = x * r3_v\n");
}

TEST_F(CleanupBlock, WorkedExampleSparse) {
  Unit(kWorkedExampleHead + Lines{"      integer g_x, g_y, g_z"} + kWorkedExampleBody +
       Lines{"      call AD_SPARSE_sspg2(g_y, r2_b, g_x, r4_b, g_z)", "      y = r4_v",
             "      end"});
  EXPECT_EQ(Cleaned(),
            "      call ad_intrinsic_first_sin_s(z, r3_v, r1_p)\n"
            "      call ad_sparse_sspg2(g_y, r3_v, g_x, x * r1_p, g_z)\n"
            "      y = x * r3_v\n");
}

TEST_F(CleanupBlock, NothingChangesWithoutCleanup) {
  Unit(kWorkedExampleHead + Lines{"      integer g_x, g_y, g_z"} + kWorkedExampleBody +
       Lines{"      call AD_SPARSE_sspg2(g_y, r2_b, g_x, r4_b, g_z)", "      y = r4_v",
             "      end"});
  Bind("AD_NO_CLEANUP", "true");
  VarTool& vt = Info().tva();
  Bracket();
  const std::string before = Block();
  Cleanup(vt, start(), end());
  EXPECT_EQ(Block(), before);
  EXPECT_NE(before.find("r1_b = 1.0\n"), std::string::npos);
}

// A repeated reference x*x: both adjoints add to the bar of x's copy.
TEST_F(CleanupBlock, RepeatedReferenceGivesSumCoefficient) {
  Unit({"      subroutine s(x, y, g_x, g_y, g_p_)",
        "      real x, y, r1_v, r2_v, r1_b, r2_b, g_x(5), g_y(5)", "      integer g_i_, g_p_",
        "      r1_v = x", "      r2_v = r1_v*r1_v", "      r1_b = 1.0", "      r2_b = 0.0",
        "      r2_b = r2_b + r1_b*r1_v", "      r2_b = r2_b + r1_b*r1_v", "      do g_i_ = 1, g_p_",
        "        g_y(g_i_) = r2_b*g_x(g_i_)", "      end do", "      y = r2_v", "      end"});
  EXPECT_EQ(Cleaned(),
            "      r2_b = x + x\n"
            "      do g_i_ = 1, g_p_\n"
            "        g_y(g_i_) = r2_b * g_x(g_i_)\n"
            "      enddo\n"
            "      y = x * x\n");
}

// What a handler writes is a new value: an earlier definition of the same
// name is not substituted after the call.
TEST_F(CleanupBlock, HandlerResultsAreNeverReplaced) {
  Unit({"      subroutine s(x, y)", "      real x, y, r3_v, r1_p", "      r3_v = 0.0",
        "      call AD_INTRINSIC_FIRST_EXP_S(x, r3_v, r1_p)", "      y = r3_v*r1_p", "      end"});
  EXPECT_EQ(Cleaned(),
            "      r3_v = 0.0\n"
            "      call ad_intrinsic_first_exp_s(x, r3_v, r1_p)\n"
            "      y = r3_v * r1_p\n");
}

TEST_F(CleanupBlock, LabelMovesToTheNewFirstStatement) {
  Unit({"      subroutine s(x, y)", "      real x, y, r1_v", "   10 r1_v = x", "      y = 2.0*r1_v",
        "      end"});
  EXPECT_EQ(Cleaned(), "10    y = 2.0 * x\n");
}

// Unused augmented variables go, except dense gradients, which later
// statements read; temporaries stay.
TEST_F(CleanupBlock, UnusedAugmentedVariablesAreDeleted) {
  Unit({"      subroutine s(x, y)", "      real x, y, r1_v", "      r1_v = 3.0*x",
        "      g_w = 2.0*x", "      g_v = 4.0*x", "      y = x", "      end"});
  VarTool& vt = Info().tva();
  tree_free(vt.AugmentedIdent(TYPE_REAL, ast_null_node, 1, 8, "@p@v", "w"));
  tree_free(vt.AugmentedIdent(TYPE_REAL, ast_null_node, 1, 7, "@p@v", "v"));
  ::testing::internal::CaptureStderr();
  const std::string cleaned = Cleaned();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Deleting statement with 0 uses....\n");
  EXPECT_EQ(cleaned,
            "      r1_v = 3.0 * x\n"
            "      g_v = 4.0 * x\n"
            "      y = x\n");
}

// A REAL bar whose definition became a DOUBLE PRECISION expression, passed
// to a sparse operation: the argument is converted as the assignment did
// (it used to stop with "Internal error. Coercion needed.").
TEST_F(CleanupBlock, ArgumentKeepsItsTypeWhenSubstituted) {
  Unit({"      subroutine s(d, y, g_x, g_y)", "      double precision d, d1_v, d1_b",
        "      real y, r1_b", "      integer g_x, g_y", "      d1_v = d", "      d1_b = 1.0d0",
        "      r1_b = 0.0", "      r1_b = r1_b + d1_b*d1_v",
        "      call AD_SPARSE_sspg1(g_y, r1_b, g_x)", "      y = d1_v", "      end"});
  EXPECT_EQ(Cleaned(),
            "      call ad_sparse_sspg1(g_y, real(d), g_x)\n"
            "      y = d\n");
}

// A statement the clean-up does not know keeps the definitions it reads.
TEST_F(CleanupBlock, OtherStatementsKeepWhatTheyRead) {
  Unit({"      subroutine s(x, y)", "      real x, y, r1_v", "      r1_v = 2.0*x",
        "      write (6, *) r1_v", "      y = r1_v", "      end"});
  EXPECT_EQ(Cleaned(),
            "      r1_v = 2.0 * x\n"
            "      write (unit = 6, fmt = *) r1_v\n"
            "      y = r1_v\n");
}

TEST(CleanupArguments, WrittenArguments) {
  struct Case {
    const char* name;
    int num_args;
    const char* written;  // per position, 1 when written
  };
  const Case cases[] = {
      {"AD_INTRINSIC_FIRST_SIN_S", 3, "011"},      {"AD_INTRINSIC_FIRST_ATAN2_D", 5, "00111"},
      {"ad_intrinsic_first_max_s", 5, "00111"},    {"AD_INTRINSIC_FVAL_SIN_S", 2, "01"},
      {"AD_INTRINSIC_FVAL_POWERBOTH_D", 3, "001"}, {"AD_SPARSE_sspg2", 5, "10000"},
      {"AD_INTRINSIC_SETUP_FUNCTION_ID", 2, "00"}, {"mysub", 3, "000"},
  };
  for (const Case& c : cases) {
    for (int position = 1; position <= c.num_args; ++position) {
      EXPECT_EQ(ArgIsModified(c.name, position, c.num_args), c.written[position - 1] == '1')
          << c.name << " argument " << position;
    }
  }
  EXPECT_EXIT(ArgIsModified("AD_INTRINSIC_FIRST_MAX_S", 1, 4), ::testing::ExitedWithCode(255),
              "ArgIsModified invoked with procedure AD_INTRINSIC_FIRST_MAX_S\n"
              "which unexpectedly has 4 arguments.\n");
}

class Simplify : public CodegenTest {};

// Each right-hand side and what it becomes. A replacement keeps the type of
// what it replaces.
TEST_F(Simplify, RulesOfTheTable) {
  struct Case {
    const char* statement;
    const char* simplified;
  };
  const Case cases[] = {
      {"y = 0.0 + 1.0*t", "y = t"},
      {"y = x*(-1.0)", "y = -x"},
      {"y = (-1.0)*x", "y = -x"},
      {"y = -(-x)", "y = x"},
      {"k = 5 - 1", "k = 4"},
      {"y = real(0)", "y = 0.0"},
      {"d = dble(1)", "d = 1.0d0"},
      {"k = int(0.0)", "k = 0"},
      {"y = x**1", "y = x"},
      {"y = x**0", "y = 1.0"},
      {"y = x/1.0", "y = x"},
      {"y = 0.0 - (-x)", "y = x"},
      {"y = 0.0 - x", "y = -x"},
      {"y = x - 0.0", "y = x"},
      {"y = -0.0", "y = 0.0"},
      {"y = 1e0*x + .0e0", "y = x"},
      {"y = 0.e0 + x*1.", "y = x"},
      {"z = z*(1.0, 0.0)", "z = z"},
      {"zz = zz + (0.0d0, 0.0d0)", "zz = zz"},
      {"y = x*(0.0*t + 1.0)", "y = x"},
      {"y = -(1.0*(-x))", "y = x"},
      // Constants of the replaced node's type.
      {"d = d*0.0d0", "d = 0.0d0"},
      {"d = d**0", "d = 1.0d0"},
      {"k = i*0", "k = 0"},
      {"y = a(i**0)", "y = a(1)"},
      {"z = z*(0.0, 0.0)", "z = (0.0, 0.0)"},
      // An operand of another type is converted to the replaced node's.
      {"d = 1.0d0*x", "d = dble(x)"},
      {"y = i**1.0/2", "y = real(i) / 2"},
      {"y = 5 - 1.0", "y = real(4)"},
      // Left as they are.
      {"k = ichar(char(0))", "k = ichar(char(0))"},
      {"y = x*f()", "y = x * f()"},
      {"z = cmplx(0.0)", "z = cmplx(0.0)"},
      {"y = 5.0 - 1", "y = 5.0 - 1"},
      {"y = x + t", "y = x + t"},
  };
  Lines lines = {"      subroutine s(x, y, t, d, i, k, z, zz, a)",
                 "      real x, y, t, a(5), f",
                 "      double precision d",
                 "      integer i, k",
                 "      complex z",
                 "      double complex zz"};
  for (const Case& c : cases) lines.push_back(std::string("      ") + c.statement);
  lines.push_back("      end");
  Unit(lines);
  int n = 1;
  for (const Case& c : cases) {
    SimplifyExpr(Rhs(n));
    EXPECT_EQ(Text(Exec(n)), std::string("      ") + c.simplified + "\n") << c.statement;
    ++n;
  }
}

TEST_F(Simplify, ConstantsAndTrivialExpressions) {
  Unit({"      subroutine s(x, y, z, a, i)", "      real x, y, a(3)", "      complex z",
        "      y = 0.0", "      y = 1.0", "      y = -1.0", "      y = -a(i)",
        "      z = (1.0, 0.0)", "      z = (0.0, 0.0)", "      y = x + 1.0", "      y = -(-1.0)",
        "      end"});
  struct Expect {
    bool zero, one, minus_one, trivial;
  };
  const Expect expected[] = {
      {true, false, false, true},   {false, true, false, true},  {false, false, true, true},
      {false, false, false, true},  {false, true, false, true},  {true, false, false, true},
      {false, false, false, false}, {false, false, false, true},
  };
  int n = 1;
  for (const Expect& e : expected) {
    const AST_INDEX rhs = Rhs(n);
    EXPECT_EQ(is_a_zero(rhs), e.zero) << n;
    EXPECT_EQ(is_a_one(rhs), e.one) << n;
    EXPECT_EQ(is_a_minus_one(rhs), e.minus_one) << n;
    EXPECT_EQ(isTrivial(rhs), e.trivial) << n;
    ++n;
  }
}

}  // namespace
}  // namespace korvex::testing_support
