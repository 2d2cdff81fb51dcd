// ComponentStampsCompAttr: the time stamps (time and inode) of every file a
// program is made of, as recorded when the program's cached attributes were
// last made. The program's own stamp holds only one time, so a module
// replaced by another file with the same modification time, or an edit
// within the same second, would leave it unchanged; comparing this record
// with the files on disk catches those changes, and the program's cached
// attributes are then dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repository/attribute.h"
#include "repository/file_time_stamp.h"
#include "util/named_object_table.h"

namespace korvex {

inline constexpr const char* kComponentStampsCompAttr = "ComponentStampsCompAttr";

using FileStamps = std::vector<std::pair<std::string, FileTimeStamp>>;

class ComponentStampEntry : public NamedObject {
 public:
  ComponentStampEntry() = default;
  ComponentStampEntry(std::string path, FileTimeStamp stamp)
      : NamedObject(std::move(path)), stamp(stamp) {}
  const char* ClassName() const override { return "ComponentStampEntry"; }
  int ReadUpCall(FormattedFile& file) override { return stamp.Read(file); }
  int WriteUpCall(FormattedFile& file) const override { return stamp.Write(file); }

  FileTimeStamp stamp;
};

class ComponentStampTable : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ComponentStampTable"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<ComponentStampEntry>();
  }
};

class ComponentStampsCompAttr : public Attribute {
 public:
  using Attribute::Attribute;

  bool DependentOptionUpCall(std::string_view) const override { return false; }
  // Records the stamps of the composition's files now and saves at once.
  int ComputeUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override { return table_.Write(file); }

  // True when the record differs from `now` in any file, order or stamp.
  bool DiffersFrom(const FileStamps& now) const;

 private:
  ComponentStampTable table_;
};

}  // namespace korvex
