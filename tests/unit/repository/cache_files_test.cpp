// Files shared by runs that overlap on one cache: temporary names of a
// process's own, deletions that do not mind a file already gone, and the
// directory lock that other processes see.
#include "repository/cache_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace korvex {
namespace {

namespace fs = std::filesystem;

class CacheFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvex-cache-files-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CacheFilesTest, TemporariesAreNewFilesOfTheirOwnBesideThePath) {
  const std::string target = (dir_ / ":SomeAttr").string();
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = CreateUniqueTemporary(target);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).parent_path(), dir_);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  // Readable by others as an ordinary new file would be (umask permitting).
  const mode_t mask = umask(022);
  const std::string name = CreateUniqueTemporary(target);
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(CreateUniqueTemporary((dir_ / "missing" / ":X").string()), "");
}

TEST_F(CacheFilesTest, DeletingAFileAlreadyGoneIsQuiet) {
  const fs::path file = dir_ / ".:SomeAttr";
  std::ofstream(file) << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(DeleteIfPresent(file.string()), 0);
  EXPECT_EQ(DeleteIfPresent(file.string()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(file));
}

// Whether another process finds the lock file of dir taken.
bool LockedForOthers(const fs::path& dir) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((dir / ".lock").c_str(), O_RDWR);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CacheFilesTest, TheLockIsHeldForItsLifetimeOnly) {
  {
    const CacheDirectoryLock lock(dir_.string() + "/");
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(LockedForOthers(dir_));
  }
  EXPECT_FALSE(LockedForOthers(dir_));
  // Without a directory there is nothing to lock, and nothing waits.
  const CacheDirectoryLock none((dir_ / "missing").string());
  EXPECT_FALSE(none.Held());
}

}  // namespace
}  // namespace korvex
