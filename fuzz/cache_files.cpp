// Fuzz target: every file of the cache that a run reads back, one at a time
// replaced by arbitrary bytes, then the program opened and checked, its
// module attributes (checked tree, module text, parse errors, interfaces,
// common blocks, times, procedure summaries) and its program attributes
// (component stamps, the three checks, the call graph) attached as a run
// does. The first byte of an input picks the cache file, the rest is its new
// content. A data file gets the checksum of its new bytes, so the readers
// themselves see the damage instead of the checksum turning it away; header
// files are read as they are.
//
// With KORVEX_FUZZ_SEEDS set to a folder, the seeds are written there
// first: every file of the cache of the fuzzed program, behind its picking
// byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "interproc/call_graph_comp_attr.h"
#include "options/binding_opt.h"
#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/fort_text_tree_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "program/modify_time_mod_attr.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program/proc_summaries_mod_attr.h"
#include "util/formatted_file.h"

using namespace korvex;
namespace fs = std::filesystem;

namespace {

// A small program with something for every attribute to hold: an include
// file, a common block, a function, calls with arguments, labels and loops.
constexpr fuzzing::SourceFile kProgram[] = {
    {"blk.inc",
     "      REAL X(10)\n"
     "      INTEGER N\n"
     "      COMMON /BLK/ X, N\n"},
    {"main.f",
     "      PROGRAM MAIN\n"
     "      INCLUDE 'blk.inc'\n"
     "      REAL F, Y\n"
     "      CALL INIT\n"
     "      CALL SOLVE(X, N)\n"
     "      Y = F(X(1))\n"
     "      IF (Y .GT. 1.0) THEN\n"
     "        Y = SQRT(Y)\n"
     "      ELSE\n"
     "        Y = 0.0\n"
     "      END IF\n"
     "      END\n"},
    {"init.f",
     "      SUBROUTINE INIT\n"
     "      INCLUDE 'blk.inc'\n"
     "      INTEGER I\n"
     "      CHARACTER*8 NAME\n"
     "      DATA NAME /'init'/\n"
     "      N = 10\n"
     "      DO 10 I = 1, N\n"
     "        X(I) = REAL(I)\n"
     "   10 CONTINUE\n"
     "      END\n"},
    {"solve.f",
     "      SUBROUTINE SOLVE(A, M)\n"
     "      INTEGER M\n"
     "      REAL A(M)\n"
     "      REAL F\n"
     "      INTEGER I\n"
     "      DO 20 I = 1, M\n"
     "        A(I) = F(A(I)) + A(1)**2\n"
     "   20 CONTINUE\n"
     "      END\n"
     "      REAL FUNCTION F(Y)\n"
     "      REAL Y\n"
     "      F = Y * Y\n"
     "      END\n"},
    {"prog.cmp", "main.f, init.f\nsolve.f  # the whole program\n"},
};

constexpr const char* kModuleAttributes[] = {
    kFortTreeModAttr, kFortTextTreeModAttr, kParseErrorsFortModAttr, kNeedProvModAttr,
    kCommonsModAttr,  kModifyTimeModAttr,   kProcSummariesModAttr,
};

using Snapshot = std::map<fs::path, std::string>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The checksum the cache keeps beside a data file (FNV-1a of its bytes).
void WriteChecksumOf(const fs::path& data, const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  FormattedFile file;
  if (file.Open((data.string() + ".sum").c_str(), "w") != 0) return;
  file.Write(static_cast<unsigned long>(hash));
  file.Close();
}

bool IsChecksum(const fs::path& path) { return path.extension() == ".sum"; }
bool IsHeader(const fs::path& path) { return path.filename().string().rfind(".:", 0) == 0; }

// One run as a new process makes it: open, check, every attribute, the
// call graph, close (which saves what was recomputed).
void RunProgram() {
  Composition program;
  if (program.Open(fuzzing::ScratchDirectory() + "prog.cmp", nullptr) != 0) return;
  for (CompModulesIterator it(program); it.Current() != nullptr; ++it) {
    AttributedFile& module = *it.Current();
    for (const char* name : kModuleAttributes) {
      if (Attribute* attribute = module.AttachAttribute(name)) {
        module.DetachAttribute(attribute, CACHE_FLUSH_LRU);
      }
    }
  }
  if (program.errors().Size() == 0 && program.warnings().Size() == 0) {
    if (CallGraphCompAttr* graph = AttachCallGraphCompAttr(program)) {
      program.DetachAttribute(graph, CACHE_FLUSH_LRU);
    }
  }
}

Snapshot TakeSnapshot() {
  Snapshot files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator("cache", ec)) {
    if (entry.is_regular_file()) files[entry.path()] = ReadAll(entry.path());
  }
  return files;
}

void Restore(const Snapshot& files) {
  std::error_code ec;
  fs::remove_all("cache", ec);
  for (const auto& [path, bytes] : files) {
    fs::create_directories(path.parent_path(), ec);
    fuzzing::WriteBytes(path.string(), bytes);
  }
}

// The files an input may replace: every header and data file, in path order.
std::vector<fs::path> Fuzzable(const Snapshot& files) {
  std::vector<fs::path> paths;
  for (const auto& [path, bytes] : files) {
    if (!IsChecksum(path)) paths.push_back(path);
  }
  return paths;
}

const Snapshot& CleanCache() {
  static const Snapshot snapshot = [] {
    fuzzing::ScratchDirectory();
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_CACHE", "cache");
    GlobalBindingOpt->AddBinding("AD_SLICE", "rd");
    GlobalBindingOpt->AddBinding("AD_TOP", "MAIN");
    fuzzing::WriteAgedFiles(kProgram);
    RunProgram();
    return TakeSnapshot();
  }();
  return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Snapshot& clean = CleanCache();
  const char* seeds = std::getenv("KORVEX_FUZZ_SEEDS");
  if (seeds == nullptr) return 0;
  const std::vector<fs::path> paths = Fuzzable(clean);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string seed = std::string(1, char(i)) + clean.at(paths[i]);
    fuzzing::WriteBytes(std::string(seeds) + "/cache-" + std::to_string(i), seed);
  }
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Snapshot& clean = CleanCache();
  static const std::vector<fs::path> paths = Fuzzable(clean);
  if (size == 0 || paths.empty()) return 0;
  const fs::path& target = paths[data[0] % paths.size()];
  const std::string bytes(fuzzing::AsText(data + 1, size - 1));
  fuzzing::WriteBytes(target.string(), bytes);
  if (!IsHeader(target)) WriteChecksumOf(target, bytes);
  RunProgram();
  Restore(clean);
  return 0;
}
