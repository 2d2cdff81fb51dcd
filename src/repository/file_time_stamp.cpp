// File time stamps: reading them from disk, comparing and persisting them.
#include "repository/file_time_stamp.h"

#include <sys/stat.h>

#include <string>

#include "util/formatted_file.h"
#include "util/reports.h"

namespace korvex {

// Takes a file's identity from stat and persists it as two integers, time before inode. Inode 0
// marks the null stamp, which a failed stat also yields, so callers test IsNull before they
// compare stamps or set a time.
FileTimeStamp FileTimeStamp::OfFile(std::string_view path) {
  struct stat info {};
  if (stat(std::string(path).c_str(), &info) != 0) return {};
  return {info.st_mtime, info.st_ino};
}

void FileTimeStamp::SetTime(std::time_t lmtime) {
  KORVEX_ASSERT(!IsNull());
  lmtime_ = lmtime;
}

bool FileTimeStamp::operator==(const FileTimeStamp& other) const {
  KORVEX_ASSERT(!IsNull() && !other.IsNull());
  return lmtime_ == other.lmtime_ && inode_ == other.inode_;
}

int FileTimeStamp::Write(FormattedFile& file) const {
  if (file.Write(static_cast<long>(lmtime_)) != 0) return -1;
  return file.Write(static_cast<unsigned long>(inode_));
}

int FileTimeStamp::Read(FormattedFile& file) {
  long lmtime = 0;
  unsigned long inode = 0;
  // Reading into locals leaves the stamp unchanged when either item fails.
  if (file.Read(lmtime) != 0 || file.Read(inode) != 0) return -1;
  lmtime_ = static_cast<std::time_t>(lmtime);
  inode_ = static_cast<ino_t>(inode);
  return 0;
}

std::int64_t ModificationTimeNs(std::string_view path) {
  struct stat info {};
  if (stat(std::string(path).c_str(), &info) != 0) return -1;
  // Widened before multiplying, so the product is computed in 64 bits; 2 s and 5 ns give
  // 2000000005.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace korvex
