// Runs that overlap on one cache, as build systems start them: two korvex
// processes started together on the same program and cache directory must
// each print what a lone run prints, and a third run afterwards must find
// everything in the cache (it prints what a warm lone run prints and
// rewrites nothing) with the same result. Repeated many times, since a race
// shows only now and then. Check-only runs of a generated program and of
// MINPACK (downloaded at test time), and translating runs of the example
// program into one output folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

fs::path Korvex() { return fs::path(KORVEX_BIN_DIR) / "korvex"; }
fs::path SiteDefaults() {
  return fs::path(KORVEX_TEST_FIXTURES).parent_path().parent_path() / "share" / "korvex";
}

// Starts korvex in `work` with `args`, its standard error into `errFile`
// (knapp is found beside korvex); returns the process id.
pid_t StartKorvex(const fs::path& work, const fs::path& errFile,
                  const std::vector<std::string>& args) {
  const std::string home = "HOME=" + work.string();
  const std::string adHome = "AD_HOME=" + SiteDefaults().string();
  const std::string path = "PATH=" + std::string(KORVEX_BIN_DIR) + ":/usr/bin:/bin";
  std::vector<const char*> argv = {"korvex"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_WRONLY);
  if (err < 0 || null < 0 || chdir(work.c_str()) != 0) _exit(127);
  dup2(err, 2);
  dup2(null, 1);
  const char* env[] = {home.c_str(), adHome.c_str(), path.c_str(), nullptr};
  execve(Korvex().c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(env));
  _exit(127);
}

// A check-only run of prog.cmp in `work`.
pid_t StartCheck(const fs::path& work, const fs::path& errFile) {
  return StartKorvex(work, errFile, {"AD_PROG=prog.cmp", "AD_CHECK_COMPOSITION=true"});
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard error without the progress lines that name each module whose
// text is read: a run prints them only for what it does not find cached,
// and a run that overlaps another finds part of its work done.
std::string WithoutProgress(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (line.rfind("Adding module ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

struct CacheFile {
  ino_t inode;
  fs::file_time_type modified;
  bool operator==(const CacheFile&) const = default;
};

// Every file of the cache with its inode and time: a file saved again gets
// a new inode. The program-wide interface check is saved by every run on
// purpose, so it is left out.
std::map<std::string, CacheFile> CacheSnapshot(const fs::path& cache) {
  std::map<std::string, CacheFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.find("NeedProvCompAttr") != std::string::npos) continue;
    struct stat status {};
    if (stat(entry.path().c_str(), &status) != 0) continue;
    files[entry.path().string()] = {status.st_ino, entry.last_write_time()};
  }
  return files;
}

std::vector<std::string> Temporaries(const fs::path& cache) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    if (entry.path().filename().string().rfind(".tmp", 0) == 0) left.push_back(entry.path());
  }
  return left;
}

// Runs `rounds` rounds over the program in `work` (prog.cmp and its files).
void ExpectOverlappingRunsAgree(const fs::path& work, int rounds) {
  ASSERT_TRUE(fs::exists(Korvex())) << "korvex is not built";
  const fs::path cache = work / ".korvex-cache";
  const fs::path a = work / "a.err", b = work / "b.err", c = work / "c.err";
  fs::remove_all(cache);
  ASSERT_EQ(Wait(StartCheck(work, a)), 0) << Slurp(a);
  const std::string lone = WithoutProgress(Slurp(a));
  ASSERT_NE(lone.find("Program appears to be correct and consistent."), std::string::npos) << lone;
  ASSERT_EQ(Wait(StartCheck(work, c)), 0);
  const std::string warm = Slurp(c);
  EXPECT_EQ(warm.find("Adding module "), std::string::npos) << warm;

  for (int round = 1; round <= rounds; ++round) {
    fs::remove_all(cache);
    const pid_t first = StartCheck(work, a);
    const pid_t second = StartCheck(work, b);
    const int firstStatus = Wait(first), secondStatus = Wait(second);
    const auto before = CacheSnapshot(cache);
    const int thirdStatus = Wait(StartCheck(work, c));
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(secondStatus, 0);
    EXPECT_EQ(thirdStatus, 0);
    EXPECT_EQ(WithoutProgress(Slurp(a)), lone);
    EXPECT_EQ(WithoutProgress(Slurp(b)), lone);
    EXPECT_EQ(Slurp(c), warm);
    EXPECT_TRUE(CacheSnapshot(cache) == before) << "the third run saved again";
    EXPECT_EQ(Temporaries(cache), std::vector<std::string>());
    if (testing::Test::HasFailure()) return;
  }
}

fs::path FreshDirectory(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvex-concurrent-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A chain of modules: each routine updates a common block and calls the
// next, and a main program starts the chain.
void WriteChainProgram(const fs::path& work, int modules) {
  std::string composition = "main.f\n";
  WriteFile(work / "main.f",
            "      PROGRAM MAIN\n      REAL X\n      X = 1.0\n      CALL S1(X)\n      END\n");
  for (int i = 1; i <= modules; ++i) {
    const std::string name = "s" + std::to_string(i);
    std::string text = "      SUBROUTINE S" + std::to_string(i) + "(X)\n" +
                       "      REAL X, W(10)\n      INTEGER N\n      COMMON /BLK/ W, N\n" +
                       "      X = X * 2.0 + W(1)\n      N = N + 1\n";
    if (i < modules) text += "      CALL S" + std::to_string(i + 1) + "(X)\n";
    text += "      END\n";
    WriteFile(work / (name + ".f"), text);
    composition += name + ".f\n";
  }
  WriteFile(work / "prog.cmp", composition);
}

TEST(ConcurrentRunsTest, OverlappingChecksOfAGeneratedProgramAgree) {
  const fs::path work = FreshDirectory("chain");
  WriteChainProgram(work, 16);
  ExpectOverlappingRunsAgree(work, 12);
  if (!HasFailure()) fs::remove_all(work);
}

TEST(ConcurrentRunsTest, OverlappingChecksOfMinpackAgree) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const fs::path work = FreshDirectory("minpack");
  std::string composition;
  for (const fs::path& file : FortranFiles(fs::path(corpus) / "minpack", false)) {
    fs::copy_file(file, work / file.filename());
    composition += file.filename().string() + "\n";
  }
  WriteFile(work / "prog.cmp", composition);
  ExpectOverlappingRunsAgree(work, 8);
  if (!HasFailure()) fs::remove_all(work);
}

// The generated files of a translating run (the state files that record
// what a translation was made from are written by every run and left out):
// name -> text, and name -> inode and time. The texts leave out the copy of
// the previous translation (`~`), which a run overlapping another may find.
std::map<std::string, std::string> GeneratedTexts(const fs::path& out) {
  std::map<std::string, std::string> texts;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".", 0) != 0 && name.back() != '~') texts[name] = Slurp(entry.path());
  }
  return texts;
}

std::map<std::string, CacheFile> GeneratedSnapshot(const fs::path& out) {
  std::map<std::string, CacheFile> files;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    struct stat status {};
    if (name.rfind(".", 0) == 0 || stat(entry.path().c_str(), &status) != 0) continue;
    files[name] = {status.st_ino, entry.last_write_time()};
  }
  return files;
}

// Two translating runs of the example program on one cache and one output
// folder: both succeed with a lone run's messages and leave a lone run's
// derivative code; a third run rewrites none of it.
TEST(ConcurrentRunsTest, OverlappingTranslationsAgree) {
  ASSERT_TRUE(fs::exists(Korvex())) << "korvex is not built";
  const fs::path work = FreshDirectory("translate");
  const fs::path example =
      fs::path(KORVEX_TEST_FIXTURES).parent_path().parent_path() / "examples" / "newton";
  for (const char* file : {"broyden.f", "driver.f", "newton.cmp"}) {
    fs::copy_file(example / file, work / file);
  }
  const std::vector<std::string> args = {"AD_PROG=newton.cmp", "AD_TOP=broydn",
                                         "AD_IVARS=x",         "AD_OVARS=f",
                                         "AD_PMAX=10",         "AD_OUTPUT_DIR=out"};
  const fs::path cache = work / ".korvex-cache", out = work / "out";
  const fs::path a = work / "a.err", b = work / "b.err", c = work / "c.err";
  ASSERT_EQ(Wait(StartKorvex(work, a, args)), 0) << Slurp(a);
  const std::string lone = WithoutProgress(Slurp(a));
  const auto code = GeneratedTexts(out);
  ASSERT_TRUE(code.count("g_broyden.f")) << lone;
  for (int round = 1; round <= 8; ++round) {
    fs::remove_all(cache);
    fs::remove_all(out);
    const pid_t first = StartKorvex(work, a, args);
    const pid_t second = StartKorvex(work, b, args);
    const int firstStatus = Wait(first), secondStatus = Wait(second);
    const auto written = GeneratedSnapshot(out);
    const int thirdStatus = Wait(StartKorvex(work, c, args));
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(firstStatus, 0) << Slurp(a);
    EXPECT_EQ(secondStatus, 0) << Slurp(b);
    EXPECT_EQ(thirdStatus, 0) << Slurp(c);
    EXPECT_EQ(WithoutProgress(Slurp(a)), lone);
    EXPECT_EQ(WithoutProgress(Slurp(b)), lone);
    EXPECT_TRUE(GeneratedTexts(out) == code);
    EXPECT_TRUE(GeneratedSnapshot(out) == written) << "the third run wrote the code again";
    EXPECT_EQ(Temporaries(cache), std::vector<std::string>());
    if (HasFailure()) return;
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace korvex
