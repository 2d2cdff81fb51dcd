// AttributedFile: a file (a program's composition, a module) whose derived
// data are attributes. Attributes are attached by name: found in memory,
// read from the file's cache while still valid, or computed. They are
// detached with a flush spec, saved into the cache, and finalized when the
// last opener of the file closes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "repository/attribute.h"
#include "repository/attribute_constructor.h"
#include "repository/attribute_table.h"
#include "repository/file_time_stamp.h"
#include "repository/object.h"
#include "repository/repository_context.h"

namespace korvex {

enum CacheFlushSpec {
  // A detached attribute with no users stays in memory until its file closes.
  CACHE_FLUSH_LRU = 0,
  // It is saved if needed and removed from memory at once.
  CACHE_FLUSH_IMMEDIATE = 1,
};

class AttributedFile;

// The state of an open file.
struct AttributedFileS {
  int flushOnDetachIfPositive = 0;
  std::string referenceFilePathName;
  std::string uniqueNameInContext;
  AttributedFile* parent = nullptr;  // not owned
  RepositoryContext reposContext;
  AttributeTable* attrTable = nullptr;  // shared through TheAttributeTables()
  FileTimeStamp timeStamp;
  // The file's modification time in nanoseconds when it was opened.
  std::int64_t openedModificationNs = -1;
  bool closeInProgress = false;
  // Attributes that left the table while closing but still have users; each
  // is finalized by its last detach.
  std::vector<std::unique_ptr<Attribute>> orphans;
};

class AttributedFile : public Object {
 public:
  AttributedFile();
  // Closes the file when it is open. A class that overrides Close must
  // close in its own destructor for its override to run.
  ~AttributedFile() override;

  virtual const AttributeConstructorRegistry& GetAttributeConstructorRegistry() const = 0;
  // The latest modification time of everything the content depends on; 0
  // means the file's own modification time is used.
  virtual std::time_t GetLastModificationTime() { return 0; }
  // 0, or -1 when the file does not exist (the object stays unopened).
  virtual int Open(std::string_view path, AttributedFile* parent);
  // 0 when not open, else the result of closing the repository context.
  virtual int Close();

  bool IsOpen() const { return state_ != nullptr; }
  const char* ReferenceFilePathName() const;  // null when not open
  const char* UniqueNameInContext() const;    // null when not open
  AttributedFile* Parent() const;
  FileTimeStamp GetTimeStamp() const;  // the null stamp when not open
  const RepositoryContext* GetRepositoryContext() const;

  // Null when not open, when the computation failed, or (with a report)
  // when the name is not registered for the file class.
  Attribute* AttachAttribute(std::string_view name) { return AttachAttribute(name, true); }
  // checkStamps false skips the time-stamp part of the validity check; only
  // the attribute that decides the stamp itself needs that.
  Attribute* AttachAttribute(std::string_view name, bool checkStamps);
  template <typename T>
  T* AttachAttributeAs(std::string_view name, bool checkStamps = true) {
    return static_cast<T*>(AttachAttribute(name, checkStamps));
  }
  // 0, or -1 when the file is not open or the attribute is null.
  int DetachAttribute(Attribute* attribute, CacheFlushSpec spec);
  // Detaches (CACHE_FLUSH_IMMEDIATE) the attribute of that name when it is
  // in memory without users.
  void DetachAttributeIfUnreferenced(std::string_view name);
  // Writes the header and the data file; 0 on success. A cache file that
  // cannot be created ends the run with the fatal error report.
  int SaveAttribute(Attribute* attribute);
  // Saves, in table order, every attribute that needs saving; 0 or -1.
  int SaveAllNewAttributes();

 private:
  enum class CacheRead { kRead, kNotCached, kReadFailed };

  CacheRead ReadFromCache(Attribute& attribute, bool checkStamps);
  CacheRead OpenCachedData(const Attribute& attribute, bool checkStamps, FormattedFile& data);
  Attribute* ComputeAttached(Attribute* attribute);
  Attribute* EnterNewAttribute(std::string_view name, bool& enteredMeanwhile);
  Attribute* RecreateAfterFailedRead(Attribute* failed, bool& complete);
  void FinalizeDetached(Attribute* attribute);
  void EmptyTable(AttributeTable& table);
  void HandOverAttributes(AttributeTable& table);
  void KeepOrphansAlive();
  // This file, then each ancestor.
  std::vector<const AttributedFile*> Chain() const;
  std::vector<FileTimeStamp> StampChain() const;
  bool ChangedSinceOpened() const;
  bool ChangedWithinTheSecondOfSaving(const std::string& headerPath) const;

  std::unique_ptr<AttributedFileS> state_;
};

}  // namespace korvex
