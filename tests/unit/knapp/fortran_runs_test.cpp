// End-to-end tests: hand-written pre-processed files, in the form korvex
// writes them, go through knapp, are compiled with gfortran against Vantrix
// and run. Every operation, type letter and handler form is checked against
// the reference derivatives, in every way knapp can place the final form
// (inline, as a library call for a labelled or IF-guarded call, with a result
// that shares storage with an operand, with expression operands); points
// without a derivative must give the documented partials and be reported as
// each exception flavour says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "fixed_form.h"
#include "fortran_run.h"
#include "intrinsic_reference.h"

namespace korvex {
namespace {

// Generates two kinds of Fortran program, builds and runs them through FortranRun, and compares
// what they print with expected numbers. WriteCall turns a Call into operand assignments, a
// handler call and a write statement whose leading tag links the output line to its expectation.
// The smooth programs take their expectations from ReferenceValue, the exceptional ones from a
// fixed table that also yields the exact report text on standard error. The reference formulas are
// themselves checked against numerical differences. Generator and checker share the tag numbering
// and the order of calls, so they have to change together.
bool IsComplexType(char type) { return type == 'C' || type == 'Z'; }
bool IsDoubleType(char type) { return type == 'D' || type == 'Z'; }

// The exponent letter fixes the precision of the constant: 0.7 and 0.4 become 0.7e0 for S and
// (0.7d0,0.4d0) for Z. The imaginary text is ignored for real types.
std::string Literal(const char* re, const char* im, char type) {
  const std::string exponent = IsDoubleType(type) ? "d0" : "e0";
  if (!IsComplexType(type)) return std::string(re) + exponent;
  return "(" + std::string(re) + exponent + "," + im + exponent + ")";
}

// The operand as the Fortran program holds it: rounded to the type.
Complex Rounded(const char* re, const char* im, char type) {
  if (IsDoubleType(type)) return {std::strtod(re, nullptr), std::strtod(im, nullptr)};
  // Single 0.7 lies about 1.2e-8 below the decimal value, so the reference has to start from the
  // same rounded operand as the program.
  return {std::strtof(re, nullptr), std::strtof(im, nullptr)};
}

std::string Zero(char type) { return Literal("0.0", "0.0", type); }

// The Fortran expression list that prints a value's real and imaginary part.
std::string PrintParts(const std::string& name, char type) {
  // A value always takes two output fields, with a zero imaginary part for real types, so the
  // reader can parse one fixed layout.
  if (type == 'C') return "dble(" + name + "), dble(aimag(" + name + "))";
  if (type == 'Z') return "dble(" + name + "), dimag(" + name + ")";
  return "dble(" + name + "), 0d0";
}

// Variables are named by role plus type letter, which is how WriteCall composes them. The text
// ends with an executable call, so further declarations must go in front of it, as
// ExceptionalProgram does with its loop counter. The name 'prog' registered here is the one the
// expected reports contain.
std::string Declarations() {
  return "      real xs, ys, rs, pxs, pys\n"
         "      double precision xd, yd, rd, pxd, pyd\n"
         "      complex xc, yc, rc, pxc, pyc\n"
         "      double complex xz, yz, rz, pxz, pyz\n"
         "      integer n\n"
         "      integer AD_INTRINSIC_FUNCTION_ID\n"
         "      data AD_INTRINSIC_FUNCTION_ID /0/\n"
         "C\n"
         "      call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID,\n"
         "     *  'prog')\n"
         "C\n";
}

// The numeric value of a placement appears in failure messages, and SmoothProgram visits just
// those listed in kPlacements, so a new one has to be added there too.
enum class Placement { kPlain, kLabelled, kAliased, kExpressions, kUnderIf };

const Placement kPlacements[] = {Placement::kPlain, Placement::kLabelled, Placement::kAliased,
                                 Placement::kExpressions, Placement::kUnderIf};

struct Call {
  std::string op;
  int operands = 1;
  char type = 'S';
  // Chooses between the FIRST handler, which takes arguments for the partials, and the FVAL
  // handler, which takes none; the two wanted flags matter for FIRST alone.
  bool first = true;
  Sample sample;
  bool px_wanted = true;
  bool py_wanted = true;
};

// Writes the statements of one handler call, tagged `tag` in the output.
void WriteCall(FortranWriter& out, const Call& call, Placement placement, int tag) {
  const std::string t(1, static_cast<char>(std::tolower(call.type)));
  const bool ipower = call.op == "IPOWER";
  const bool dprod = call.op == "DPROD";
  // DPROD takes single operands but gives a double result, so result and partials use the D
  // variables: call AD_INTRINSIC_FIRST_DPROD_S(xs, ys, rd, pxd, pyd).
  const char result_type = dprod ? 'D' : call.type;
  const std::string rt(1, static_cast<char>(std::tolower(result_type)));
  std::string x = "x" + t, y = ipower ? "n" : "y" + t;
  std::string r = "r" + rt, px = "px" + rt, py = "py" + rt;
  // Operands are assigned afresh before each call because an aliased call overwrites x with its
  // result.
  out.Statement(x + " = " + Literal(call.sample.x, call.sample.xi, call.type));
  if (call.operands == 2) {
    out.Statement(ipower ? "n = " + std::string(call.sample.y)
                         : y + " = " + Literal(call.sample.y, call.sample.yi, call.type));
  }
  if (placement == Placement::kAliased) r = x;
  // The double negation keeps the value but makes the argument an expression instead of a
  // variable.
  std::string args = placement == Placement::kExpressions ? "-(-" + x + ")" : x;
  if (call.operands == 2)
    args += ", " + (placement == Placement::kExpressions ? "-(-" + y + ")" : y);
  args += ", " + r;
  if (call.first) {
    // A partial that is not wanted is passed as a literal zero of the result type, in the place
    // where the variable would stand.
    args += ", " + (call.px_wanted ? px : Zero(result_type));
    if (call.operands == 2) args += ", " + (call.py_wanted ? py : Zero(result_type));
  }
  const std::string name = std::string(call.first ? "AD_INTRINSIC_FIRST_" : "AD_INTRINSIC_FVAL_") +
                           call.op + "_" + call.type;
  const std::string statement = "call " + name + "(" + args + ")";
  if (placement == Placement::kLabelled) {
    // Starting at 10000 keeps these labels apart from 50 and 900. Fortran labels have at most five
    // digits, so tags must stay below 90000.
    out.Statement(statement, std::to_string(10000 + tag));
  } else if (placement == Placement::kUnderIf) {
    out.Statement("if (n .gt. -1000) " + statement);
  } else {
    out.Statement(statement);
  }
  const std::string zeros = "0d0, 0d0";
  // Partials that were not computed are printed as zeros, so a line always has the tag and six
  // numbers that format 900 describes.
  out.Statement(
      "write (*, 900) " + std::to_string(tag) + ", " + PrintParts(r, result_type) + ", " +
      (call.first && call.px_wanted ? PrintParts(px, result_type) : zeros) + ", " +
      (call.first && call.operands == 2 && call.py_wanted ? PrintParts(py, result_type) : zeros));
}

struct Expected {
  std::string what;
  char type;
  Reference reference;
  // Tell whether a partial was computed at all; an unchecked one was printed as a placeholder
  // zero.
  bool check_px, check_py;
};

// Every operation, type letter, form, sample and placement, as one program.
std::string SmoothProgram(std::map<int, Expected>& expected) {
  FortranWriter out;
  std::string text =
      "C     all handler calls at smooth points\n      program prog\n" + Declarations();
  int tag = 0;
  for (const auto& operation : OperationCases()) {
    for (const char type : std::string(operation.types)) {
      for (const bool first : {true, false}) {
        for (const auto& sample : operation.samples) {
          for (const Placement placement : kPlacements) {
            const bool ipower = std::string(operation.op) == "IPOWER";
            // The result of DPROD is double and its operand x is single, so the two cannot share a
            // variable.
            if (placement == Placement::kAliased && std::string(operation.op) == "DPROD") continue;
            Call call{operation.op, operation.operands, type, first, sample};
            // POWEREXP differentiates by the exponent alone and POWERBASE by the base alone; the
            // exponent of IPOWER is an integer and has no partial.
            call.px_wanted = std::string(operation.op) != "POWEREXP";
            call.py_wanted =
                operation.operands == 2 && !ipower && std::string(operation.op) != "POWERBASE";
            ++tag;
            WriteCall(out, call, placement, tag);
            // Real types get an imaginary part of zero here, because a sample's imaginary text is
            // meant for C and Z alone.
            const Complex x = Rounded(sample.x, IsComplexType(type) ? sample.xi : "0", type);
            const Complex y = ipower
                                  ? Complex(std::atoi(sample.y))
                                  : Rounded(sample.y, IsComplexType(type) ? sample.yi : "0", type);
            expected[tag] = {call.op + "_" + type + (first ? " first" : " fval") + " placement " +
                                 std::to_string(static_cast<int>(placement)) +
                                 " at x = " + sample.x,
                             type, ReferenceValue(operation.op, x, y), first && call.px_wanted,
                             first && call.py_wanted};
          }
        }
      }
    }
  }
  text += out.text();
  // ES27.18E3 prints 19 significant digits, more than the 17 that identify a double, so printing
  // adds no error that matters to the comparison.
  text += "  900 format (I6, 6ES27.18E3)\n      end\n";
  return text;
}

void ExpectNear(const std::string& what, char type, Complex got, Complex want) {
  const long double epsilon = IsDoubleType(type) ? 2.220446049250313e-16L : 1.1920929e-7L;
  // The bound is absolute for expected values up to 1 in magnitude and relative above: about
  // 1.4e-14 for double and 7.6e-6 for single types. A NaN on either side fails, since the
  // comparison is then false.
  const long double tolerance = 64 * epsilon * std::max(1.0L, std::abs(want));
  EXPECT_LE(std::abs(got - want), tolerance) << what << ": got " << got << ", want " << want;
}

class SmoothPoints : public ::testing::TestWithParam<const char*> {};

TEST_P(SmoothPoints, ValuesAndPartialsMatchTheReference) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const std::string flavour = GetParam();
  std::map<int, Expected> expected;
  FortranRun run("smooth_" + flavour);
  // Building the source also fills the map of expectations, so this has to come before any output
  // is looked up.
  ASSERT_EQ(run.Build(SmoothProgram(expected), flavour), "");
  ASSERT_EQ(run.Execute(), 0) << run.Stderr();
  // The smooth program does not call ehrpt, so no summary is due and any text here is an
  // unexpected message.
  EXPECT_EQ(run.Stderr(), "");
  std::istringstream lines(run.Stdout());
  std::string line;
  std::size_t seen = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int tag = 0;
    long double v[6] = {};
    fields >> tag >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    ASSERT_TRUE(expected.count(tag)) << line;
    const Expected& e = expected[tag];
    ++seen;
    ExpectNear(e.what + " value", e.type, {v[0], v[1]}, e.reference.r);
    if (e.check_px) ExpectNear(e.what + " px", e.type, {v[2], v[3]}, e.reference.px);
    if (e.check_py) ExpectNear(e.what + " py", e.type, {v[4], v[5]}, e.reference.py);
  }
  // Catches a program that printed fewer lines than there were calls, which the loop alone would
  // accept.
  EXPECT_EQ(seen, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Flavours, SmoothPoints, ::testing::Values("performance", "verbose"));

// The reference itself must agree with central differences, so that a wrong
// formula cannot hide behind the same mistake in the handlers.
TEST(IntrinsicReference, AgreesWithCentralDifferences) {
  for (const auto& operation : OperationCases()) {
    const std::string op = operation.op;
    // IPOWER cuts its exponent to an integer, so stepping y = 3 down by h would give 2 and the
    // difference would measure a jump. AINT and ANINT are constant between their steps, with both
    // partials zero.
    if (op == "AINT" || op == "ANINT" || op == "IPOWER") continue;
    for (const auto& sample : operation.samples) {
      const bool complex = std::string(operation.types).find('C') != std::string::npos;
      // Operands are taken in double precision whatever types the operation has, since the
      // formulas are tested here and not the handlers.
      const Complex x = Rounded(sample.x, complex ? sample.xi : "0", 'Z');
      const Complex y = Rounded(sample.y, complex ? sample.yi : "0", 'Z');
      // The error of a central difference shrinks with the square of h, to the order of 1e-12,
      // well below the 1e-7 allowed. A real step also serves complex operands, because those
      // functions are analytic at the samples.
      const long double h = 1e-6L;
      const Reference at = ReferenceValue(op, x, y);
      const Complex dx =
          (ReferenceValue(op, x + h, y).r - ReferenceValue(op, x - h, y).r) / (2 * h);
      // The reference gives px as zero for POWEREXP, and py as zero for POWERBASE below, to mean
      // not computed, so a difference would not match.
      if (op != "POWEREXP") {
        EXPECT_LT(std::abs(dx - at.px), 1e-7L * std::max(1.0L, std::abs(dx))) << op;
      }
      if (operation.operands == 2 && op != "POWERBASE") {
        const Complex dy =
            (ReferenceValue(op, x, y + h).r - ReferenceValue(op, x, y - h).r) / (2 * h);
        const Reference full = op == "POWEREXP" ? ReferenceValue("POWERBOTH", x, y) : at;
        EXPECT_LT(std::abs(dy - full.py), 1e-7L * std::max(1.0L, std::abs(dy))) << op;
      }
    }
  }
}

// Points without a derivative: the partials every flavour leaves there, and
// whether the point is reported.
struct ExceptionalPoint {
  const char* op;
  char type;
  Sample sample;
  // Expected real parts of the partials. They are compared exactly, so they must be values that
  // floating point holds without rounding.
  double px, py;
  bool reported;
};

// The position of an entry sets its tags and its turn in the reports. Ties in MAX and MIN credit
// the first operand, giving 1 and 0, and MOD at 6 and 3 keeps py = -2. Entries not reported are
// look-alikes that do have a derivative, such as 0 to the power 2.
const ExceptionalPoint kExceptionalPoints[] = {
    {"SQRT", 'S', {"0.0", "0", "0", "0"}, 0, 0, true},
    {"SQRT", 'D', {"0.0", "0", "0", "0"}, 0, 0, true},
    {"SQRT", 'C', {"0.0", "0.0", "0", "0"}, 0, 0, true},
    {"SQRT4CABS", 'D', {"0.0", "0", "0", "0"}, 0, 0, true},
    {"ABS", 'S', {"0.0", "0", "0", "0"}, 1, 0, true},
    {"ABS", 'D', {"0.0", "0", "0", "0"}, 1, 0, true},
    {"ASIN", 'D', {"1.0", "0", "0", "0"}, 0, 0, true},
    {"ACOS", 'S', {"-1.0", "0", "0", "0"}, 0, 0, true},
    {"AINT", 'D', {"3.0", "0", "0", "0"}, 0, 0, true},
    {"AINT", 'D', {"0.0", "0", "0", "0"}, 0, 0, false},
    {"ANINT", 'S', {"2.5", "0", "0", "0"}, 0, 0, true},
    {"ATAN2", 'D', {"0.0", "0", "-2.0", "0"}, -0.5, 0, true},
    {"ATAN2", 'S', {"0.0", "0", "0.0", "0"}, 0, 0, true},
    {"DIM", 'D', {"2.0", "0", "2.0", "0"}, 0, 0, true},
    {"MAX", 'D', {"1.5", "0", "1.5", "0"}, 1, 0, true},
    {"MIN", 'S', {"1.5", "0", "1.5", "0"}, 1, 0, true},
    {"MOD", 'D', {"6.0", "0", "3.0", "0"}, 1, -2, true},
    {"SIGN", 'D', {"0.0", "0", "2.0", "0"}, 1, 0, true},
    {"SIGN", 'S', {"3.0", "0", "0.0", "0"}, 1, 0, true},
    {"POWERBOTH", 'D', {"0.0", "0", "0.5", "0"}, 0, 0, true},
    {"POWERBOTH", 'D', {"0.0", "0", "2.0", "0"}, 0, 0, false},
    {"POWERBOTH", 'D', {"0.0", "0", "1.0", "0"}, 1, 0, false},
    {"POWERBASE", 'D', {"0.0", "0", "0.5", "0"}, 0, 0, true},
    {"POWERBASE", 'S', {"0.0", "0", "3.0", "0"}, 0, 0, false},
    {"POWEREXP", 'D', {"0.0", "0", "-1.0", "0"}, 0, 0, true},
    {"POWEREXP", 'D', {"0.0", "0", "2.0", "0"}, 0, 0, false},
    {"POWERBOTH", 'Z', {"0.0", "0.0", "2.0", "0.0"}, 0, 0, true},
};

int OperandCount(const std::string& op) {
  for (const auto& c : OperationCases()) {
    if (op == c.op) return c.operands;
  }
  // With no entry in the operation table, the call would be written and described without a second
  // operand.
  return 0;
}

Call ExceptionalCall(const ExceptionalPoint& point) {
  Call call{point.op, OperandCount(point.op), point.type, true, point.sample};
  call.px_wanted = call.op != "POWEREXP";
  // SmoothProgram also clears this flag for IPOWER; the table here has no such point.
  call.py_wanted = call.operands == 2 && call.op != "POWERBASE";
  return call;
}

// Twice over: every point inline and as a library call, then two reports.
std::string ExceptionalProgram() {
  FortranWriter out;
  out.Statement("do 50 k = 1, 2");
  int tag = 0;
  for (const auto& point : kExceptionalPoints) {
    ++tag;
    // Tags 2 * tag and 2 * tag + 1 both lead back to the same entry by tag / 2 - 1: the first
    // point prints 2 and 3.
    WriteCall(out, ExceptionalCall(point), Placement::kPlain, 2 * tag);
    WriteCall(out, ExceptionalCall(point), Placement::kLabelled, 2 * tag + 1);
  }
  out.Statement("continue", "50");
  out.Statement("call ehrpt");
  // The second call checks that the first one cleared what was collected: it must say that nothing
  // was raised.
  out.Statement("call ehrpt");
  return "      program prog\n      integer k\n" + Declarations() + out.text() +
         "  900 format (I6, 6ES27.18E3)\n      end\n";
}

std::string Shown(const char* re, const char* im, char type) {
  // 9 and 17 significant digits identify a single and a double value. Single operands are not
  // rounded first, so table values must be exact in single precision: 1.5 is, while 0.1 would be
  // shown differently once rounded.
  const char* format = IsDoubleType(type) ? "%.17g" : "%.9g";
  char a[64], b[64];
  std::snprintf(a, sizeof a, format, std::strtod(re, nullptr));
  if (!IsComplexType(type)) return a;
  std::snprintf(b, sizeof b, format, std::strtod(im, nullptr));
  return "(" + std::string(a) + "," + b + ")";
}

std::string Described(const ExceptionalPoint& point) {
  std::string text =
      std::string(point.op) + " at x = " + Shown(point.sample.x, point.sample.xi, point.type);
  if (OperandCount(point.op) == 2)
    text += ", y = " + Shown(point.sample.y, point.sample.yi, point.type);
  return text + " in prog";
}

// What each flavour must print, built from the table.
std::string ExpectedReports(const std::string& flavour) {
  const std::string none = "vantrix: no exceptions were raised while computing derivatives\n";
  std::vector<std::string> ops;
  std::map<std::string, long> counts;
  std::string immediate;
  long total = 0;
  const ExceptionalPoint* first = nullptr;
  // The loops repeat the order of the generated program, two passes with an inline and a library
  // call per point. With 22 of the 27 points reported, total reaches 22 * 2 * 2 = 88.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& point : kExceptionalPoints) {
      if (!point.reported) continue;
      for (int placement = 0; placement < 2; ++placement) {
        if (first == nullptr) first = &point;
        ++total;
        // Counts are kept per operation and not per type, so the three SQRT points together reach
        // 12, and reportonce announces SQRT a single time.
        if (counts[point.op]++ == 0) {
          // The map sorts its keys, so this list keeps the order in which operations were first
          // raised, which is the order of the counting report.
          ops.push_back(point.op);
          if (flavour == "reportonce")
            immediate += "vantrix: no derivative of " + Described(point) + " (reported once)\n";
        }
        if (flavour == "verbose")
          immediate += "vantrix: no derivative of " + Described(point) + "\n";
      }
    }
  }
  // This flavour reports nothing, so both ehrpt calls give the empty summary.
  if (flavour == "performance") return none + none;
  std::string report;
  if (flavour == "verbose")
    report = "vantrix: " + std::to_string(total) + " exceptions were reported as raised\n";
  if (flavour == "terse")
    report = "vantrix: " + std::to_string(total) +
             " exceptions at points without a derivative; the first: " + Described(*first) + "\n";
  if (flavour == "counting" || flavour == "reportonce") {
    report = "vantrix: exceptions by procedure and operation:\n";
    for (const auto& op : ops) {
      char line[128];
      std::snprintf(line, sizeof line, "  %-24s %-10s %10ld\n", "prog", op.c_str(), counts[op]);
      report += line;
    }
  }
  // Messages printed while the loop runs come first, then the first ehrpt summary, then the empty
  // second one.
  return immediate + report + none;
}

class ExceptionalPoints : public ::testing::TestWithParam<const char*> {};

TEST_P(ExceptionalPoints, GiveTheDocumentedPartialsAndReportAsTheFlavourSays) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const std::string flavour = GetParam();
  FortranRun run("exceptional_" + flavour);
  ASSERT_EQ(run.Build(ExceptionalProgram(), flavour), "");
  ASSERT_EQ(run.Execute(), 0) << run.Stderr();
  // The whole text is compared, so order, number formatting and column widths of the messages all
  // count.
  EXPECT_EQ(run.Stderr(), ExpectedReports(flavour));
  std::istringstream lines(run.Stdout());
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int tag = 0;
    double v[6] = {};
    fields >> tag >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    const ExceptionalPoint& point = kExceptionalPoints[tag / 2 - 1];
    const Call call = ExceptionalCall(point);
    ++seen;
    if (call.px_wanted) {
      // Exact equality on the real part; inline and library calls must leave the same partial.
      EXPECT_EQ(v[2], point.px) << point.op << " " << point.type << " tag " << tag;
    }
    if (call.py_wanted) {
      EXPECT_EQ(v[4], point.py) << point.op << " " << point.type << " tag " << tag;
    }
  }
  // Two passes of the loop times two placements for each of the 27 points make 108 lines.
  EXPECT_EQ(seen, 2 * 2 * static_cast<int>(std::size(kExceptionalPoints)));
}

INSTANTIATE_TEST_SUITE_P(Flavours, ExceptionalPoints,
                         ::testing::Values("performance", "verbose", "terse", "counting",
                                           "reportonce"));

}  // namespace
}  // namespace korvex
