// Files of the cache shared by runs that may overlap: a lock that makes a
// group of renames and opens in one cache directory look atomic to other
// processes, and temporary files that no other process can pick.
#pragma once

#include <string>

namespace korvex {

// An advisory lock on the file ".lock" of a cache directory, held for the
// object's lifetime. It is meant to be held briefly (a few renames, a few
// opens), so a run that cannot get it within a few seconds (a stopped peer)
// says so and goes on without it: every cache file is checked when read, so
// the worst that can follow is a value computed again. Without a lock file
// (a read-only cache directory) there is nothing to lock.
class CacheDirectoryLock {
 public:
  explicit CacheDirectoryLock(const std::string& cacheDirectory);
  ~CacheDirectoryLock();
  CacheDirectoryLock(const CacheDirectoryLock&) = delete;
  CacheDirectoryLock& operator=(const CacheDirectoryLock&) = delete;

  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Creates, exclusively, an empty file with a name of its own in the
// directory of `path` and returns that name; empty on failure. The file gets
// the permissions an ordinary new file would get.
std::string CreateUniqueTemporary(const std::string& path);

// Deletes the file when it is there. A file that is gone already, maybe
// deleted by another run meanwhile, is not a failure.
int DeleteIfPresent(const std::string& path);

}  // namespace korvex
