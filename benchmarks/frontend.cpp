// Front-end speed on real Fortran 77: the lines per second at which every
// file of LAPACK's SRC and BLAS/SRC folders is read, parsed and written back
// through the unparser, then read, parsed and type-checked, beside two peers
// timed on the same files in the same run: `gfortran -fsyntax-only` and
// `f2c` (a peer that is not installed is skipped, and said so).
//
// Run (configured with -DKORVEX_BENCHMARKS=ON):
//   scripts/fetch-fortran-corpus DIR              # downloads DIR/lapack
//   cmake --build BUILD --target bench_frontend
//   BUILD/bin/bench_frontend DIR/lapack            # or BUILD/benchmarks/...
// The peers run once per file as separate processes, so their figures
// include process start-up; each file's output goes to a scratch folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast.h"
#include "syntax/export.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/text_error_lines.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::vector<fs::path> files;
  long lines = 0;
};

bool IsFortranFile(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".f" || extension == ".F";
}

long CountLines(const fs::path& path) {
  std::ifstream in(path);
  long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

Corpus CollectCorpus(const fs::path& lapack) {
  Corpus corpus;
  for (const char* folder : {"SRC", "BLAS/SRC"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(lapack / folder, error)) {
      if (entry.is_regular_file() && IsFortranFile(entry.path())) {
        corpus.files.push_back(entry.path());
      }
    }
  }
  std::sort(corpus.files.begin(), corpus.files.end());
  for (const fs::path& file : corpus.files) corpus.lines += CountLines(file);
  return corpus;
}

// Reads and parses one file; with `check` type-checks it, else exports it
// to `sink`. Returns 0 when the file went through without a problem.
int ProcessFile(const fs::path& path, bool check, std::FILE* sink) {
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  Asttab* table = tree->asttab.get();
  FortranTextComponents components;
  ParseErrorLines parse_errors;
  FortTreeErrors check_errors(*tree);
  FortTextErrors* errors = check ? static_cast<FortTextErrors*>(&check_errors) : &parse_errors;
  auto ftt = ftt_Create(table, components.Hooks(errors));
  int status = ftt_ImportFromTextFile(path.string(), *ftt) == 0 ? 0 : 1;
  if (status == 0 && table->root != ast_null_node) {
    if (check) {
      ft_SetRoot(*tree, table->root);
      ft_ResetStateToInitialized(*tree);
      if (ft_Check(*tree) == ft_ERRONEOUS) status = 1;
    } else {
      const CommentHandlers handlers = TranslationCommentHandlers();
      if (ftt_ExportToFile(*ftt, sink, kTranslationContinuation, &handlers) != 0) status = 1;
    }
  }
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return status;
}

struct Timing {
  double seconds = 0;
  int failures = 0;
};

Timing TimeEach(const Corpus& corpus, const std::function<int(const fs::path&)>& run) {
  Timing timing;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& file : corpus.files) {
    if (run(file) != 0) ++timing.failures;
  }
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return timing;
}

void PrintRow(const char* name, const Corpus& corpus, const Timing& timing) {
  std::printf("%-40s %9.2f s %12.0f lines/s  (%d files with a problem)\n", name, timing.seconds,
              timing.seconds > 0 ? static_cast<double>(corpus.lines) / timing.seconds : 0.0,
              timing.failures);
}

bool HasProgram(const char* name) {
  const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Single-quotes `text` for the shell, so that no file name can change the command.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int RunPeer(const std::string& command_prefix, const fs::path& file) {
  const std::string command =
      command_prefix + " " + ShellQuoted(file.string()) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? 0 : 1;
}

void TimePeers(const Corpus& corpus, const fs::path& scratch) {
  if (HasProgram("gfortran")) {
    PrintRow("gfortran -fsyntax-only", corpus, TimeEach(corpus, [](const fs::path& file) {
               return RunPeer("gfortran -fsyntax-only", file);
             }));
  } else {
    std::printf("gfortran -fsyntax-only: skipped, gfortran is not installed\n");
  }
  if (HasProgram("f2c")) {
    const std::string prefix = "f2c -d " + ShellQuoted(scratch.string());
    PrintRow("f2c", corpus,
             TimeEach(corpus, [&](const fs::path& file) { return RunPeer(prefix, file); }));
  } else {
    std::printf("f2c: skipped, f2c is not installed\n");
  }
}

int Run(const fs::path& lapack) {
  const Corpus corpus = CollectCorpus(lapack);
  if (corpus.files.empty()) {
    std::fprintf(stderr, "bench_frontend: no Fortran files below %s/SRC or %s/BLAS/SRC\n",
                 lapack.c_str(), lapack.c_str());
    return 1;
  }
  std::printf("%zu files, %ld lines\n", corpus.files.size(), corpus.lines);
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    std::fprintf(stderr, "bench_frontend: cannot open /dev/null\n");
    return 1;
  }
  PrintRow("korvex read + parse + export", corpus,
           TimeEach(corpus, [&](const fs::path& file) { return ProcessFile(file, false, sink); }));
  std::fclose(sink);
  PrintRow("korvex read + parse + type-check", corpus,
           TimeEach(corpus, [](const fs::path& file) { return ProcessFile(file, true, nullptr); }));
  std::error_code error;
  const fs::path scratch = fs::temp_directory_path(error) / "korvex_bench_frontend";
  fs::create_directories(scratch, error);
  TimePeers(corpus, scratch);
  fs::remove_all(scratch, error);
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
