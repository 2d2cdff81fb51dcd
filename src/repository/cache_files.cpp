// Locks and temporary files of the shared cache.
#include "repository/cache_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "repository/repository_context.h"

namespace korvex {
namespace {

// Serialises work on a cache directory between processes with flock, and creates temporaries
// beside the file they are meant for. The lock is tried without blocking until a deadline, and a
// caller that does not get it continues with Held() false.
constexpr const char* kLockName = ".lock";
constexpr const char* kTemporaryPattern = ".tmp-XXXXXX";
constexpr auto kLockPatience = std::chrono::seconds(10);

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // The slash is kept, so "a/b" gives "a/", and a bare name gives "", meaning the working
  // directory.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

mode_t NewFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

CacheDirectoryLock::CacheDirectoryLock(const std::string& cacheDirectory) {
  std::string lockPath = cacheDirectory;
  if (!lockPath.empty() && lockPath.back() != '/') lockPath += '/';
  lockPath += kLockName;
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  auto pause = std::chrono::microseconds(100);
  while (!(held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
    // Waiting helps only against another holder or an interrupting signal.
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "Cache directory %s stays locked by another run; going on without it.\n",
                   cacheDirectory.c_str());
      return;
    }
    std::this_thread::sleep_for(pause);
    // The pause doubles from 100 up to 25600 microseconds, the first value not below 20 ms.
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

CacheDirectoryLock::~CacheDirectoryLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

std::string CreateUniqueTemporary(const std::string& path) {
  const std::string pattern = DirectoryOf(path) + kTemporaryPattern;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp writes the chosen name over the X's, hence the writable, terminated copy.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  fchmod(fd, NewFileMode());
  close(fd);
  return name.data();
}

int DeleteIfPresent(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return DeleteCacheFile(path);
}

}  // namespace korvex
