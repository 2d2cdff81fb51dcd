// Rewriting a pre-processed file with the shipped templates: what stays, what
// each kind of runtime call becomes, and the input knapp refuses.
#include <gtest/gtest.h>

#include "call_expander.h"
#include "fixed_form.h"
#include "template_set.h"

namespace korvex {
namespace {

// Checks how knapp rewrites fixed-form Fortran by comparing its output text. The fixture loads the
// shipped templates before each test; Expand then passes a source through ReadFixedForm and
// ExpandSource and returns either the resulting lines or the failure as a string, so successes and
// refusals are tested alike. The flavour governs the intrinsic code and its reports, saxpy the
// names of the sparse calls. The tests go from untouched text through inline code and library
// calls to input that is refused.
class Expansion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so no test expands with templates
    // that did not load.
    ASSERT_EQ(templates_.Load(KNAPP_TEMPLATES, error), 0) << error;
  }

  // The output text, or "error at N: message".
  std::string Expand(const std::string& text, const std::string& flavour = "verbose",
                     const std::string& saxpy = "quiet") {
    FixedFormSource source;
    std::string error;
    // Filled in by the step that fails. Expansion is not tried after a failed read, so the message
    // and the line number belong to the same step.
    int line = 0;
    std::vector<std::string> output;
    if (ReadFixedForm(text, source, error, line) != 0 ||
        ExpandSource(source, templates_, {flavour, saxpy, "g_m.f"}, output, error, line) != 0)
      return "error at " + std::to_string(line) + ": " + error;
    std::string joined;
    // Every line gets a newline, so an input must end in one to come back unchanged.
    for (const auto& l : output) joined += l + "\n";
    return joined;
  }

  TemplateSet templates_;
};

// Declares the id variable, which lets reports and library calls in this unit name the procedure;
// units without it pass 0.
constexpr const char* kUnitHead =
    "      subroutine g_s(x, r)\n"
    "      integer AD_INTRINSIC_FUNCTION_ID\n";

// Near misses that must not be taken for runtime calls: AD_ inside a string, and a statement that
// begins like a call but is an assignment, since blanks do not count in fixed form. Letter case,
// spacing, a comment between continuation lines and the blank line must survive too.
TEST_F(Expansion, LeavesEverythingElseAsItWas) {
  const std::string text =
      "C     header\n"
      "      subroutine s(x,  Y)\n"
      "   10 x = y *\n"
      "C  between\n"
      "     &  2.0   \n"
      "\n"
      "      call other(x, 'AD_ in a string')\n"
      "      call AD_USER = 3\n"
      "  100 format (9HAD_DON'T)\n"
      "      end\n";
  EXPECT_EQ(Expand(text), text);
}

TEST_F(Expansion, WritesSmoothHandlersInline) {
  EXPECT_EQ(Expand(std::string(kUnitHead) + "      call AD_INTRINSIC_FIRST_SIN_S(z, r3_v, r1_p)\n"),
            std::string(kUnitHead) +
                "      r1_p = cos(z)\n"
                "      r3_v = sin(z)\n");
  // Blanks and letter case do not matter in fixed form, so the spaced-out call is still
  // recognised. The operand x*y is put in parentheses so that it stays one unit wherever a
  // template places it.
  EXPECT_EQ(Expand("      c a l l   ad_intrinsic_fval_exp_d (x*y, r)\n"), "      r = exp((x*y))\n");
}

// ABS has no derivative at 0, so the checking code tests for x equal to 0 and reports it. The
// performance flavour drops the report but must keep the choice of sign for the partial, hence the
// look for p = -1.0d0.
TEST_F(Expansion, ReportsFromInlineCodeOnlyWhenTheFlavourChecks) {
  const std::string call =
      std::string(kUnitHead) + "      call AD_INTRINSIC_FIRST_ABS_D(x, r, p)\n";
  const std::string checked = Expand(call, "counting");
  EXPECT_NE(checked.find("if (x .eq. 0.0d0) call vxexcd(AD_INTRINSIC_FUNCTION_ID, 'ABS', x\n"
                         "     *, x, 3)"),
            std::string::npos)
      << checked;
  const std::string fast = Expand(call, "performance");
  EXPECT_EQ(fast.find("vxexc"), std::string::npos) << fast;
  EXPECT_NE(fast.find("p = -1.0d0"), std::string::npos) << fast;
}

// The last argument of a vxd_ call follows the flavour: 0 for performance, 1 for verbose and 2 for
// terse; the inline report above passes 3 for counting. The argument before it is the function id.
TEST_F(Expansion, CallsTheLibraryWhereCodeCannotGoInPlace) {
  // A labelled call may end a DO loop or be a jump target; a logical IF takes
  // one statement; a result named among the operands would be read after it
  // was written. A unit without the id variable passes 0.
  EXPECT_EQ(Expand("   10 call AD_INTRINSIC_FIRST_SQRT_S(x, r, p)\n", "terse"),
            "   10 call vxd_sqrt_s(x, r, p, 0, 2)\n");
  // The condition loses its blanks because the statement is written anew, not copied.
  EXPECT_EQ(Expand("      if (k .gt. 1) call AD_INTRINSIC_FIRST_MAX_D(a, b, r, p, q)\n"),
            "      if(k.gt.1) call vxd_max_d(a, b, r, p, q, 0, 1)\n");
  // A single statement needs no library call under an IF.
  EXPECT_EQ(Expand("      if (k .gt. 1) call AD_INTRINSIC_FVAL_MAX_D(a, b, r)\n"),
            "      if(k.gt.1) r = max(a, b)\n");
  EXPECT_EQ(Expand("      call AD_INTRINSIC_FIRST_COS_D(r, r, p)\n", "performance"),
            "      call vxd_cos_d(r, r, p, 0, 0)\n");
  // SIN needs no report and would otherwise go inline as two assignments; the label alone forces
  // the library call.
  EXPECT_EQ(Expand("   20 call AD_INTRINSIC_FIRST_SIN_S(x, r, p)\n"),
            "   20 call vxd_sin_s(x, r, p, 0, 1)\n");
}

TEST_F(Expansion, TheFunctionIdBelongsToItsOwnUnit) {
  // The labels push both calls into the library, because inline sine code would not mention the id
  // and so could not show which one each unit uses.
  const std::string text = std::string(kUnitHead) +
                           "   10 call AD_INTRINSIC_FIRST_SIN_S(x, r, p)\n"
                           "      end\n"
                           "      subroutine t(x, r)\n"
                           "   10 call AD_INTRINSIC_FIRST_SIN_S(x, r, p)\n";
  const std::string out = Expand(text);
  EXPECT_NE(out.find("vxd_sin_s(x, r, p, AD_INTRINSIC_FUNCTION_ID, 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("vxd_sin_s(x, r, p, 0, 1)"), std::string::npos) << out;
}

TEST_F(Expansion, CallsTheLibraryWhereTheUnitHidesANameTheCodeCalls) {
  // The translator's note names what the unit's declarations hide; it is not
  // copied. Code that would call a hidden name (log of a power, sqrt and abs
  // of asin, the value form's own intrinsic) becomes the library call; code
  // that calls none stays inline, whatever its operands are named.
  const std::string unit = "      subroutine g_s(x, r)\n";
  // Expected texts start from unit, not head, which is how the test sees that the note is dropped
  // from the output.
  const std::string head = unit + "C$KNAPP HIDDEN abs log sqrt\n";
  // The power case has a constant base, so its partial needs log, which the note hides. In the
  // last case log comes from the caller's own operand and not from the template, so the code stays
  // inline.
  const struct {
    const char* call;
    const char* expected;
  } cases[] = {
      {"      call AD_INTRINSIC_FIRST_POWEREXP_D(2.0d0, x, r, 0.0d0, p)\n",
       "      call vxd_powerexp_d(2.0d0, x, r, 0.0d0, p, 0, 1)\n"},
      {"      call AD_INTRINSIC_FIRST_ASIN_D(x, r, p)\n", "      call vxd_asin_d(x, r, p, 0, 1)\n"},
      {"      call AD_INTRINSIC_FVAL_LOG_S(x, r)\n", "      call vxv_log_s(x, r)\n"},
      {"      call AD_INTRINSIC_FIRST_SIN_D(log(2), r, p)\n",
       "      p = cos(log(2))\n      r = sin(log(2))\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(head + c.call), unit + c.expected) << c.call;
  }
  // The performance flavour leaves out the report, not the test with abs.
  EXPECT_EQ(Expand(head + "      call AD_INTRINSIC_FIRST_ACOS_D(x, r, p)\n", "performance"),
            unit + "      call vxd_acos_d(x, r, p, 0, 0)\n");
  // The note holds for its unit only.
  const std::string next = head + "      end\n      subroutine t(x, r)\n";
  // The second unit has no note, so LOG goes inline there although the first unit hides log.
  const std::string out = Expand(next + "      call AD_INTRINSIC_FIRST_LOG_D(x, r, p)\n");
  EXPECT_EQ(out, unit +
                     "      end\n      subroutine t(x, r)\n"
                     "      p = 1.0d0/x\n      r = log(x)\n");
}

// The partial for the constant base 2.0d0 is passed as 0.0d0 and gets no assignment, while the one
// for y becomes log(2.0d0)*r, which reads r and so needs the value set first. SIN has a single
// partial, and a constant in that place is refused.
TEST_F(Expansion, LeavesConstantPartialSlotsAlone) {
  const std::string out =
      Expand("      call AD_INTRINSIC_FIRST_POWEREXP_D(2.0d0, y, r, 0.0d0, p)\n");
  EXPECT_EQ(out.find("0.0d0 ="), std::string::npos) << out;
  EXPECT_NE(out.find("p = log(2.0d0)*r"), std::string::npos) << out;
  EXPECT_EQ(Expand("      call AD_INTRINSIC_FIRST_SIN_S(x, r, 0.0)\n"),
            "error at 1: the partial argument 0.0 of AD_INTRINSIC_FIRST_SIN_S must be a variable");
}

// Only the prefix changes, to tsl_ or tslv_; the operation name and the arguments, even an
// expression such as x*r1_p, pass through as written.
TEST_F(Expansion, MapsSparseOperationsForEachFlavour) {
  const std::string call = "      call AD_SPARSE_sspg2(g_y, r3_v, g_x, x*r1_p, g_z)\n";
  EXPECT_EQ(Expand(call, "verbose", "quiet"),
            "      call tsl_sspg2(g_y, r3_v, g_x, x*r1_p, g_z)\n");
  EXPECT_EQ(Expand(call, "verbose", "verbose"),
            "      call tslv_sspg2(g_y, r3_v, g_x, x*r1_p, g_z)\n");
  EXPECT_EQ(Expand("      call AD_SPARSE_zspzro(g_w)\n"), "      call tsl_zspzro(g_w)\n");
}

TEST_F(Expansion, SetsUpTheFunctionIdAndTraces) {
  // The guard registers the name while the id is still 0, so later calls skip it once an id is
  // set. The output is cut after column 72, here in the middle of a name, and goes on behind a
  // mark in column 6, which fixed form allows.
  EXPECT_EQ(Expand("      call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID, 'f')\n"),
            "      if (AD_INTRINSIC_FUNCTION_ID .eq. 0) call vxsfid(AD_INTRINSIC_FUNC\n"
            "     *TION_ID, 'f')\n");
  EXPECT_EQ(Expand("      call AD_DENSE('y', y, g_y(1, 3))\n"),
            "      write (*, *) 'AD_DENSE ', 'y', ' value ', y, ' gradient ', g_y(1,3\n"
            "     *)\n");
}

struct BadInput {
  const char* text;
  const char* error;
};

TEST_F(Expansion, RefusesWhatItCannotRewrite) {
  // Line numbers count comment lines as well, hence 2 in the first case. Argument counts depend on
  // the form: FIRST_SIN takes operand, result and partial, FVAL_MAX two operands and a result, so
  // both want 3. ATAN2 is a known operation without a complex template, which gives a different
  // message from the unknown FOO.
  const BadInput cases[] = {
      {"C\n      call AD_INTRINSIC_FIRST_FOO_S(x, r, p)\n",
       "error at 2: unknown intrinsic operation 'FOO' in AD_INTRINSIC_FIRST_FOO_S"},
      {"      call AD_INTRINSIC_FIRST_SIN_Q(x, r, p)\n",
       "error at 1: handler AD_INTRINSIC_FIRST_SIN_Q needs a type letter S, D, C or Z"},
      {"      call AD_INTRINSIC_FIRST_SIN_S(x, r)\n",
       "error at 1: AD_INTRINSIC_FIRST_SIN_S takes 3 arguments, not 2"},
      {"      call AD_INTRINSIC_FVAL_MAX_S(x, y, r, p)\n",
       "error at 1: AD_INTRINSIC_FVAL_MAX_S takes 3 arguments, not 4"},
      {"      call AD_INTRINSIC_FIRST_ATAN2_C(x, y, r, p, q)\n",
       "error at 1: no template for AD_INTRINSIC_FIRST_ATAN2_C"},
      {"      call AD_INTRINSIC_FVAL_SIN_S(x, 2.0)\n",
       "error at 1: the result argument of AD_INTRINSIC_FVAL_SIN_S is not a variable: 2.0"},
      {"      call AD_SPARSE_sspfoo(g_x)\n",
       "error at 1: unknown sparse operation AD_SPARSE_sspfoo"},
      {"      call AD_FROB(x)\n", "error at 1: unknown runtime operation AD_FROB"},
      {"      call AD_DENSE('y', y)\n", "error at 1: AD_DENSE takes 3 arguments, not 2"},
      {"      call AD_INTRINSIC_FVAL_SIN_S(x, (r)\n",
       "error at 1: unbalanced parentheses in the call of AD_INTRINSIC_FVAL_SIN_S"},
      {"      call AD_INTRINSIC_FVAL_SIN_S(x,, r)\n",
       "error at 1: empty argument in the call of AD_INTRINSIC_FVAL_SIN_S"},
      {"      call AD_DENSE('y, y, g_y)\n", "error at 1: character constant not closed"},
      {"   10 call AD_SPARSE_sspzro(g_x) junk\n",
       "error at 1: unexpected text after the argument list of AD_SPARSE_sspzro"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace korvex
