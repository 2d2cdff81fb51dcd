// Helpers of the end-to-end tests on MINPACK's test drivers: cutting program
// units out of the corpus files, the site options of a korvex run, running
// korvex on one of the test functions in a scratch directory, and building
// a test driver twice (as shipped, and with korvex's derivative code in
// place of the hand-coded Jacobian) to compare what the two print.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {

// Work folders of the end-to-end tests: in the build tree, so that they
// stay apart from another build's tests and never pile up in /tmp.
inline std::filesystem::path TestWorkDir() {
  return std::filesystem::path(KORVEX_BIN_DIR).parent_path() / "test-work";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The program unit that starts with "      SUBROUTINE <name>(" up to its END.
inline std::string ExtractUnit(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  std::string unit;
  bool inside = false;
  const std::string head = "      SUBROUTINE " + name + "(";
  while (std::getline(lines, line)) {
    if (!inside && line.rfind(head, 0) == 0) inside = true;
    if (!inside) continue;
    unit += line + "\n";
    if (line.find_first_not_of(' ') != std::string::npos &&
        line.substr(line.find_first_not_of(' ')) == "END") {
      break;
    }
  }
  return unit;
}

// text without the program unit <name>, which must be in it.
inline std::string RemoveUnit(std::string text, const std::string& name) {
  const std::string unit = ExtractUnit(text, name);
  const std::size_t at = unit.empty() ? std::string::npos : text.find(unit);
  if (at != std::string::npos) text.erase(at, unit.size());
  return text;
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline std::string Lower(std::string name) {
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

constexpr const char* kMinpackSiteOptions =
    "AD_CACHE = cache\n"
    "AD_SEP = _\n"
    "AD_PREFIX = g\n"
    "AD_EXCEPTION_FLAVOR = performance\n"
    "AD_TESSALINE_FLAVOR = quiet\n"
    "AD_SLICE = r d\n"
    "AD_NUM_RHS_VARS = 5\n"
    "AD_OUTPUT_DIR = out\n";

// Skips the test where gfortran or the corpus is missing, except that
// under CI=true either missing fails it; sets corpus to its directory.
inline void FindCompilerAndCorpus(std::string& corpus) {
  KORVEX_REQUIRE_TOOL("gfortran");
  corpus = FortranCorpusDirectory();
  if (corpus.empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "the Fortran corpus is missing";
    GTEST_SKIP() << "the Fortran corpus cannot be downloaded here";
  }
}

// The built korvex, knapp and runtime libraries.
struct KorvexTools {
  std::filesystem::path bin = KORVEX_BIN_DIR;
  std::filesystem::path lib = bin.parent_path() / "lib";

  // The link arguments of the runtime libraries.
  std::string RuntimeLibraries() const {
    return Quoted(lib / "libvantrix.a") + " -L" + Quoted(lib) + " -ltessaline " +
           KORVEX_TEST_FORTRAN_FLAGS;
  }
};

// Compiles every Fortran file in `out` (all the derivative code and
// Jacobian routines of a run) alone with gfortran, as the command-line cases
// do, objects into out/../objects; a file gfortran refuses fails the test
// with gfortran's messages. Answers the number of files compiled.
inline int ExpectEveryOutputCompiles(const std::filesystem::path& out) {
  namespace fs = std::filesystem;
  const fs::path objects = out.parent_path() / "objects";
  fs::create_directories(objects);
  int compiled = 0;
  for (const fs::path& file : FortranFiles(out, false)) {
    if (file.filename().string().front() == '.') continue;  // a translation state file
    const fs::path log = objects / (file.stem().string() + ".log");
    const std::string command = "gfortran -c -ffixed-form -std=legacy -o " +
                                Quoted(objects / (file.stem().string() + ".o")) + " " +
                                Quoted(file) + " > " + Quoted(log) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "gfortran refuses " << file.filename() << ":\n"
                                               << ReadFile(log);
    ++compiled;
  }
  return compiled;
}

// Runs korvex in dir on the program of `files` (a composition of them,
// the site options above) with the bindings `options` (each "NAME=VALUE",
// quoted for the shell by the caller); its messages go to dir/korvex.log.
inline void RunKorvexOnProgram(const KorvexTools& tools, const std::filesystem::path& dir,
                               const std::vector<std::string>& files, const std::string& options) {
  for (const std::filesystem::path& needed :
       {tools.bin / "korvex", tools.bin / "knapp", tools.lib / "libvantrix.a",
        tools.lib / "libtessaline.a"}) {
    ASSERT_TRUE(std::filesystem::exists(needed)) << needed << " has not been built";
  }
  std::filesystem::create_directories(dir / "home");
  std::ofstream composition(dir / "prog.cmp");
  for (const std::string& file : files) composition << file << "\n";
  composition.close();
  std::ofstream(dir / "home" / ".korvex") << kMinpackSiteOptions;
  const std::string run = "cd " + Quoted(dir) + " && env PATH=" + Quoted(tools.bin) +
                          ":\"$PATH\" AD_HOME=" + Quoted(dir / "home") + " " +
                          Quoted(tools.bin / "korvex") + " AD_PROG=prog.cmp " + options +
                          " 2> korvex.log";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadFile(dir / "korvex.log");
}

// Runs korvex in dir on the program of `files` with top `top`, X
// independent and FVEC dependent, the flavour, AD_PMAX and further
// bindings (each "NAME=VALUE", quoted for the shell by the caller).
inline void RunKorvexInDir(const KorvexTools& tools, const std::filesystem::path& dir,
                           const std::vector<std::string>& files, const std::string& top,
                           const std::string& flavor, int pmax, const std::string& more = "") {
  RunKorvexOnProgram(tools, dir, files,
                     "AD_TOP=" + top + " AD_IVARS=x AD_OVARS=fvec AD_PMAX=" + std::to_string(pmax) +
                         " AD_FLAVOR=" + flavor + " " + more);
}

// Differentiates <unit>.f in dir (X independent, FVEC dependent) with the
// given flavour and AD_PMAX; the generated file is dir/out/g_<unit>.f.
inline void RunKorvexOnTestFunction(const KorvexTools& tools, const std::filesystem::path& dir,
                                    const std::string& unit, const std::string& flavor, int pmax) {
  ASSERT_NO_FATAL_FAILURE(RunKorvexInDir(tools, dir, {unit + ".f"}, unit, flavor, pmax));
  ASSERT_TRUE(std::filesystem::exists(dir / "out" / ("g_" + unit + ".f")))
      << ReadFile(dir / "korvex.log");
}

// ---- MINPACK's test drivers of HYBRJ1 and LMDER1, as shipped and with korvex ----
//
// The two Jacobians agree only to rounding, and the solvers amplify rounding
// differences: a run that converges to a zero residual stops at a point
// whose residual is rounding noise, and on ill-conditioned problems (Watson,
// Chebyquad from far starting points) a last-bit change can alter the
// sequence of accepted steps. So each printed record must match as follows:
//  - problem, dimensions, initial residual norm and all text: identical;
//  - both runs converged, or neither did (the exit parameter may move
//    between the converged values 1 to 3 of LMDER1);
//  - converged runs: final residual norms equal to 1e-6 relative (one unit
//    in the seventh printed digit), or both below the solver tolerance
//    sqrt(eps) times max(1, initial norm), where the residual is noise;
//  - converged runs that took the same number of function and Jacobian
//    evaluations (the same path): the same exit parameter and solutions
//    equal to 1e-6 relative to the largest component;
//  - runs that stopped without converging gave up somewhere on their own
//    path; beyond the outcome there is nothing to compare.

struct MinpackDriver {
  const char* name;
  const char* driverFile;  // driver, FCN, hand-coded Jacobian, INITPT, test function
  const char* dataFile;    // the problems, dimensions and number of starting points
  const char* function;    // VECFCN(N, X, FVEC, NPROB) or SSQFCN(M, N, X, FVEC, NPROB)
  const char* jacobian;
  int lastConvergedInfo;  // exit parameters 1..this mean convergence
  std::size_t idColumns;  // problem and dimensions: N, or N and M
};

// HYBRJ1's driver (VECFCN) and LMDER1's (SSQFCN).
extern const MinpackDriver kHybrjDriver;
extern const MinpackDriver kLmderDriver;

// One solver run as the driver prints it, or one row of its summary table
// (no initial norm and no solution there).
struct Record {
  std::vector<std::string> ids;  // problem and dimensions
  std::string initialNorm;
  double finalNorm = 0;
  std::string evaluations;  // function and Jacobian evaluations
  int info = 0;
  std::vector<double> solution;
};

// The records of a driver's output, then its summary rows; every word of
// text is kept so that it can be compared as a whole.
struct Printout {
  std::vector<Record> records;
  std::vector<Record> summary;
  std::string text;
};

Printout ParsePrintout(const std::string& output, std::size_t idColumns);
std::string Describe(const Record& r);
// Where the korvex run's record departs from the shipped run's beyond the
// rounding sensitivity described above; empty if it does not.
std::string Departure(const Record& shipped, const Record& korvex, const std::string& initialNorm,
                      int lastConvergedInfo);
bool RunIn(const std::string& command, const std::filesystem::path& dir);

// A driver's run: the corpus's MINPACK, a fresh scratch directory, the
// driver's text, and its test function (lower case), written alone to
// <function>.f in the directory.
struct DriverRun {
  std::filesystem::path minpack;
  std::filesystem::path dir;
  std::string driver;
  std::string function;
};

// Skips (or, under CI=true, fails) as FindCompilerAndCorpus does; the
// caller checks IsSkipped().
inline void PrepareDriverRun(const MinpackDriver& d, const std::string& scratch, DriverRun& run) {
  std::string corpus;
  ASSERT_NO_FATAL_FAILURE(FindCompilerAndCorpus(corpus));
  if (::testing::Test::IsSkipped()) return;
  run.minpack = std::filesystem::path(corpus) / "minpack";
  run.dir = TestWorkDir() / (scratch + "_" + d.name);
  std::filesystem::remove_all(run.dir);
  std::filesystem::create_directories(run.dir);
  run.driver = ReadFile(run.minpack / "ex" / d.driverFile);
  run.function = Lower(d.function);
  std::ofstream(run.dir / (run.function + ".f")) << ExtractUnit(run.driver, d.function);
}

// In `dir`: builds MINPACK, the driver as shipped, and the driver with
// `korvexDriver` (its text with korvex's routines in place of hand-coded
// ones) linked with `korvexFiles` (paths relative to dir) and the runtime
// libraries; runs both on the driver's data and expects the same results.
void ExpectTheShippedResults(const MinpackDriver& driver, const std::filesystem::path& dir,
                             const std::filesystem::path& minpack, const std::string& korvexDriver,
                             const std::string& korvexFiles, const KorvexTools& tools);

}  // namespace korvex
