// The real Fortran 77 corpus for tests (MINPACK and reference LAPACK),
// fetched into the build tree by the project's scripts/fetch-fortran-corpus
// on first use, and the helpers that list its files.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvex {

// The corpus directory, downloaded on first use; empty when that is
// impossible here (no apt, no network). Test programs run in parallel, so
// the download is serialised by a lock file beside it. What the fetch
// printed is kept in the file <dir>.log.
inline std::string FortranCorpusDirectory() {
  namespace fs = std::filesystem;
  const fs::path dir = KORVEX_CORPUS_DIR;
  if (fs::exists(dir / ".complete")) return dir.string();
  const fs::path tool = KORVEX_CORPUS_TOOL;
  if (!fs::exists(tool)) return {};
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  const std::string lock_path = dir.string() + ".lock";
  const int lock = open(lock_path.c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!fs::exists(dir / ".complete")) {
    const std::string command =
        "'" + tool.string() + "' '" + dir.string() + "' >'" + dir.string() + ".log' 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  if (lock >= 0) close(lock);  // releases the lock
  return fs::exists(dir / ".complete") ? dir.string() : std::string();
}

// Whether a corpus that cannot be had fails the test rather than skipping
// it: under CI a skipped corpus test would be a green run that tested
// nothing of real code.
inline bool CorpusIsRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// In a test body: skips the test (fails it under CI=true) when `corpus`,
// the result of FortranCorpusDirectory, is empty.
#define KORVEX_CORPUS_OR_SKIP(corpus)                                                            \
  do {                                                                                           \
    if (!(corpus).empty()) break;                                                                \
    if (::korvex::CorpusIsRequired()) {                                                          \
      FAIL() << "the Fortran corpus cannot be fetched (see " KORVEX_CORPUS_DIR ".log)";          \
    }                                                                                            \
    GTEST_SKIP() << "the Fortran corpus cannot be fetched here (see " KORVEX_CORPUS_DIR ".log)"; \
  } while (false)

// The ".f" files below dir (or directly in it), sorted by path.
inline std::vector<std::filesystem::path> FortranFiles(const std::filesystem::path& dir,
                                                       bool recursive) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  auto take = [&files](const fs::directory_entry& entry) {
    if (entry.is_regular_file() && entry.path().extension() == ".f") files.push_back(entry.path());
  };
  if (!fs::exists(dir)) return files;
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) take(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(dir)) take(entry);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The files the front end must accept: all of MINPACK and LAPACK's SRC,
// BLAS/SRC and INSTALL folders (callers leave out what is later Fortran).
inline std::vector<std::filesystem::path> FortranCorpusFiles(const std::string& corpus) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files = FortranFiles(fs::path(corpus) / "minpack", true);
  for (const char* folder : {"SRC", "BLAS/SRC", "INSTALL"}) {
    const std::vector<fs::path> more = FortranFiles(fs::path(corpus) / "lapack" / folder, false);
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

// The MINPACK files (with its test drivers) and the files of LAPACK's SRC
// and BLAS/SRC folders that f2c, a strict Fortran 77 compiler, accepts,
// sorted by path; empty when f2c is not installed. f2c takes a while over
// the whole corpus, so the list is kept in the corpus directory, as paths
// relative to it, once made.
inline std::vector<std::filesystem::path> F2cAcceptedFiles(const std::string& corpus) {
  namespace fs = std::filesystem;
  if (std::system("command -v f2c >/dev/null 2>&1") != 0) return {};
  const fs::path root(corpus);
  const fs::path list = root / ".f2c-accepted";
  const std::string lock_path = list.string() + ".lock";
  const int lock = open(lock_path.c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!fs::exists(list)) {
    std::vector<fs::path> files = FortranFiles(root / "minpack", true);
    for (const char* folder : {"lapack/SRC", "lapack/BLAS/SRC"}) {
      const std::vector<fs::path> more = FortranFiles(root / folder, false);
      files.insert(files.end(), more.begin(), more.end());
    }
    const fs::path output = root / ".f2c-output";
    fs::create_directories(output);
    std::ofstream accepted(list.string() + ".partial");
    for (const fs::path& file : files) {
      const std::string command =
          "f2c -w -d '" + output.string() + "' '" + file.string() + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) accepted << fs::relative(file, root).string() << "\n";
    }
    accepted.close();
    fs::remove_all(output);
    fs::rename(list.string() + ".partial", list);
  }
  if (lock >= 0) close(lock);  // releases the lock
  std::vector<fs::path> files;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) files.push_back(root / line);
  }
  return files;
}

}  // namespace korvex
