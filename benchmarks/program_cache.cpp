// Cold and warm opening of a large program: the MINPACK corpus and LAPACK's
// SRC and BLAS/SRC as one composition, opened once over an empty cache and
// once more over the cache the first run left. A warm run should be at least
// ten times faster than a cold one.
//
//   bench_program_cache CORPUS_DIR [MAX_MODULES]
//
// CORPUS_DIR is where scripts/fetch-fortran-corpus put the corpus; MAX_MODULES
// limits the program to its first modules (handy for profiling).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/parse_errors_mod_attr.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct CorpusFolder {
  const char* path;
  bool withSubfolders;  // LAPACK's subfolders hold variants of the same routines
};
constexpr CorpusFolder kCorpusFolders[] = {
    {"minpack", true}, {"lapack/SRC", false}, {"lapack/BLAS/SRC", false}};

template <class Iterator>
void AddFortranFiles(Iterator files, std::vector<fs::path>& found) {
  for (const auto& entry : files) {
    if (entry.is_regular_file() && entry.path().extension() == ".f") {
      found.push_back(fs::absolute(entry.path()));
    }
  }
}

// The Fortran files of each corpus folder, sorted for a stable order.
std::vector<fs::path> CorpusModules(const fs::path& corpus, std::size_t limit) {
  std::vector<fs::path> modules;
  for (const CorpusFolder& folder : kCorpusFolders) {
    std::vector<fs::path> found;
    std::error_code error;
    if (folder.withSubfolders) {
      AddFortranFiles(fs::recursive_directory_iterator(corpus / folder.path, error), found);
    } else {
      AddFortranFiles(fs::directory_iterator(corpus / folder.path, error), found);
    }
    std::sort(found.begin(), found.end());
    modules.insert(modules.end(), found.begin(), found.end());
  }
  if (modules.size() > limit) modules.resize(limit);
  return modules;
}

struct OpenResult {
  double seconds = 0;
  int status = 0;
  int errors = 0;
};

// One run, as a new process would make it: open, then destroy (which saves).
OpenResult OpenProgram(const std::string& composition) {
  const auto start = std::chrono::steady_clock::now();
  OpenResult result;
  {
    Composition program;
    result.status = program.Open(composition, nullptr);
    result.errors = program.errors().Size();
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// Calls `work` with standard error sent to a log file: the runs announce
// every module they read.
template <class Work>
auto Quietly(const fs::path& log, Work work) {
  std::fflush(stderr);
  const int saved = dup(2);
  std::FILE* sink = std::fopen(log.c_str(), "w");
  if (sink != nullptr) dup2(fileno(sink), 2);
  auto result = work();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  if (sink != nullptr) std::fclose(sink);
  return result;
}

void BindCache(const char* name) {
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  GlobalBindingOpt->AddBinding("AD_CACHE", name);
}

void WriteComposition(const fs::path& composition, const std::vector<fs::path>& modules) {
  std::ofstream out(composition);
  for (const fs::path& module : modules) out << module.string() << "\n";
}

// The modules that parse: a module with parse errors stops a program's
// checks, so a warm run over it would measure almost nothing. Screened over
// a cache of its own, so that the measured cold run starts empty.
std::vector<fs::path> ModulesThatParse(const fs::path& composition) {
  BindCache("screen");
  std::vector<fs::path> good;
  Composition program;
  program.Open(composition.string(), nullptr);
  for (CompModulesIterator it(program); it.Current() != nullptr; ++it) {
    AttributedFile& module = *it.Current();
    Attribute* attribute = module.AttachAttribute(kParseErrorsFortModAttr);
    const auto* errors = dynamic_cast<const ParseErrorsFortModAttr*>(attribute);
    if (errors != nullptr && errors->oss.Size() == 0)
      good.emplace_back(module.ReferenceFilePathName());
    if (attribute != nullptr) module.DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE);
  }
  return good;
}

int Run(const fs::path& corpus, std::size_t limit) {
  const std::vector<fs::path> modules = CorpusModules(corpus, limit);
  if (modules.empty()) {
    std::fprintf(stderr, "No Fortran files under %s\n", corpus.c_str());
    return 1;
  }
  char pattern[] = "/tmp/korvex-bench-cache-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  fs::current_path(work);
  const fs::path composition = work / "corpus.cmp";
  WriteComposition(composition, modules);
  const std::vector<fs::path> parsing =
      Quietly(work / "screen.log", [&] { return ModulesThatParse(composition); });
  WriteComposition(composition, parsing);
  BindCache("cache");

  const OpenResult cold =
      Quietly(work / "cold.log", [&] { return OpenProgram(composition.string()); });
  const OpenResult warm =
      Quietly(work / "warm.log", [&] { return OpenProgram(composition.string()); });
  std::printf("modules: %zu, of which %zu parse and form the program\n", modules.size(),
              parsing.size());
  std::printf("cold: %.3f s (open %d, %d errors)\n", cold.seconds, cold.status, cold.errors);
  std::printf("warm: %.3f s (open %d, %d errors)\n", warm.seconds, warm.status, warm.errors);
  std::printf("cold/warm: %.1f\n", warm.seconds > 0 ? cold.seconds / warm.seconds : 0.0);
  std::printf("logs and cache in %s\n", work.c_str());
  GlobalBindingOpt.reset();
  return 0;
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [MAX_MODULES]\n", argv[0]);
    return 2;
  }
  std::size_t limit = static_cast<std::size_t>(-1);
  if (argc == 3) limit = std::strtoul(argv[2], nullptr, 10);
  return korvex::Run(std::filesystem::absolute(argv[1]), limit);
}
