// Variable summaries beside the front end on real Fortran 77: for every file
// of LAPACK's SRC and BLAS/SRC folders, the time to read, parse and
// type-check it (the cold front end), and the time to build its procedure,
// common-block and variable summaries from the checked tree (the
// intraprocedural part of the activity analysis). The second must stay well
// below the first.
//
// Run (configured with -DKORVEX_BENCHMARKS=ON):
//   scripts/fetch-fortran-corpus DIR              # downloads DIR/lapack
//   cmake --build BUILD --target bench_var_summaries
//   BUILD/bin/bench_var_summaries DIR/lapack
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "activity/var_summary.h"
#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/text_error_lines.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
// Processor time: the machine may be shared, and wall time would count the
// others' work.
double Now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Totals {
  double frontEnd = 0;
  double procedureSummaries = 0;  // procedure and common-block summaries
  double summaries = 0;           // variable summaries
  int files = 0;
  int procedures = 0;
  int largest = 0;  // floating variables of the largest procedure
};

void ProcessFile(const fs::path& path, Totals& totals) {
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  Asttab* table = tree->asttab.get();
  FortranTextComponents components;
  FortTreeErrors errors(*tree);
  auto ftt = ftt_Create(table, components.Hooks(&errors));
  const double start = Now();
  bool checked = ftt_ImportFromTextFile(path.string(), *ftt) == 0 && table->root != ast_null_node;
  if (checked) {
    ft_SetRoot(*tree, table->root);
    ft_ResetStateToInitialized(*tree);
    checked = ft_Check(*tree) != ft_ERRONEOUS;
  }
  totals.frontEnd += Now() - start;
  if (checked) {
    const double summarising = Now();
    auto procs = CollectProcSummaries(*tree);
    auto commons = CollectCommonSummaries(*tree);
    const double collecting = Now();
    auto summaries = CollectVarSummaries(*tree, *procs, *commons, "rdcz");
    totals.procedureSummaries += collecting - summarising;
    totals.summaries += Now() - collecting;
    ++totals.files;
    for (const NamedObject* entry : *summaries) {
      ++totals.procedures;
      totals.largest =
          std::max(totals.largest, static_cast<const ProcVarSummary*>(entry)->GetNumLocalNames());
    }
  }
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
}

int Run(const fs::path& lapack) {
  std::vector<fs::path> files;
  for (const char* folder : {"SRC", "BLAS/SRC"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(lapack / folder, error)) {
      if (entry.is_regular_file() && entry.path().extension() == ".f")
        files.push_back(entry.path());
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no Fortran files under %s\n", lapack.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  Totals totals;
  for (const fs::path& file : files) ProcessFile(file, totals);
  std::fprintf(stderr, "%d files, %d procedures (largest: %d floating variables)\n", totals.files,
               totals.procedures, totals.largest);
  std::fprintf(stderr, "front end (read, parse, check): %8.3f s\n", totals.frontEnd);
  std::fprintf(stderr, "procedure and common summaries: %8.3f s\n", totals.procedureSummaries);
  std::fprintf(stderr, "variable summaries:             %8.3f s (%.1f%% of the front end)\n",
               totals.summaries, 100.0 * totals.summaries / totals.frontEnd);
  return 0;
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LAPACK_DIRECTORY\n", argv[0]);
    return 2;
  }
  return korvex::Run(argv[1]);
}
