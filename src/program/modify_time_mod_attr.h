// ModifyTimeModAttr: the modification times of a module's source file and
// of every file it includes, as recorded when the module was last read. The
// module's time stamp is the latest of them, so that editing an include file
// makes the module's cached attributes stale even though the source file
// itself is unchanged.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "repository/attribute.h"
#include "util/named_object_table.h"

namespace korvex {

inline constexpr const char* kModifyTimeModAttr = "ModifyTimeModAttr";

// A file that could not be read when it was recorded (a missing include
// file): its appearance later is a change too.
inline constexpr std::time_t kNoModificationTime = -1;

// One file: its path and its modification time when recorded, with the
// inode and the time in nanoseconds, which tell a file replaced by one of
// the same time, or edited again within the same second.
class ModTimeEntry : public NamedObject {
 public:
  ModTimeEntry() = default;
  // The file as it is now.
  explicit ModTimeEntry(std::string path);
  const char* ClassName() const override { return "ModTimeEntry"; }
  // The time, then the inode and the nanosecond time.
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;
  // Whether the file on disk is still the one recorded.
  bool Unchanged() const;

  std::time_t modTime = kNoModificationTime;
  unsigned long inode = 0;
  long modTimeNs = -1;
};

class ModInfoTable : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ModInfoTable"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<ModTimeEntry>();
  }
};

struct ModifyTimeModAttrS {
  ModInfoTable ht;
};

class ModifyTimeModAttr : public Attribute {
 public:
  explicit ModifyTimeModAttr(AttributedFile* file)
      : Attribute(file), hidden_(std::make_unique<ModifyTimeModAttrS>()) {}

  bool DependentOptionUpCall(std::string_view) const override { return false; }
  // Records the source file and its include files, then saves at once: the
  // module's stamp is decided before any other attribute is saved.
  int ComputeUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  // The latest recorded time; records the files again first when any of
  // them changed since. 0 when nothing could be recorded.
  std::time_t GetLastModificationTime();

  // True after GetLastModificationTime found a file changed while the
  // latest time stayed the same: the module's stamp does not show it.
  bool ChangedUnseen() const { return changedUnseen_; }

  const ModInfoTable& Table() const { return hidden_->ht; }

 private:
  int Record();
  bool IsStale() const;

  std::time_t Latest() const;

  std::unique_ptr<ModifyTimeModAttrS> hidden_;
  bool changedUnseen_ = false;
};

// The file's modification time in seconds; kNoModificationTime when it
// cannot be read.
std::time_t ModificationTimeOf(std::string_view path);

}  // namespace korvex
