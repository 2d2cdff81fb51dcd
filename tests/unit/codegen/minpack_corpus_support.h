// Helpers of the end-to-end tests on MINPACK's test drivers: cutting program
// units out of the corpus files, the site options of a korvex run, and
// running korvex on one of the test functions in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "unit/syntax/fortran_corpus.h"

namespace korvex {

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
// under CI=true a missing corpus fails it; sets corpus to its directory.
inline void FindCompilerAndCorpus(std::string& corpus) {
  if (std::system("gfortran --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gfortran";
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

// Differentiates <unit>.f in dir (X independent, FVEC dependent) with the
// given flavour and AD_PMAX; the generated file is dir/out/g_<unit>.f.
inline void RunKorvexOnTestFunction(const KorvexTools& tools, const std::filesystem::path& dir,
                                    const std::string& unit, const std::string& flavor, int pmax) {
  for (const std::filesystem::path& needed :
       {tools.bin / "korvex", tools.bin / "knapp", tools.lib / "libvantrix.a",
        tools.lib / "libtessaline.a"}) {
    ASSERT_TRUE(std::filesystem::exists(needed)) << needed << " has not been built";
  }
  std::filesystem::create_directories(dir / "home");
  std::ofstream(dir / "prog.cmp") << unit << ".f\n";
  std::ofstream(dir / "home" / ".korvex") << kMinpackSiteOptions;
  const std::string run = "cd " + Quoted(dir) + " && env PATH=" + Quoted(tools.bin) +
                          ":\"$PATH\" AD_HOME=" + Quoted(dir / "home") + " " +
                          Quoted(tools.bin / "korvex") + " AD_PROG=prog.cmp AD_TOP=" + unit +
                          " AD_IVARS=x AD_OVARS=fvec AD_PMAX=" + std::to_string(pmax) +
                          " AD_FLAVOR=" + flavor + " 2> korvex.log";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadFile(dir / "korvex.log");
  ASSERT_TRUE(std::filesystem::exists(dir / "out" / ("g_" + unit + ".f")))
      << ReadFile(dir / "korvex.log");
}

}  // namespace korvex
