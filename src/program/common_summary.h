// Common-block summaries: for each procedure and ENTRY of a module, every
// common block it declares with the block's size as laid out there and the
// pieces of the block its statements mention. The common-block analysis
// starts from these, and the program checks compare the sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "program/local_global_ref.h"
#include "util/named_object_table.h"

namespace korvex {

class FormattedFile;
class FortTree;

class ProcCommonSummariesEntry : public NamedObject {
 public:
  // An empty entry, filled by reading.
  ProcCommonSummariesEntry() = default;
  ProcCommonSummariesEntry(std::string blockName, std::uint32_t size)
      : NamedObject(std::move(blockName)), size_(size) {}

  const char* ClassName() const override { return "ProcCommonSummariesEntry"; }
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;
  void DumpUpCall() const override;

  std::uint32_t Size() const { return size_; }
  const std::string& Name() const { return name(); }
  // Records a piece of the block; a piece already recorded keeps its index.
  void Mentioned(std::string_view leader, std::int32_t offset, std::uint32_t size);
  bool IsMentioned(std::string_view leader, std::int32_t offset, std::uint32_t size) const;
  const LocalGlobalRefMap& GetGlobalInfo() const { return map_; }

 private:
  std::uint32_t size_ = 0;
  LocalGlobalRefMap map_;
};

// The common blocks of one procedure, keyed by block name ("/name/", "//").
class ProcCommonSummaries : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ProcCommonSummaries"; }
  std::unique_ptr<NamedObject> NewEntry() const override;
};

class ProcCommonSummary : public NamedObject {
 public:
  ProcCommonSummary() = default;
  explicit ProcCommonSummary(std::string name) : NamedObject(std::move(name)) {}

  const char* ClassName() const override { return "ProcCommonSummary"; }
  int WriteUpCall(FormattedFile& file) const override { return cs_.Write(file); }
  int ReadUpCall(FormattedFile& file) override { return cs_.Read(file); }
  void DumpUpCall() const override { cs_.Dump(); }

  const std::string& Name() const { return name(); }
  const ProcCommonSummaries& GetSummaries() const { return cs_; }
  ProcCommonSummaries& GetSummaries() { return cs_; }
  // Null when the procedure does not declare the block.
  ProcCommonSummariesEntry* GetEntryForCommon(std::string_view blockName) const {
    return static_cast<ProcCommonSummariesEntry*>(cs_.QueryEntry(blockName));
  }

 private:
  ProcCommonSummaries cs_;
};

// One summary per procedure and ENTRY, keyed by name, in source order.
class ModuleCommonSummaries : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "ModuleCommonSummaries"; }
  std::unique_ptr<NamedObject> NewEntry() const override;
  ProcCommonSummary* Lookup(std::string_view name) const {
    return static_cast<ProcCommonSummary*>(QueryEntry(name));
  }
};

// The common-block summaries of a checked tree; empty for a tree without root.
std::unique_ptr<ModuleCommonSummaries> CollectCommonSummaries(FortTree& tree);

}  // namespace korvex
