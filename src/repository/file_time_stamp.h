// FileTimeStamp: what identifies one version of a file on disk, its
// modification time (seconds) and its inode number. A cached attribute is
// valid only while the stamps of its file and of every enclosing file are
// the ones recorded with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string_view>

namespace korvex {

class FormattedFile;

class FileTimeStamp {
 public:
  FileTimeStamp() = default;  // the null stamp (0, 0)
  FileTimeStamp(std::time_t lmtime, ino_t inode) : lmtime_(lmtime), inode_(inode) {}

  // The stamp of a file on disk; the null stamp when it cannot be read.
  static FileTimeStamp OfFile(std::string_view path);

  std::time_t lmtime() const { return lmtime_; }
  ino_t inode() const { return inode_; }
  bool IsNull() const { return inode_ == 0; }

  // Setting the time of a null stamp is an assertion report.
  void SetTime(std::time_t lmtime);

  // Both stamps must be non-null (assertion report otherwise).
  bool operator==(const FileTimeStamp& other) const;

  // lmtime, then inode, each as an integer item.
  int Write(FormattedFile& file) const;
  int Read(FormattedFile& file);

 private:
  std::time_t lmtime_ = 0;
  ino_t inode_ = 0;
};

// The modification time of a file in nanoseconds; -1 when it cannot be
// read. Stamps keep whole seconds; this finer time tells apart changes made
// within the second in which a cached value was saved.
std::int64_t ModificationTimeNs(std::string_view path);

}  // namespace korvex
