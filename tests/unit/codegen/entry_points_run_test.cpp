// Units with ENTRY statements through korvex, knapp and gfortran: whichever
// entry is the top or is called on the active path, every entry of the
// derivative unit gets its derivative name and formals, the derivative code
// compiles without warnings, links beside the original program (no name of
// the user's is defined twice) and its derivatives agree with central
// differences of the original, dense, with scalar gradients and sparse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include "../required_tool.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = KORVEX_BIN_DIR;

constexpr const char* kSiteOptions =
    "AD_CACHE = cache\n"
    "AD_SEP = _\n"
    "AD_PREFIX = g\n"
    "AD_PMAX = 10\n"
    "AD_EXCEPTION_FLAVOR = performance\n"
    "AD_TESSALINE_FLAVOR = quiet\n"
    "AD_SLICE = r d\n"
    "AD_NUM_RHS_VARS = 5\n"
    "AD_OUTPUT_DIR = out\n";

// Y = X from S, Y = X*X from E.
constexpr const char* kSubroutine =
    "      SUBROUTINE S(X, Y)\n"
    "      DOUBLE PRECISION X, Y\n"
    "      Y = X\n"
    "      RETURN\n"
    "      ENTRY E(X, Y)\n"
    "      Y = X*X\n"
    "      END\n";

// The results of F and G share one variable: G returns what F holds last.
constexpr const char* kFunction =
    "      DOUBLE PRECISION FUNCTION F(X)\n"
    "      DOUBLE PRECISION X, G\n"
    "      F = X*X\n"
    "      RETURN\n"
    "      ENTRY G(X)\n"
    "      G = SIN(X)\n"
    "      F = G*X\n"
    "      END\n";

// Different formal lists: Z only in S, X and Y in another order in E.
constexpr const char* kFormalLists =
    "      SUBROUTINE S(X, Y, Z)\n"
    "      DOUBLE PRECISION X, Y, Z\n"
    "      Z = X*Y\n"
    "      Y = Z + X\n"
    "      RETURN\n"
    "      ENTRY E(Y, X)\n"
    "      Y = Y*X*X\n"
    "      END\n";

// T calls the entry only; U calls the heading and the entry.
constexpr const char* kCallers =
    "      SUBROUTINE T(A, B)\n"
    "      DOUBLE PRECISION A, B\n"
    "      B = A\n"
    "      CALL E(B, A)\n"
    "      END\n"
    "      SUBROUTINE U(A, B)\n"
    "      DOUBLE PRECISION A, B, C\n"
    "      C = 2.0D0\n"
    "      CALL S(A, B, C)\n"
    "      CALL E(C, A)\n"
    "      B = B + C\n"
    "      END\n";

struct EntryCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string top;
  std::vector<std::pair<std::string, std::string>> inputs;  // independents, values
  std::string output;
  std::vector<std::string> others;  // further variables with a gradient
  std::string declarations;         // of the driver, e.g. function types
  std::string original;             // the original call
  // The derivative call: #P stands for the number of directions (dense),
  // #L for a leading dimension (dense).
  std::string derivative;
  // Lines that the dense derivative code must show; the sparse code shows
  // them without g_p_ and leading dimensions.
  std::vector<std::string> headings;
  std::string ovar = "";  // AD_OVARS when it is not `output` (a function's name)
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string L(const std::string& text) { return "      " + text + "\n"; }

// Every variable of the driver: the independents, the output, the others.
std::vector<std::string> Variables(const EntryCase& c) {
  std::vector<std::string> vars;
  for (const auto& [name, value] : c.inputs) vars.push_back(name);
  for (const std::string& name : c.others) vars.push_back(name);
  bool listed = false;
  for (const std::string& v : vars) listed = listed || v == c.output;
  if (!listed) vars.push_back(c.output);
  return vars;
}

// Sets every variable to its value (0 for those that are not inputs).
std::string Reset(const EntryCase& c) {
  std::string text;
  for (const std::string& v : Variables(c)) {
    std::string value = "0.0d0";
    for (const auto& [name, given] : c.inputs) {
      if (name == v) value = given;
    }
    text += L(v + " = " + value);
  }
  return text;
}

// Per independent k: the derivative code's value and derivative against the
// original's value and central difference. Prints BAD lines and DONE.
enum class Flavour { kDense, kScalar, kSparse };

std::string Driver(const EntryCase& c, Flavour flavour) {
  const bool dense = flavour == Flavour::kDense;
  const bool sparse = flavour == Flavour::kSparse;
  std::string t = L("program check");
  for (const std::string& v : Variables(c)) {
    t += L("double precision " + v);
    t += sparse ? L("integer g_" + v) : L("double precision g_" + v + (dense ? "(10)" : ""));
  }
  t += L("double precision h, fd, ad, err, value, yp, ym, col(10)");
  t += L("integer i");
  for (const std::string& d : {c.declarations}) {
    if (!d.empty()) t += L(d);
  }
  t += L("h = 1.0d-6");
  const std::string call =
      Replace(Replace(c.derivative, "#P", dense ? "1, " : ""), "#L", dense ? ", 10" : "");
  for (std::size_t k = 0; k < c.inputs.size(); ++k) {
    const std::string& x = c.inputs[k].first;
    t += Reset(c);
    for (const std::string& v : Variables(c)) {
      if (dense) {
        t += L("do i = 1, 10");
        t += L("  g_" + v + "(i) = 0.0d0");
        t += L("enddo");
      } else {
        t += L("g_" + v + " = 0");
      }
    }
    if (sparse) {
      t += L("call tsl_seed(g_" + x + ", 1)");
    } else {
      t += L("g_" + x + (dense ? "(1)" : "") + " = 1.0d0");
    }
    t += L(call);
    if (!sparse) {
      t += L("ad = g_" + c.output + (dense ? "(1)" : ""));
    } else {
      t += L("call tsl_ddense(g_" + c.output + ", col, 1)");
      t += L("ad = col(1)");
    }
    t += L("value = " + c.output);
    t += Reset(c) + L(c.original);
    t += L("err = abs(value - " + c.output + ")");
    t += L("if (err .gt. 1.0d-13) print *, 'BAD value', value, " + c.output);
    t += Reset(c) + L(x + " = " + x + " + h") + L(c.original) + L("yp = " + c.output);
    t += Reset(c) + L(x + " = " + x + " - h") + L(c.original) + L("ym = " + c.output);
    t += L("fd = (yp - ym) / (2*h)");
    t += L("err = abs(fd - ad) / max(1.0d0, abs(fd))");
    t += L("if (err .gt. 1.0d-7) print *, 'BAD derivative " + x + "', fd, ad");
  }
  t += L("print *, 'DONE'");
  return t + L("end");
}

class EntryPoints : public ::testing::TestWithParam<EntryCase> {
 protected:
  // korvex, knapp, gfortran and a run in `dir`; the run's output or what
  // went wrong.
  static std::string RunFlavour(const EntryCase& c, Flavour flavour, const fs::path& dir) {
    const char* options = flavour == Flavour::kSparse ? "AD_FLAVOR=sparse"
                          : flavour == Flavour::kDense
                              ? "AD_FLAVOR=dense"
                              : "AD_FLAVOR=dense AD_SCALAR_GRADIENTS=true AD_PMAX=1";
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    std::ofstream(dir / "home" / ".korvex") << kSiteOptions;
    std::string composition, originals;
    for (const auto& [name, text] : c.files) {
      std::ofstream(dir / name) << text;
      composition += name + "\n";
      originals += " " + name;
    }
    std::ofstream(dir / "prog.cmp") << composition;
    std::string ivars;
    for (const auto& [name, value] : c.inputs) ivars += (ivars.empty() ? "" : " ") + name;
    const std::string cd = "cd '" + dir.string() + "' && ";
    const std::string korvex = cd + "env PATH='" + kBin.string() + "':/usr/bin:/bin AD_HOME='" +
                               (dir / "home").string() + "' '" + (kBin / "korvex").string() +
                               "' AD_PROG=prog.cmp AD_TOP=" + c.top + " 'AD_IVARS=" + ivars +
                               "' AD_OVARS=" + (c.ovar.empty() ? c.output : c.ovar) + " " +
                               options + " 2>korvex.log";
    if (Shell(korvex) != 0) return "korvex failed: " + Read(dir / "korvex.log");
    std::string generated;
    for (const auto& [name, text] : c.files) {
      if (fs::exists(dir / "out" / ("g_" + name))) generated += " out/g_" + name;
    }
    std::string shown;
    for (const auto& [name, text] : c.files) {
      if (fs::exists(dir / "out" / ("g_" + name))) shown += Read(dir / "out" / ("g_" + name));
    }
    for (const std::string& heading : c.headings) {
      const std::string expected =
          flavour == Flavour::kDense
              ? heading
              : std::regex_replace(heading, std::regex("g_p_, |, ldg_[a-z_]+"), "");
      if (shown.find(expected) == std::string::npos) return "no line " + expected + "\n" + shown;
    }
    // Warnings count as failures in the derivative code.
    const std::string compile = cd + "gfortran -Wall -Werror -c" + generated + " 2>compile.err";
    if (Shell(compile) != 0) return "gfortran -Wall failed: " + Read(dir / "compile.err");
    std::ofstream(dir / "check.f") << Driver(c, flavour);
    const fs::path lib = kBin.parent_path() / "lib";
    const std::string link = cd + "gfortran -o check check.f" + originals + generated + " '" +
                             (lib / "libtessaline.a").string() + "' '" +
                             (lib / "libvantrix.a").string() +
                             "' " KORVEX_TEST_FORTRAN_FLAGS " 2>link.err";
    if (Shell(link) != 0) return "linking failed: " + Read(dir / "link.err");
    if (Shell(cd + "./check >run.out 2>&1") != 0) return "run failed: " + Read(dir / "run.out");
    return Read(dir / "run.out");
  }
};

TEST_P(EntryPoints, DerivativesAgreeWithCentralDifferences) {
  KORVEX_REQUIRE_TOOL("gfortran");
  const EntryCase& c = GetParam();
  const struct {
    Flavour flavour;
    const char* name;
  } flavours[] = {
      {Flavour::kDense, "dense"}, {Flavour::kScalar, "scalar"}, {Flavour::kSparse, "sparse"}};
  for (const auto& f : flavours) {
    const fs::path dir = kBin.parent_path() / "entry_points" / c.name / f.name;
    const std::string out = RunFlavour(c, f.flavour, dir);
    EXPECT_NE(out.find("DONE"), std::string::npos) << f.name << ": " << out;
    EXPECT_EQ(out.find("BAD"), std::string::npos) << f.name << ": " << out;
  }
}

const EntryCase kCases[] = {
    {"subroutine_top_entry",
     {{"s.f", kSubroutine}},
     "e",
     {{"x", "0.7d0"}},
     "y",
     {},
     "",
     "call e(x, y)",
     "call g_e(#Px, g_x#L, y, g_y#L)",
     {"subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)",
      "entry g_e(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)"}},
    {"subroutine_top_heading",
     {{"s.f", kSubroutine}},
     "s",
     {{"x", "0.7d0"}},
     "y",
     {},
     "",
     "call s(x, y)",
     "call g_s(#Px, g_x#L, y, g_y#L)",
     {"subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)",
      "entry g_e(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)"}},
    {"function_top_function",
     {{"f.f", kFunction}},
     "f",
     {{"x", "0.7d0"}},
     "r",
     {},
     "double precision f, g_f",
     "r = f(x)",
     "r = g_f(#Px, g_x#L, g_r#L)",
     {"function g_f(", "entry g_g("},
     "f"},
    {"function_top_entry",
     {{"f.f", kFunction}},
     "g",
     {{"x", "0.7d0"}},
     "r",
     {},
     "double precision g, g_g",
     "r = g(x)",
     "r = g_g(#Px, g_x#L, g_r#L)",
     {"function g_f(", "entry g_g("},
     "g"},
    {"formal_lists_top_heading",
     {{"s.f", kFormalLists}},
     "s",
     {{"x", "0.7d0"}, {"y", "1.3d0"}},
     "y",
     {"z"},
     "",
     "call s(x, y, z)",
     "call g_s(#Px, g_x#L, y, g_y#L, z, g_z#L)",
     {"subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y, z, g_z, ldg_z)",
      "entry g_e(g_p_, y, g_y, ldg_y, x, g_x, ldg_x)"}},
    {"formal_lists_top_entry",
     {{"s.f", kFormalLists}},
     "e",
     {{"x", "0.7d0"}, {"y", "1.3d0"}},
     "y",
     {},
     "",
     "call e(y, x)",
     "call g_e(#Py, g_y#L, x, g_x#L)",
     {"subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y, z, g_z, ldg_z)",
      "entry g_e(g_p_, y, g_y, ldg_y, x, g_x, ldg_x)"}},
    {"caller_of_the_entry",
     {{"s.f", kFormalLists}, {"t.f", kCallers}},
     "t",
     {{"a", "0.7d0"}},
     "b",
     {},
     "",
     "call t(a, b)",
     "call g_t(#Pa, g_a#L, b, g_b#L)",
     {"entry g_e(g_p_, y, g_y, ldg_y, x, g_x, ldg_x)",
      "call g_e(g_p_, b, g_b, ldg_b, a, g_a, ldg_a)"}},
    {"caller_of_heading_and_entry",
     {{"s.f", kFormalLists}, {"t.f", kCallers}},
     "u",
     {{"a", "0.7d0"}, {"b", "1.1d0"}},
     "b",
     {},
     "",
     "call u(a, b)",
     "call g_u(#Pa, g_a#L, b, g_b#L)",
     {"subroutine g_s(g_p_, x, g_x, ldg_x, y, g_y, ldg_y, z, g_z, ldg_z)",
      "entry g_e(g_p_, y, g_y, ldg_y, x, g_x, ldg_x)"}},
};

INSTANTIATE_TEST_SUITE_P(Units, EntryPoints, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
