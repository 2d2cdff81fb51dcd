// The activity analysis on MINPACK's test programs: each driver's FCN as top
// with X independent and FVEC dependent, run through korvex itself with
// AD_TRACE_IP. The post-pass dump must show active (or forced) entries for
// exactly the procedures on the way from X to FVEC, and the top-down dump the
// variables expected active. The code is downloaded into the build tree when
// the test runs; without it the test is skipped, except under CI=true, where
// it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unit/activity/problem_run_support.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct DriverCase {
  const char* driver;            // below minpack/ex
  std::set<std::string> active;  // procedures with an active or forced entry
};

// FCN passes X on to the routine that computes FVEC; a Jacobian routine it
// calls as well receives the active X (the analysis marks a callee's
// variables from its caller's), so its entry is active too.
const DriverCase kDrivers[] = {
    {"file15", {"fcn", "vecfcn"}},            // HYBRD1
    {"file16", {"fcn", "vecfcn", "vecjac"}},  // HYBRJ1
    {"file17", {"fcn", "ssqfcn", "ssqjac"}},  // LMDER1
    {"file18", {"fcn", "ssqfcn", "ssqjac"}},  // LMSTR1
    {"file19", {"fcn", "ssqfcn"}},            // LMDIF1
};

// Writes the program (library and driver) into dir and runs korvex there;
// the standard error of the run.
std::string Analyse(const fs::path& minpack, const std::string& driver, const fs::path& dir) {
  fs::remove_all(dir);
  problem_testing::WriteSiteOptions(dir);
  fs::copy_file(minpack / "ex" / driver, dir / "driver.f");
  std::ofstream listing(dir / "prog.cmp");
  for (const fs::path& file : FortranFiles(minpack, false)) listing << file.string() << "\n";
  listing << "driver.f\n";
  listing.close();
  return problem_testing::RunKorvex(
      dir, "AD_PROG=prog.cmp AD_TOP=fcn AD_IVARS=x AD_OVARS=fvec AD_TRACE_IP=true");
}

// Names of the entries the post-pass dump shows active or forced.
std::set<std::string> ActiveEntries(const std::string& trace) {
  std::set<std::string> names;
  const std::regex entry(R"(^Entry    \(ft_id=\d+\) (\S+) ([AF_])\{)", std::regex::multiline);
  for (std::sregex_iterator it(trace.begin(), trace.end(), entry), end; it != end; ++it) {
    if ((*it)[2] != "_") names.insert((*it)[1]);
  }
  return names;
}

// The print names of the active computed variables of a procedure, from its
// list of computed variables and its top-down dump.
std::set<std::string> ActiveVariables(const std::string& trace, const std::string& procedure) {
  std::map<int, std::string> names;
  const std::string head = "callerComputedInternalNames in procedure " + procedure + " has size";
  std::istringstream lines(trace.substr(trace.find(head)));
  std::string line;
  const std::regex ref(R"(^LocalGlobalRef\((\S+)\) has index (\d+) and type)");
  std::getline(lines, line);
  std::getline(lines, line);  // the table's class name
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, ref)) {
      names[std::stoi(match[2])] = match[1];
    } else if (!line.empty()) {
      break;
    }
  }
  std::set<std::string> active;
  const std::string td = "TD(" + procedure + ")\nKorvexActivityTDAnnot:\nactive_vars = ";
  std::istringstream indices(trace.substr(trace.find(td) + td.size()));
  std::getline(indices, line);
  std::istringstream numbers(line);
  for (int index = 0; numbers >> index;) active.insert(names[index]);
  return active;
}

TEST(MinpackActivity, ActiveEntriesAreThoseFromXToFvec) {
  const std::string corpus = FortranCorpusDirectory();
  if (corpus.empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "the Fortran corpus is missing";
    GTEST_SKIP() << "the Fortran corpus cannot be downloaded here";
  }
  const fs::path minpack = fs::path(corpus) / "minpack";
  for (const DriverCase& c : kDrivers) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("minpack_activity_" + std::string(c.driver));
    const std::string trace = Analyse(minpack, c.driver, dir);
    EXPECT_EQ(ActiveEntries(trace), c.active) << c.driver;
    // Only the formals carry activity: the problem number and the DATA
    // constants do not (adjustable arrays have the size of no bound).
    if (c.active.count("vecfcn") != 0) {
      EXPECT_EQ(ActiveVariables(trace, "vecfcn"),
                (std::set<std::string>{"x.0.4294967294", "fvec.0.4294967294"}))
          << c.driver;
    }
    if (c.active.count("ssqfcn") != 0) {
      EXPECT_EQ(ActiveVariables(trace, "ssqfcn"),
                (std::set<std::string>{"x.0.4294967294", "fvec.0.4294967294"}))
          << c.driver;
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace korvex
