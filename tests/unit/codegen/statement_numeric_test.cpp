// Statement derivatives checked by their numbers: each statement of a table
// is put in a subroutine, differentiated by fortran-roundtrip
// --differentiate, expanded by knapp, compiled with gfortran against the
// runtime libraries and run by a generated driver. The derivatives must agree
// with central differences of the original subroutine and the values with the
// original's, in the dense, scalar and sparse flavours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "../required_tool.h"

namespace {

// The tools, runtime libraries and templates are all found relative to two compile-time paths, so
// the test can start from any working directory. The libraries are expected in a lib folder beside
// the folder of the binaries.
const std::string kBin = KORVEX_BIN_DIR;
const std::string kLib = kBin + "/../lib";
const std::string kTemplates = std::string(KORVEX_TEST_FIXTURES) + "/../../postproc/templates";

// Hands back the raw status of std::system. Callers only compare it with 0, so a command that
// cannot start and one that exits with an error count alike as failures.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// A file that cannot be opened reads as empty text rather than as an error, so a failure message
// built from a log that was never written simply ends after its colon.
std::string ReadText(const std::string& path) {
  std::ifstream input(path);
  std::stringstream text;
  text << input.rdbuf();
  return text.str();
}

// The stream is a temporary that dies at the end of the statement, which flushes and closes the
// file before the next shell command reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// One argument of the tested subroutine. The type letter picks the Fortran declaration, the
// tolerances and, for a sparse output, the library routine that unpacks the gradient.
struct Var {
  std::string name;
  char type;  // r, d, c, z
  // Fortran source text, pasted as the right-hand side of an assignment in the driver. It stays
  // empty for an output, which the driver sets to 0 itself.
  std::string value;
};

// One row of the table, filled by position: the field order is part of the table's format. A row
// that needs only a later field must still give placeholders for those before it, as split_two
// does with {} and "" to reach its options.
struct StatementCase {
  std::string name;
  std::vector<Var> inputs;
  Var output;
  // Each entry goes through Line on its own, so an entry is exactly one Fortran statement, with
  // its label in front if it has one.
  std::vector<std::string> body;    // statements; locals declared in `locals`
  // Any specification statement may stand here, not just type declarations: known_zero_aliases
  // adds an EQUIVALENCE and a COMMON.
  std::vector<std::string> locals;  // declarations of locals
  std::string extra_actives;        // active locals (comma list)
  std::string options;              // extra bindings
  bool warning_free = false;        // g_s.f draws no warning of gfortran -Wall
};

std::string TypeName(char type) {
  switch (type) {
    case 'r':
      return "real";
    case 'd':
      return "double precision";
    case 'c':
      return "complex";
    default:
      return "double complex";
  }
}

// Looks for this exact spelling in the bindings. The same text goes on to fortran-roundtrip, and
// the answer picks both the driver's handle type and the library linked, so generated code, driver
// and library agree on the handle's width.
bool WideHandles(const StatementCase& c) {
  return c.options.find("AD_TESSALINE_USE_64_PTR=true") != std::string::npos;
}

std::string HandleType(const StatementCase& c) { return WideHandles(c) ? "integer*8" : "integer"; }

bool IsDouble(char type) { return type == 'd' || type == 'z'; }

// A single REAL or COMPLEX argument makes the whole check single, since its rounding limits what
// the differences can show. The case dprod_mixed has a double output but two REAL inputs, so it
// gets the wide step and tolerances.
bool DoubleCase(const StatementCase& c) {
  for (const Var& v : c.inputs) {
    if (!IsDouble(v.type)) return false;
  }
  return IsDouble(c.output.type);
}

// One statement in fixed form, continued after column 72; a leading
// "NN " is the statement's label.
std::string Line(std::string text) {
  std::string label = "      ";
  // For "10 y = y + t*x", digits is 2 and a blank follows, so the label field becomes "10" plus
  // four blanks and the text "y = y + t*x". Padding to six characters leaves column 6 blank, as an
  // initial line needs. A statement that starts with a letter or a blank gives 0 and keeps the
  // empty label field.
  const std::size_t digits = text.find_first_not_of("0123456789");
  if (digits > 0 && digits < 6 && digits != std::string::npos && text[digits] == ' ') {
    label = text.substr(0, digits) + std::string(6 - digits, ' ');
    text = text.substr(digits + 1);
  }
  // Columns 7 to 72 hold 66 characters. A statement of 140 characters becomes pieces of 66, 66 and
  // 8, while one of exactly 66 gets no continuation line. The cut may fall inside a name or a
  // string: every line but the last is filled to column 72, so the pieces join without a gap.
  std::string lines = label + text.substr(0, 66) + "\n";
  for (std::size_t at = 66; at < text.size(); at += 66) {
    lines += "     &" + text.substr(at, 66) + "\n";
  }
  return lines;
}

// Inputs in table order, then the output. The driver's calls to s and g_s build their lists in
// this same order and must change with it.
std::string FormalList(const StatementCase& c) {
  std::string list;
  for (const Var& v : c.inputs) list += v.name + ", ";
  return list + c.output.name;
}

// Declarations come before the body because Fortran demands it. A statement function can therefore
// be the first body entry, as in hidden_sin_statement_function. The unit is always named s, which
// is why the driver calls g_s.
std::string Fixture(const StatementCase& c) {
  std::string text = Line("subroutine s(" + FormalList(c) + ")");
  for (const Var& v : c.inputs) text += Line(TypeName(v.type) + " " + v.name);
  text += Line(TypeName(c.output.type) + " " + c.output.name);
  for (const std::string& l : c.locals) text += Line(l);
  for (const std::string& b : c.body) text += Line(b);
  return text + Line("end");
}

// The flavours differ in what a gradient is in the driver: an array of 10 directions, one number
// for one direction at a time, or an integer handle into the sparse library.
enum class Flavor { Dense, Scalar, Sparse };

// The actual list of g_s: per formal, it and its gradient (and, dense, the
// leading dimension); dense first the number of directions.
std::string DerivativeActuals(const StatementCase& c, Flavor flavor) {
  // For inputs x and z with output y, dense gives "n, x, g_x, 10, z, g_z, 10, y, g_y, 10" and the
  // other two give "x, g_x, z, g_z, y, g_y". The 10 must equal the gradient arrays' size in
  // Driver.
  std::string list = flavor == Flavor::Dense ? "n, " : "";
  auto add = [&](const std::string& name) {
    list += name + ", g_" + name + (flavor == Flavor::Dense ? ", 10, " : ", ");
  };
  for (const Var& v : c.inputs) add(v.name);
  add(c.output.name);
  // Drops the ", " left by the last add. There is always one, because the output is added even
  // when there are no inputs.
  return list.substr(0, list.size() - 2);
}

// The driver: values, then per direction k the derivative against the
// central difference; prints BAD lines and DONE.
std::string Driver(const StatementCase& c, Flavor flavor) {
  const bool dbl = DoubleCase(c);
  // One direction per input. The gradient arrays and col have room for 10, so a case may have at
  // most ten inputs; the largest in the table has six.
  const int n = static_cast<int>(c.inputs.size());
  std::string t = Line("program t");
  const std::string gdim = flavor == Flavor::Dense ? "(10)" : "";
  for (const Var& v : c.inputs) {
    // Beside each input stand s_, the shifted copy handed to the original, and p_, the step in the
    // input's own type. The names the driver declares for itself, such as n, k, i, h, col and y0,
    // share this scope, so no case may use them for an argument.
    t += Line(TypeName(v.type) + " " + v.name + ", s_" + v.name + ", p_" + v.name);
    t += flavor == Flavor::Sparse ? Line(HandleType(c) + " g_" + v.name)
                                  : Line(TypeName(v.type) + " g_" + v.name + gdim);
  }
  const Var& o = c.output;
  // col has the output's type, so it can take the gradient from any flavour without conversion.
  // The checks below then need no knowledge of the flavour.
  t += Line(TypeName(o.type) + " " + o.name + ", y0, yp, ym, col(10)");
  t += flavor == Flavor::Sparse ? Line(HandleType(c) + " g_" + o.name)
                                : Line(TypeName(o.type) + " g_" + o.name + gdim);
  t += Line("double precision h, fd, ad, err, tol, vtol");
  t += Line("integer n, k, i");
  t += Line("n = " + std::to_string(n));
  // A central difference errs by about h squared from truncation and by about the rounding unit
  // over h. In double that is near 1e-12 and 1e-10 for h = 1e-6, well under tol. In single, a step
  // that small would drown in rounding, hence 1e-3 and the looser bounds.
  t += Line(dbl ? "h = 1.0d-6" : "h = 1.0d-3");
  t += Line(dbl ? "tol = 1.0d-7" : "tol = 2.0d-2");
  t += Line(dbl ? "vtol = 1.0d-13" : "vtol = 1.0d-6");
  for (const Var& v : c.inputs) t += Line(v.name + " = " + v.value);
  t += Line(o.name + " = 0");
  // Seeds the identity: with inputs x and z, g_x is (1, 0, ...) and g_z is (0, 1, 0, ...), so a
  // single call yields the derivatives for all inputs. All 10 elements are cleared, not just the
  // first n, so none is left undefined.
  if (flavor == Flavor::Dense) {
    for (int k = 0; k < n; ++k) {
      const std::string& x = c.inputs[k].name;
      t += Line("do i = 1, 10");
      t += Line("  g_" + x + "(i) = 0");
      t += Line("enddo");
      t += Line("g_" + x + "(" + std::to_string(k + 1) + ") = 1");
    }
  }
  if (flavor == Flavor::Sparse) {
    for (int k = 0; k < n; ++k) {
      // The handle needs a defined value before the library is given it, as a Fortran local has
      // none at the start. The seed then puts input k + 1 into direction k + 1, the sparse form of
      // the same identity.
      t += Line("g_" + c.inputs[k].name + " = 0");
      t += Line("call tsl_seed(g_" + c.inputs[k].name + ", " + std::to_string(k + 1) + ")");
    }
    // The output's handle is not seeded but must also start from 0, because g_s receives it as an
    // argument.
    t += Line("g_" + o.name + " = 0");
  }
  // With one number per gradient, each direction takes its own call. Every pass resets all the
  // input gradients and sets to 1 only the one whose position equals k. Since the inputs are given
  // their values just once, before the loop, a case's body must not assign to its inputs.
  if (flavor == Flavor::Scalar) {
    t += Line("do k = 1, n");
    for (int k = 0; k < n; ++k) {
      t += Line("  g_" + c.inputs[k].name + " = 0");
      t += Line("  if (k .eq. " + std::to_string(k + 1) + ") g_" + c.inputs[k].name + " = 1");
    }
    t += Line("  call g_s(" + DerivativeActuals(c, flavor) + ")");
    t += Line("  col(k) = g_" + o.name);
    t += Line("enddo");
  } else {
    t += Line("call g_s(" + DerivativeActuals(c, flavor) + ")");
    if (flavor == Flavor::Dense) {
      t += Line("do k = 1, n");
      t += Line("  col(k) = g_" + o.name + "(k)");
      t += Line("enddo");
    } else {
      // The library's routine names use s for single precision where this table uses r; the
      // letters d, c and z are the same in both. A REAL output is thus unpacked by tsl_sdense and
      // a double one by tsl_ddense.
      t += Line("call tsl_" + std::string(1, o.type == 'r' ? 's' : o.type) + "dense(g_" + o.name +
                ", col, n)");
    }
  }
  // The value against the original's.
  std::string originals;
  // The original writes to y0 instead of the output variable, so the value g_s computed survives
  // for the comparison.
  for (const Var& v : c.inputs) originals += v.name + ", ";
  t += Line("call s(" + originals + "y0)");
  // The error is relative for values above 1 in size and absolute below, so a result near zero
  // does not blow it up. The dble is needed because both arguments of max must have one type, and
  // abs(y0) may be single.
  t += Line("err = abs(y0 - " + o.name + ") / max(1.0d0, dble(abs(y0)))");
  t += Line("if (err .gt. vtol) print *, 'BAD value', y0, " + o.name);
  for (int k = 0; k < n; ++k) {
    std::string plus, minus;
    for (int j = 0; j < n; ++j) {
      const std::string& x = c.inputs[j].name;
      // Only argument k is replaced by its shifted copy: with inputs x and z, the first round
      // gives "s_x, z, ". The same list serves both calls, because s_x is reassigned between them.
      plus += (j == k ? "s_" + x : x) + ", ";
    }
    const std::string& x = c.inputs[k].name;
    // The assignment converts h to the input's type. For a complex input the step becomes (h, 0),
    // a move along the real axis, which matches the seed of 1 in the gradient.
    t += Line("p_" + x + " = h");
    t += Line("s_" + x + " = " + x + " + p_" + x);
    t += Line("call s(" + plus + "yp)");
    t += Line("s_" + x + " = " + x + " - p_" + x);
    t += Line("call s(" + plus + "ym)");
    // Only real parts are compared, here and in ad, so for a complex output the imaginary part of
    // the derivative has no check of its own.
    t += Line("fd = dble(yp - ym) / (2*h)");
    t += Line("ad = dble(col(" + std::to_string(k + 1) + "))");
    // Scaled like the value check: a difference quotient of 4 in a double case allows an error of
    // 4e-7, while one of 0.2 allows 1e-7.
    t += Line("err = abs(fd - ad) / max(1.0d0, abs(fd))");
    t += Line("if (err .gt. tol) print *, 'BAD derivative', " + std::to_string(k + 1) + ", fd, ad");
  }
  // Reached even after BAD lines, so one run reports every direction that disagrees. Its absence
  // shows that the program stopped early.
  t += Line("print *, 'DONE'");
  return t + Line("end");
}

// GoogleTest finds this by argument-dependent lookup and shows the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.name; }

class StatementNumbers : public ::testing::TestWithParam<StatementCase> {
 protected:
  // Differentiates, expands, compiles and runs one flavour; returns the
  // driver's output or what went wrong.
  std::string RunFlavor(const StatementCase& c, Flavor flavor, const std::string& dir) {
    // Starts from an empty folder, so a file from an earlier run cannot stand in for one that a
    // step failed to write.
    Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    WriteText(dir + "/s.f", Fixture(c));
    // The case times_sin gives "active=x,z,y,", with the trailing comma left in place when there
    // are no active locals; arrays_and_repeats gives "active=x,z,y,v".
    std::string actives = "active=";
    for (const Var& v : c.inputs) actives += v.name + ",";
    actives += c.output.name + "," + c.extra_actives;
    // The flavour's bindings follow the case's own. Dense adds none and so runs on the defaults of
    // fortran-roundtrip.
    std::string options = c.options;
    if (flavor == Flavor::Sparse) options += " AD_FLAVOR=sparse";
    if (flavor == Flavor::Scalar) options += " AD_SCALAR_GRADIENTS=true AD_PMAX=1";
    const std::string roundtrip = kBin + "/fortran-roundtrip --differentiate " + dir + "/s.f " +
                                  actives + " " + options + " >" + dir + "/g_s.A 2>" + dir +
                                  "/roundtrip.err";
    // Each failed step returns its message at once. The text has no DONE in it, so the caller's
    // first expectation fails and prints the reason.
    if (Shell(roundtrip) != 0) return "roundtrip failed: " + ReadText(dir + "/roundtrip.err");
    const std::string knapp = kBin + "/knapp -L " + kTemplates + " -exception performance " +
                              "-saxpy quiet " + dir + "/g_s.A 2>" + dir + "/knapp.err";
    if (Shell(knapp) != 0) return "knapp failed: " + ReadText(dir + "/knapp.err");
    // -Werror turns any warning into a failing status and -fsyntax-only writes no object. Only
    // g_s.f is examined, so warnings about the fixture or the driver do not count.
    const std::string strict =
        "gfortran -Wall -Werror -fsyntax-only " + dir + "/g_s.f 2>" + dir + "/strict.err";
    if (c.warning_free && Shell(strict) != 0)
      return "gfortran -Wall failed: " + ReadText(dir + "/strict.err");
    WriteText(dir + "/driver.f", Driver(c, flavor));
    // Fixed form ignores what lies past column 72, which could change a statement's meaning
    // without a word; the truncation flags make that an error. The static libraries follow the
    // sources because the linker takes from them only what is still unresolved.
    const std::string compile =
        "gfortran -Wline-truncation -Werror=line-truncation -o " + dir + "/prog " + dir +
        "/driver.f " + dir + "/s.f " + dir + "/g_s.f " + kLib +
        (WideHandles(c) ? "/libtessaline64.a " : "/libtessaline.a ") + kLib +
        "/libvantrix.a " KORVEX_TEST_FORTRAN_FLAGS " 2>" + dir + "/compile.err";
    if (Shell(compile) != 0) return "gfortran failed: " + ReadText(dir + "/compile.err");
    if (Shell(dir + "/prog >" + dir + "/run.out 2>&1") != 0) {
      return "run failed: " + ReadText(dir + "/run.out");
    }
    return ReadText(dir + "/run.out");
  }
};

TEST_P(StatementNumbers, DerivativesAgreeWithCentralDifferences) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const StatementCase& c = GetParam();
  // The case's name becomes a folder here and part of the test's name below, so names must be
  // unique and made of letters, digits and underscores.
  const std::string base = std::string(KORVEX_BIN_DIR) + "/../statement_numbers/" + c.name;
  const struct {
    Flavor flavor;
    const char* name;
  } flavors[] = {{Flavor::Dense, "dense"}, {Flavor::Scalar, "scalar"}, {Flavor::Sparse, "sparse"}};
  for (const auto& f : flavors) {
    const std::string out = RunFlavor(c, f.flavor, base + "/" + f.name);
    // Both expectations are needed: DONE alone would accept wrong numbers, and the lack of BAD
    // alone would accept a driver that never ran. As they are EXPECTs, one failing flavour does
    // not keep the others from running.
    EXPECT_NE(out.find("DONE"), std::string::npos) << f.name << ": " << out;
    EXPECT_EQ(out.find("BAD"), std::string::npos) << f.name << ": " << out;
  }
}

Var D(const std::string& name, const std::string& value) { return {name, 'd', value}; }
Var R(const std::string& name, const std::string& value) { return {name, 'r', value}; }
Var Z(const std::string& name, const std::string& value) { return {name, 'z', value}; }
Var C(const std::string& name, const std::string& value) { return {name, 'c', value}; }

// Input values must keep clear of kinks and jumps by more than the step h, or the central
// difference straddles them. In constant_subexpressions, x = 0.7 makes int(x*5.0d0) the integer
// part of 3.5, so both shifted calls still read tab(3), the one element that is set. The inputs of
// abs, max and min are likewise kept apart, and those of asin and log inside their domains.
const StatementCase kCases[] = {
    {"times_sin", {D("x", "0.7d0"), D("z", "1.3d0")}, D("y", ""), {"y = x*dsin(z)"}},
    {"operators",
     {D("a", "0.7d0"), D("b", "1.9d0"), D("c", "-0.4d0")},
     D("y", ""),
     {"y = -a*b + a/b - c/(a - b) + (a + c)*(b - c)"}},
    {"integer_power", {D("x", "1.3d0")}, D("y", ""), {"y = x**3 - 2.0d0*x**2"}},
    {"real_power",
     {D("x", "1.3d0"), D("p", "0.6d0")},
     D("y", ""),
     {"y = x**2.5d0 + 2.0d0**x + x**p"}},
    {"intrinsics",
     {D("x", "0.3d0"), D("z", "0.45d0")},
     D("y", ""),
     {"y = exp(x)*cos(z) + log(x + 2) + sqrt(z) + tan(x) + atan(z)",
      "y = y + asin(x) + acos(z) + sinh(x) + cosh(z) + tanh(x)",
      "y = y + log10(z) + atan2(x, z) + abs(x - z) + max(x, z, 0.1d0)",
      "y = y + min(x, z) + sign(x, z) + dim(z, x) + mod(z, x)"}},
    {"constant_subexpressions",
     {D("x", "0.7d0"), D("z", "1.1d0")},
     D("y", ""),
     {"k = 3", "a = 0.5d0", "b = 1.5d0", "tab(3) = 2.5d0",
      "y = dble(k)*x + (a + b)*z + x*nint(z) + tab(int(x*5.0d0)) + z**nint(x)"},
     {"integer k", "double precision a, b, tab(10)"}},
    {"arrays_and_repeats",
     {D("x", "0.8d0"), D("z", "1.1d0")},
     D("y", ""),
     {"v(1) = x", "v(2) = z*x", "y = v(1)*v(1) + v(2)*v(1)*x + x*x*x"},
     {"double precision v(3)"},
     "v"},
    {"split_two",
     {D("a", "0.8d0"), D("b", "1.1d0"), D("c", "0.3d0"), D("d", "1.7d0")},
     D("y", ""),
     {"y = a*b*c*d + sin(a*b*c) + (a + b)*(c + d)*a*b"},
     {},
     "",
     "AD_NUM_RHS_VARS=2"},
    {"split_five",
     {D("a", "0.8d0"), D("b", "1.1d0"), D("c", "0.3d0"), D("d", "1.7d0"), D("e", "0.9d0"),
      D("f", "1.2d0")},
     D("y", ""),
     {"y = a*b*c*d*e*f + a*b + c*d + e*f + a/f + b/e"},
     {},
     "",
     "AD_NUM_RHS_VARS=5"},
    {"conversions",
     {D("x", "0.8d0"), R("r", "1.1")},
     D("y", ""),
     {"y = x*r + dble(r)*sngl(x) + dprod(r, r) + x"}},
    {"dprod_mixed",
     {R("x", "0.8"), R("r", "1.1"), D("e", "0.5d0")},
     D("y", ""),
     {"y = dprod(x, r) + e"}},
    {"double_complex",
     {Z("u", "(0.7d0, 0.2d0)"), Z("w", "(1.1d0, -0.3d0)")},
     Z("y", ""),
     {"y = u*w + u/w - u**2 + exp(u) + sqrt(w) + dconjg(u)*w"}},
    {"complex_parts",
     {Z("u", "(0.7d0, 0.2d0)"), D("x", "0.4d0")},
     D("y", ""),
     {"y = abs(u) + dble(u)*x + dimag(u) + abs(dcmplx(x, x)*u)"}},
    {"complex_build",
     {D("x", "0.4d0"), D("z", "1.3d0")},
     Z("y", ""),
     {"y = dcmplx(x, z)*x + dcmplx(z)"}},
    {"single_precision",
     {R("x", "0.8"), C("c", "(0.5, 0.25)")},
     R("y", ""),
     {"y = x*sin(x) + real(c)*x + aimag(c) + abs(c)"}},
    {"mixed_to_complex",
     {C("c", "(0.5, 0.25)"), R("x", "0.8")},
     C("y", ""),
     {"y = c*x + cmplx(x, x) + cmplx(x)"}},
    {"powers_and_signs",
     {D("x", "1.3d0"), D("z", "0.6d0")},
     D("y", ""),
     {"n = 2", "a = 1.5d0", "y = x**(n + 1) - x**0.5d0 + a**x - (a + 1)*x",
      "y = y - x/a + a/z - z - x + x - (-z)*(-x)"},
     {"integer n", "double precision a"}},
    {"many_arguments_split",
     {D("a", "0.8d0"), D("b", "1.1d0"), D("c", "0.3d0"), D("d", "1.7d0"), D("e", "0.9d0")},
     D("y", ""),
     {"y = max(a, b, c, d, e)*min(a*b, c, d*e) + a*b*c"},
     {},
     "",
     "AD_NUM_RHS_VARS=2"},
    {"precision_changes",
     {D("x", "0.8d0"), R("r", "1.1")},
     D("y", ""),
     {"q = x", "t = r*q + 1.0", "y = t + r + 1.0 + sngl(x)*x"},
     {"real q, t"},
     "q,t"},
    // Through single precision: the REAL input makes the check single.
    {"complex_conversions",
     {Z("u", "(0.7d0, 0.2d0)"), D("x", "0.4d0"), R("r", "1.0")},
     Z("y", ""),
     {"a = 0.25d0", "c = cmplx(u)", "w = dcmplx(c)", "v = dcmplx(x, a)",
      "y = w*v + dcmplx(a, x) + r"},
     {"complex c", "double complex w, v", "double precision a"},
     "c,w,v"},
    // Split assignments share one gradient loop: the hoisted pieces'
    // gradients are folded into one coefficient per input, or, where a piece
    // converts or takes complex parts, kept as scalars inside that loop.
    {"nested_intrinsic_chain",
     {D("x", "0.7d0"), D("z", "0.45d0")},
     D("y", ""),
     {"y = exp(sin(x*z))*cos(x + z) + sqrt(x*z)*log(x*z + 1.0d0)",
      "y = y*sin(y*x) + tan(atan(y*z) + x)"}},
    {"split_pieces_reuse_temporaries",
     {D("a", "0.8d0"), D("b", "1.1d0"), D("c", "0.3d0"), D("d", "1.7d0")},
     D("y", ""),
     {"y = sin(a*b)*cos(c*d)*a*b*c*d + exp(a*c)*(b + d)*sqrt(a*d)"},
     {},
     "",
     "AD_NUM_RHS_VARS=2"},
    {"hoisted_array_elements",
     {D("x", "0.6d0"), D("z", "1.2d0")},
     D("y", ""),
     {"v(1) = x*z", "v(2) = z", "v(3) = sin(v(1)*v(2))*v(2) + cos(v(1)*x)*v(1)",
      "y = sqrt(v(3)*v(2)) + v(3)*exp(v(1)*v(3))"},
     {"double precision v(3)"},
     "v"},
    {"hoisted_conversions",
     {D("x", "0.8d0"), R("r", "1.1")},
     D("y", ""),
     {"y = x*dble(r*r) + sngl(x*x)*x + sin(dble(r)*x)"}},
    {"hoisted_complex",
     {Z("u", "(0.7d0, 0.2d0)"), Z("w", "(1.1d0, -0.3d0)"), D("x", "0.4d0")},
     Z("y", ""),
     {"y = exp(u*w)*sin(u + w) + sqrt(u*w)*x + abs(u*x)*w + dble(u*w)*x"}},
    // Gradients known zero (a local scalar that holds a passive value) are
    // dropped from later combinations; knowledge must end at labels, loop
    // heads, joins where one arm changed the gradient, and never be
    // assumed for what another name can reach.
    {"known_zero_copies",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"i = 3", "t = dble(i)", "u = t", "w = x*t + u*z", "u = u*w", "y = w*u + t*x + u"},
     {"integer i", "double precision t, u, w"},
     "t,u,w"},
    {"known_zero_branches",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"t = 2.0d0", "u = 1.0d0", "if (x .gt. 0) then", "t = x*z", "else", "u = 3.0d0", "endif",
      "w = 0.5d0", "if (z .gt. 0) then", "w = 1.5d0", "else", "w = 2.5d0", "endif", "v = 4.0d0",
      "if (z .lt. 0) then", "v = z", "endif", "y = t*x + u*z + w*x*z + v*x"},
     {"double precision t, u, w, v"},
     "t,u,w,v"},
    {"known_zero_labels_and_loops",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"y = 0.0d0", "n = 0", "t = 0.5d0", "10 y = y + t*x", "if (n .lt. 2) then", "n = n + 1",
      "t = x*z", "goto 10", "endif", "u = 1.5d0", "do 20 k = 1, 3", "y = y + u*z", "u = u*x",
      "20 continue", "y = y + u"},
     {"integer n, k", "double precision t, u"},
     "t,u"},
    {"known_zero_aliases",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"a = 1.0d0", "b = x*z", "v(1) = 2.0d0", "v(2) = x", "c = 3.0d0", "v(1) = v(2)*z", "e = 1.0d0",
      "y = a*x + v(1)*z + c*e", "e = z*x", "y = y + e*c"},
     {"double precision a, b, v(2), c, e", "equivalence (a, b)", "common /k/ c"},
     "a,b,v,c,e"},
    // A zeroing that an IF overwrites at once moves into that IF's ELSE
    // arm; not where the arm reads the gradient or a statement between
    // reads it.
    {"zeroing_into_else",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"xw = 0.0d0", "xe = 0.0d0", "xs = 0.0d0", "xn = 0.0d0", "if (x .gt. 0) then", "xw = x*z",
      "endif", "if (z .lt. 0) then", "xe = z", "endif", "w = xn*x", "if (x .gt. 0) then",
      "xs = xs + x", "endif", "if (x .gt. 0) then", "xn = z*z", "endif",
      "y = 4.0d0*x - xw - xe - xs - xn*w + x**3"},
     {"double precision xw, xe, xs, xn, w"},
     "xw,xe,xs,xn,w"},
    // Intrinsic names the unit's own declarations take for themselves
    // (variables, arrays, statement functions) while the derivative code of
    // another intrinsic or of a power needs them (log for powers and log10,
    // sqrt for asin, abs for asin and acos, sin for cos, max for dmax1,
    // ...): that code must call the library instead of what the unit means
    // by the name. (Dummy and EXTERNAL procedures named like intrinsics are
    // refused by the checker.)
    {"hidden_log_variable",
     {D("x", "0.7d0"), D("z", "1.3d0")},
     D("y", ""),
     {"log = .true.", "y = 2.0d0**x + x**z + dlog(z)", "if (log) then", "y = y + dlog10(x)",
      "endif"},
     {"logical log"},
     "",
     "",
     true},
    {"hidden_sqrt_array",
     {D("x", "0.3d0"), D("z", "0.45d0")},
     D("y", ""),
     {"sqrt(1) = 2.0d0", "y = dasin(x)*sqrt(1) + dacos(z) + x**0.5d0 + dsqrt(z)"},
     {"double precision sqrt(2)"},
     "",
     "",
     true},
    {"hidden_exp_variable",
     {D("x", "0.3d0"), D("z", "0.45d0")},
     D("y", ""),
     {"exp = 2.0d0", "y = dexp(x)*exp + z**x"},
     {"double precision exp"},
     "",
     "",
     true},
    {"hidden_sin_statement_function",
     {D("x", "0.3d0"), D("z", "0.45d0")},
     D("y", ""),
     {"sin(t) = t*t", "y = sin(2.0d0)*x + dcos(z) + dsin(x*z)"},
     {"double precision sin, t"},
     "",
     "",
     true},
    {"hidden_abs_array",
     {D("x", "0.3d0"), D("z", "-0.45d0")},
     D("y", ""),
     {"abs(1) = 2", "y = dabs(x)*abs(1) + dsign(x, z) + dasin(z) + dmod(x, z)"},
     {"integer abs(2)"},
     "",
     "",
     true},
    {"hidden_max_variable",
     {D("x", "0.3d0"), D("z", "0.45d0")},
     D("y", ""),
     {"max = 1.5d0", "y = dmax1(x, z)*max + dmin1(x, z, max)"},
     {"double precision max"},
     "",
     "",
     true},
    {"hidden_single_precision",
     {R("x", "0.3"), R("z", "0.45")},
     R("y", ""),
     {"sin = 1.5", "exp = 2.0", "log(1) = 0.5", "y = cos(x)*sin + exp*z**x + alog(z)*log(1)"},
     {"real sin, exp, log(2)"},
     "",
     "",
     true},
    {"sixty_four_bit_handles",
     {D("x", "0.8d0"), D("z", "1.1d0")},
     Z("y", ""),
     {"y = dcmplx(x, 0.5d0)*z + dcmplx(x)"},
     {},
     "",
     "AD_TESSALINE_USE_64_PTR=true"},
};

// The generator below names each instance after its case instead of its index, so a filter or a
// failure report shows which statement is meant even after rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Table, StatementNumbers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StatementCase>& info) {
                           return info.param.name;
                         });

}  // namespace
