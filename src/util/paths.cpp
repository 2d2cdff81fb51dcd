// File-name helpers.
#include "util/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace korvex {

// Splits, joins and tests slash-separated names through plain string work and POSIX calls.
// LastPathComponent and DirectoryPart both cut at the last '/', and the directory part keeps that
// slash, so the two results put together give the path back. JoinPath and WorkingDirectory take
// their closing slash from WithTrailingSlash, while MakeDirectories asks IsDirectory what is still
// missing.
std::string LastPathComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirectoryPart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string WithTrailingSlash(std::string_view dir) {
  std::string result(dir);
  // Empty stays empty, because a lone '/' would turn "no directory" into the root.
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (dir.empty()) return std::string(name);
  return WithTrailingSlash(dir) + std::string(name);
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return WithTrailingSlash(buffer.data());
}

bool IsDirectory(std::string_view path) {
  struct stat info {};
  return stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(std::string_view path) {
  struct stat info {};
  return stat(std::string(path).c_str(), &info) == 0;
}

int MakeDirectories(std::string_view dir) {
  std::string path(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return -1;
  if (IsDirectory(path)) return 0;
  // Create each missing ancestor from the top down.
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    // For "a/b/c" the prefixes are "a" and "a/b"; searching from 1 keeps a leading '/' from giving
    // an empty prefix.
    const std::string prefix = path.substr(0, pos);
    if (!IsDirectory(prefix) && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  // mkdir also gives EEXIST for a plain file of that name, so this last test decides.
  return IsDirectory(path) ? 0 : -1;
}

}  // namespace korvex
