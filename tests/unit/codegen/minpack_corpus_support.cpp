// The comparison of a MINPACK test driver's results as shipped and with
// korvex's derivative code.
#include "unit/codegen/minpack_corpus_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace korvex {

const MinpackDriver kHybrjDriver = {"hybrj", "file16", "file21", "VECFCN", "VECJAC", 1, 2};
const MinpackDriver kLmderDriver = {"lmder", "file17", "file22", "SSQFCN", "SSQJAC", 3, 3};

namespace {

// `strtod` does not read Fortran's D exponent, so 0.25D-01 becomes 0.25E-01 and then 0.025. The
// text is taken by value because the replacement changes it. Text that starts with no number gives
// 0 rather than an error.
double FortranNumber(std::string text) {
  std::replace(text.begin(), text.end(), 'D', 'E');
  return std::strtod(text.c_str(), nullptr);
}

// The character test lets words made only of D and E through, so the first character must also be
// a digit or a minus. 0.1D-07 and -3 pass; DE, .5 and 1SUMMARY do not.
bool IsNumber(const std::string& token) {
  if (token.empty() || token.find_first_not_of("0123456789.+-DE") != std::string::npos)
    return false;
  return std::isdigit(static_cast<unsigned char>(token.front())) != 0 || token.front() == '-';
}

// The summary table's rows: the ids, the two evaluation counts, the exit
// parameter and the final norm.
std::vector<Record> SummaryRows(const std::vector<std::string>& tokens, std::size_t from,
                                std::size_t idColumns) {
  std::vector<Record> rows;
  // A row is idColumns + 4 tokens, six for two id columns. The bound is checked before a row is
  // read, so an incomplete row at the end is dropped instead of read past the tokens.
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

// The largest magnitude, 0 for an empty vector, as for summary rows, which carry no solution.
double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

}  // namespace

// Walks the output token by token. Each PROBLEM opens a record, and the keywords after it fill
// that record from the token or tokens that follow. The summary table ends the walk, since its
// rows have fixed columns and are cut up by SummaryRows.
Printout ParsePrintout(const std::string& output, std::size_t idColumns) {
  Printout out;
  std::istringstream in(output);
  const std::vector<std::string> tokens{std::istream_iterator<std::string>(in), {}};
  int residuals = 0;
  bool summary = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    const std::string next = i + 1 < tokens.size() ? tokens[i + 1] : "";
    // Only the words go into `text`, so two printouts can be compared for wording while their
    // numbers are judged with tolerances elsewhere.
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
    // Whatever is printed before the first PROBLEM belongs to no run.
    if (out.records.empty()) continue;
    Record& record = out.records.back();
    // The ids are the first idColumns numbers between PROBLEM and the first RESIDUALS; later
    // numbers must not be taken for ids.
    if (IsNumber(t) && residuals == 0 && record.ids.size() < idColumns) {
      record.ids.push_back(t);
    } else if (t == "RESIDUALS" && residuals++ == 0) {
      // The first RESIDUALS of a record gives the initial norm, kept as text for an exact
      // comparison. The increment in the condition sends the next one to the final norm below.
      record.initialNorm = next;
    } else if (t == "RESIDUALS") {
      record.finalNorm = FortranNumber(next);
    } else if (t == "EVALUATIONS") {
      // Two counts of 12 and 10 become "12 10", the same form as SummaryRows builds.
      record.evaluations += (record.evaluations.empty() ? "" : " ") + next;
    } else if (t == "PARAMETER") {
      record.info = std::stoi(next);
    } else if (t == "SOLUTION") {
      // The solution has no printed length here: it runs up to the first token that is not a
      // number.
      for (std::size_t k = i + 1; k < tokens.size() && IsNumber(tokens[k]); ++k) {
        record.solution.push_back(FortranNumber(tokens[k]));
      }
    }
  }
  return out;
}

// Norms print with the stream's default six significant digits, so two that differ slightly may
// look equal in a failure message.
std::string Describe(const Record& r) {
  std::ostringstream text;
  text << "evaluations " << r.evaluations << ", exit " << r.info << ", final norm " << r.finalNorm;
  return text.str();
}

// Answers the first reason why two results disagree, or an empty string if they agree. The checks
// go from strict to conditional: later ones apply only to converged runs, and the last ones only
// when both took the same number of evaluations. The initial norm comes separately because summary
// rows have none.
std::string Departure(const Record& shipped, const Record& korvex, const std::string& initialNorm,
                      int lastConvergedInfo) {
  if (shipped.ids != korvex.ids) return "other problem or dimensions";
  if (shipped.initialNorm != korvex.initialNorm) return "initial norm differs";
  auto converged = [&](int info) { return info >= 1 && info <= lastConvergedInfo; };
  if (converged(shipped.info) != converged(korvex.info)) return "outcome differs";
  // Both runs failed to converge, which is agreement enough; where they stopped is not compared.
  if (!converged(shipped.info)) return {};
  const double tol = std::sqrt(2.220446049250313e-16);
  const double a = shipped.finalNorm;
  const double b = korvex.finalNorm;
  // Norms this close to zero are rounding residue: 1e-17 against 1e-20 would fail a relative test
  // though both solve the problem. With an initial norm of 100 the limit is about 1.5e-6.
  const bool noise = std::max(a, b) <= tol * std::max(1.0, FortranNumber(initialNorm));
  if (!noise && std::abs(a - b) > 1e-6 * std::max(a, b)) return "final norm differs";
  // Different counts mean different iterates, so the exit parameter and the solution may differ
  // legitimately.
  if (shipped.evaluations != korvex.evaluations) return {};
  if (shipped.info != korvex.info) return "exit parameter differs on the same path";
  // The tolerance is relative to the largest component of either solution, so a component near
  // zero is not held to its own size: with a scale of 10, differences up to 1e-5 pass.
  const double scale = std::max(MaxAbs(shipped.solution), MaxAbs(korvex.solution));
  for (std::size_t k = 0; k < shipped.solution.size(); ++k) {
    if (std::abs(shipped.solution[k] - korvex.solution[k]) > 1e-6 * scale) {
      return "solution differs on the same path";
    }
  }
  return {};
}

// Each call starts its own shell, so the `cd` does not outlast it, and relative paths and
// redirections in `command` are resolved in `dir`. A failed `cd` also gives false.
bool RunIn(const std::string& command, const std::filesystem::path& dir) {
  return std::system(("cd " + Quoted(dir) + " && " + command).c_str()) == 0;
}

void ExpectTheShippedResults(const MinpackDriver& driver, const std::filesystem::path& dir,
                             const std::filesystem::path& minpack, const std::string& korvexDriver,
                             const std::string& korvexFiles, const KorvexTools& tools) {
  const std::string shippedDriver = ReadFile(minpack / "ex" / driver.driverFile);
  std::filesystem::create_directories(dir / "lib");
  std::ofstream(dir / "shipped.f") << shippedDriver;
  std::ofstream(dir / "korvex.f") << korvexDriver;
  // Unoptimised and without fused multiply-adds, so that both builds round
  // every operation the same way and only the Jacobians differ.
  const std::string fc = "gfortran -O0 -ffp-contract=off -w ";
  // The wildcard stays outside the quotes so that the shell expands it. Compiling inside lib keeps
  // the object files there for `ar`, hence the log one level up.
  ASSERT_TRUE(RunIn("cd lib && " + fc + "-c " + Quoted(minpack) +
                        "/*.f > ../compile.log 2>&1 && ar rcs libminpack.a *.o",
                    dir))
      << ReadFile(dir / "compile.log");
  ASSERT_TRUE(RunIn(fc + "-o shipped shipped.f lib/libminpack.a >> compile.log 2>&1", dir))
      << ReadFile(dir / "compile.log");
  // The library follows the sources because the linker searches an archive for symbols still
  // undefined at that point.
  ASSERT_TRUE(RunIn(fc + "-o korvex korvex.f " + korvexFiles + " lib/libminpack.a " +
                        tools.RuntimeLibraries() + " >> compile.log 2>&1",
                    dir))
      << ReadFile(dir / "compile.log");
  const std::string data = Quoted(minpack / "ex" / driver.dataFile);
  ASSERT_TRUE(RunIn("./shipped < " + data + " > shipped.out 2>&1", dir));
  ASSERT_TRUE(RunIn("./korvex < " + data + " > korvex.out 2>&1", dir));

  const Printout shipped = ParsePrintout(ReadFile(dir / "shipped.out"), driver.idColumns);
  const Printout korvex = ParsePrintout(ReadFile(dir / "korvex.out"), driver.idColumns);
  ASSERT_FALSE(shipped.records.empty());
  // The loop below indexes both parts of both printouts with one `r`, so unequal sizes must stop
  // the test here.
  ASSERT_EQ(shipped.summary.size(), shipped.records.size()) << ReadFile(dir / "shipped.out");
  ASSERT_EQ(korvex.records.size(), shipped.records.size()) << ReadFile(dir / "korvex.out");
  ASSERT_EQ(korvex.summary.size(), shipped.summary.size());
  EXPECT_EQ(korvex.text, shipped.text);
  int samePath = 0;
  for (std::size_t r = 0; r < shipped.records.size(); ++r) {
    const std::string& initial = shipped.records[r].initialNorm;
    // Every run is judged twice, by its detailed record and by its summary row, with the initial
    // norm of the detailed record for both.
    for (const std::vector<Record> Printout::*part : {&Printout::records, &Printout::summary}) {
      const std::string why =
          Departure((shipped.*part)[r], (korvex.*part)[r], initial, driver.lastConvergedInfo);
      EXPECT_EQ(why, "") << driver.name << " run " << r + 1 << " (problem "
                         << shipped.records[r].ids.at(0) << "): shipped "
                         << Describe((shipped.*part)[r]) << "; korvex "
                         << Describe((korvex.*part)[r]);
    }
    // Reported only: a run that takes another path can still pass.
    samePath += shipped.records[r].evaluations == korvex.records[r].evaluations ? 1 : 0;
  }
  std::cout << driver.name << ": " << samePath << " of " << shipped.records.size()
            << " runs took the same path with the korvex Jacobian\n";
}

}  // namespace korvex
