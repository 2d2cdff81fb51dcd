// End to end on real code: MINPACK's own test drivers of HYBRJ1 (systems of
// equations, VECFCN/VECJAC) and LMDER1 (least squares, SSQFCN/SSQJAC) are
// built twice, once as shipped and once with the hand-coded Jacobian routine
// replaced by one that calls korvex's dense derivative of the test function
// with the identity seed. Both read MINPACK's data file and must print the
// same results.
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
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct DriverCase {
  const char* name;
  const char* driverFile;  // driver, FCN, hand-coded Jacobian, INITPT, test function
  const char* dataFile;    // the problems, dimensions and number of starting points
  const char* function;
  const char* jacobian;
  const char* jacobianReplacement;
  int lastConvergedInfo;  // exit parameters 1..this mean convergence
  std::size_t idColumns;  // problem and dimensions: N, or N and M
};

// The korvex Jacobian in the hand-coded routine's interface. G_VECFCN and
// G_SSQFCN take the number of directions, then every active argument
// followed by its gradient and leading dimension; gradients hold one
// direction per row, FJAC one function per row.
constexpr const char* kVecJac =
    "      SUBROUTINE VECJAC(N,X,FJAC,LDFJAC,NPROB)\n"
    "      INTEGER N,LDFJAC,NPROB\n"
    "      DOUBLE PRECISION X(N),FJAC(LDFJAC,N)\n"
    "      INTEGER PMAX\n"
    "      PARAMETER (PMAX = 40)\n"
    "      DOUBLE PRECISION GX(PMAX,PMAX),F(PMAX),GF(PMAX,PMAX)\n"
    "      INTEGER I,J\n"
    "      DO 20 J = 1, N\n"
    "         DO 10 I = 1, N\n"
    "            GX(I,J) = 0.0D0\n"
    "            GF(I,J) = 0.0D0\n"
    "   10    CONTINUE\n"
    "         GX(J,J) = 1.0D0\n"
    "   20 CONTINUE\n"
    "      CALL G_VECFCN(N,N,X,GX,PMAX,F,GF,PMAX,NPROB)\n"
    "      DO 40 J = 1, N\n"
    "         DO 30 I = 1, N\n"
    "            FJAC(I,J) = GF(J,I)\n"
    "   30    CONTINUE\n"
    "   40 CONTINUE\n"
    "      RETURN\n"
    "      END\n";

constexpr const char* kSsqJac =
    "      SUBROUTINE SSQJAC(M,N,X,FJAC,LDFJAC,NPROB)\n"
    "      INTEGER M,N,LDFJAC,NPROB\n"
    "      DOUBLE PRECISION X(N),FJAC(LDFJAC,N)\n"
    "      INTEGER PMAX,MMAX\n"
    "      PARAMETER (PMAX = 40, MMAX = 65)\n"
    "      DOUBLE PRECISION GX(PMAX,PMAX),F(MMAX),GF(PMAX,MMAX)\n"
    "      INTEGER I,J\n"
    "      DO 20 J = 1, N\n"
    "         DO 10 I = 1, N\n"
    "            GX(I,J) = 0.0D0\n"
    "   10    CONTINUE\n"
    "         GX(J,J) = 1.0D0\n"
    "   20 CONTINUE\n"
    "      DO 40 J = 1, M\n"
    "         DO 30 I = 1, N\n"
    "            GF(I,J) = 0.0D0\n"
    "   30    CONTINUE\n"
    "   40 CONTINUE\n"
    "      CALL G_SSQFCN(N,M,N,X,GX,PMAX,F,GF,PMAX,NPROB)\n"
    "      DO 60 J = 1, N\n"
    "         DO 50 I = 1, M\n"
    "            FJAC(I,J) = GF(J,I)\n"
    "   50    CONTINUE\n"
    "   60 CONTINUE\n"
    "      RETURN\n"
    "      END\n";

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

const DriverCase kDrivers[] = {
    {"hybrj", "file16", "file21", "VECFCN", "VECJAC", kVecJac, 1, 2},
    {"lmder", "file17", "file22", "SSQFCN", "SSQJAC", kSsqJac, 3, 3},
};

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

double FortranNumber(std::string text) {
  std::replace(text.begin(), text.end(), 'D', 'E');
  return std::strtod(text.c_str(), nullptr);
}

bool IsNumber(const std::string& token) {
  if (token.empty() || token.find_first_not_of("0123456789.+-DE") != std::string::npos)
    return false;
  return std::isdigit(static_cast<unsigned char>(token.front())) != 0 || token.front() == '-';
}

// The records of a driver's output, then its summary rows; every word of
// text is kept so that it can be compared as a whole.
struct Printout {
  std::vector<Record> records;
  std::vector<Record> summary;
  std::string text;
};

// The summary table's rows: the ids, the two evaluation counts, the exit
// parameter and the final norm.
std::vector<Record> SummaryRows(const std::vector<std::string>& tokens, std::size_t from,
                                std::size_t idColumns) {
  std::vector<Record> rows;
  for (std::size_t i = from; i + idColumns + 4 <= tokens.size(); i += idColumns + 4) {
    Record row;
    row.ids.assign(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                   tokens.begin() + static_cast<std::ptrdiff_t>(i + idColumns));
    row.evaluations = tokens[i + idColumns] + " " + tokens[i + idColumns + 1];
    row.info = std::stoi(tokens[i + idColumns + 2]);
    row.finalNorm = FortranNumber(tokens[i + idColumns + 3]);
    rows.push_back(row);
  }
  return rows;
}

Printout Parse(const std::string& output, std::size_t idColumns) {
  Printout out;
  std::istringstream in(output);
  const std::vector<std::string> tokens{std::istream_iterator<std::string>(in), {}};
  int residuals = 0;
  bool summary = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    const std::string next = i + 1 < tokens.size() ? tokens[i + 1] : "";
    if (!IsNumber(t)) out.text += t + " ";
    if (t == "1SUMMARY") summary = true;
    if (summary) {
      // The table's header ends with "FINAL L2 NORM"; its rows follow.
      if (t == "NORM") {
        out.summary = SummaryRows(tokens, i + 1, idColumns);
        break;
      }
      continue;
    }
    if (t == "PROBLEM") {
      out.records.emplace_back();
      residuals = 0;
      continue;
    }
    if (out.records.empty()) continue;
    Record& record = out.records.back();
    if (IsNumber(t) && residuals == 0 && record.ids.size() < idColumns) {
      record.ids.push_back(t);
    } else if (t == "RESIDUALS" && residuals++ == 0) {
      record.initialNorm = next;
    } else if (t == "RESIDUALS") {
      record.finalNorm = FortranNumber(next);
    } else if (t == "EVALUATIONS") {
      record.evaluations += (record.evaluations.empty() ? "" : " ") + next;
    } else if (t == "PARAMETER") {
      record.info = std::stoi(next);
    } else if (t == "SOLUTION") {
      for (std::size_t k = i + 1; k < tokens.size() && IsNumber(tokens[k]); ++k) {
        record.solution.push_back(FortranNumber(tokens[k]));
      }
    }
  }
  return out;
}

std::string Describe(const Record& r) {
  std::ostringstream text;
  text << "evaluations " << r.evaluations << ", exit " << r.info << ", final norm " << r.finalNorm;
  return text.str();
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// Where the korvex run's record departs from the shipped run's beyond the
// rounding sensitivity described at the top; empty if it does not.
std::string Departure(const Record& shipped, const Record& korvex, const std::string& initialNorm,
                      int lastConvergedInfo) {
  if (shipped.ids != korvex.ids) return "other problem or dimensions";
  if (shipped.initialNorm != korvex.initialNorm) return "initial norm differs";
  auto converged = [&](int info) { return info >= 1 && info <= lastConvergedInfo; };
  if (converged(shipped.info) != converged(korvex.info)) return "outcome differs";
  if (!converged(shipped.info)) return {};
  const double tol = std::sqrt(2.220446049250313e-16);
  const double a = shipped.finalNorm;
  const double b = korvex.finalNorm;
  const bool noise = std::max(a, b) <= tol * std::max(1.0, FortranNumber(initialNorm));
  if (!noise && std::abs(a - b) > 1e-6 * std::max(a, b)) return "final norm differs";
  if (shipped.evaluations != korvex.evaluations) return {};
  if (shipped.info != korvex.info) return "exit parameter differs on the same path";
  const double scale = std::max(MaxAbs(shipped.solution), MaxAbs(korvex.solution));
  for (std::size_t k = 0; k < shipped.solution.size(); ++k) {
    if (std::abs(shipped.solution[k] - korvex.solution[k]) > 1e-6 * scale) {
      return "solution differs on the same path";
    }
  }
  return {};
}

bool RunIn(const std::string& command, const fs::path& dir) {
  return std::system(("cd " + Quoted(dir) + " && " + command).c_str()) == 0;
}

class MinpackDrivers : public ::testing::TestWithParam<DriverCase> {};

TEST_P(MinpackDrivers, PrintTheSameResultsWithTheKorvexJacobian) {
  const DriverCase& c = GetParam();
  std::string corpus;
  ASSERT_NO_FATAL_FAILURE(FindCompilerAndCorpus(corpus));
  if (IsSkipped()) return;
  const KorvexTools tools;
  const fs::path minpack = fs::path(corpus) / "minpack";
  const fs::path dir = fs::path(::testing::TempDir()) / ("minpack_driver_" + std::string(c.name));
  fs::remove_all(dir);
  fs::create_directories(dir / "lib");
  const std::string driver = ReadFile(minpack / "ex" / c.driverFile);
  const std::string unit = Lower(c.function);
  std::ofstream(dir / (unit + ".f")) << ExtractUnit(driver, c.function);
  ASSERT_NO_FATAL_FAILURE(RunKorvexOnTestFunction(tools, dir, unit, "dense", 40));
  std::ofstream(dir / "shipped.f") << driver;
  const std::string withoutJacobian = RemoveUnit(driver, c.jacobian);
  ASSERT_NE(withoutJacobian, driver) << c.jacobian << " not found";
  std::ofstream(dir / "korvex.f") << withoutJacobian << c.jacobianReplacement;

  // Unoptimised and without fused multiply-adds, so that both builds round
  // every operation the same way and only the Jacobians differ.
  const std::string fc = "gfortran -O0 -ffp-contract=off -w ";
  ASSERT_TRUE(RunIn("cd lib && " + fc + "-c " + Quoted(minpack) +
                        "/*.f > ../compile.log 2>&1 && ar rcs libminpack.a *.o",
                    dir))
      << ReadFile(dir / "compile.log");
  ASSERT_TRUE(RunIn(fc + "-o shipped shipped.f lib/libminpack.a >> compile.log 2>&1", dir))
      << ReadFile(dir / "compile.log");
  ASSERT_TRUE(RunIn(fc + "-o korvex korvex.f out/g_" + unit + ".f lib/libminpack.a " +
                        tools.RuntimeLibraries() + " >> compile.log 2>&1",
                    dir))
      << ReadFile(dir / "compile.log");
  const std::string data = Quoted(minpack / "ex" / c.dataFile);
  ASSERT_TRUE(RunIn("./shipped < " + data + " > shipped.out 2>&1", dir));
  ASSERT_TRUE(RunIn("./korvex < " + data + " > korvex.out 2>&1", dir));

  const Printout shipped = Parse(ReadFile(dir / "shipped.out"), c.idColumns);
  const Printout korvex = Parse(ReadFile(dir / "korvex.out"), c.idColumns);
  ASSERT_FALSE(shipped.records.empty());
  ASSERT_EQ(shipped.summary.size(), shipped.records.size()) << ReadFile(dir / "shipped.out");
  ASSERT_EQ(korvex.records.size(), shipped.records.size());
  ASSERT_EQ(korvex.summary.size(), shipped.summary.size());
  EXPECT_EQ(korvex.text, shipped.text);
  int samePath = 0;
  for (std::size_t r = 0; r < shipped.records.size(); ++r) {
    const std::string& initial = shipped.records[r].initialNorm;
    for (const std::vector<Record> Printout::*part : {&Printout::records, &Printout::summary}) {
      const std::string why =
          Departure((shipped.*part)[r], (korvex.*part)[r], initial, c.lastConvergedInfo);
      EXPECT_EQ(why, "") << c.name << " run " << r + 1 << " (problem "
                         << shipped.records[r].ids.at(0) << "): shipped "
                         << Describe((shipped.*part)[r]) << "; korvex "
                         << Describe((korvex.*part)[r]);
    }
    samePath += shipped.records[r].evaluations == korvex.records[r].evaluations ? 1 : 0;
  }
  std::cout << c.name << ": " << samePath << " of " << shipped.records.size()
            << " runs took the same path with the korvex Jacobian\n";
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Minpack, MinpackDrivers, ::testing::ValuesIn(kDrivers),
                         [](const ::testing::TestParamInfo<DriverCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvex
