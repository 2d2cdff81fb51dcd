// CommonsCompAttr: every named common block of a program with the size it
// has where it was first met, and the routines that lay it out with another
// size.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "program/composition.h"
#include "util/named_object_table.h"
#include "util/string_set.h"

namespace korvex {

// Where a common block was first met and its size there.
struct CommonToSourceAndSizeTableEntryS {
  std::string source;  // module path
  std::string entry;   // routine name
  int size = 0;        // bytes
};

class CommonToSourceAndSizeTableEntry : public NamedObject {
 public:
  CommonToSourceAndSizeTableEntry() = default;
  CommonToSourceAndSizeTableEntry(std::string_view block, CommonToSourceAndSizeTableEntryS state)
      : NamedObject(std::string(block)), state_(std::move(state)) {}

  const char* ClassName() const override { return "CommonToSourceAndSizeTableEntry"; }
  // source, entry, size.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  const std::string& Source() const { return state_.source; }
  const std::string& Entry() const { return state_.entry; }
  int Size() const { return state_.size; }

 private:
  CommonToSourceAndSizeTableEntryS state_;
};

class CommonToSourceAndSizeTable : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "CommonToSourceAndSizeTable"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<CommonToSourceAndSizeTableEntry>();
  }
  CommonToSourceAndSizeTableEntry* GetEntry(std::string_view block) const {
    return static_cast<CommonToSourceAndSizeTableEntry*>(QueryEntry(block));
  }
};

class CommonToSourceAndSizeTableIterator {
 public:
  explicit CommonToSourceAndSizeTableIterator(const CommonToSourceAndSizeTable& table)
      : table_(table) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  CommonToSourceAndSizeTableEntry* Current() const {
    return static_cast<CommonToSourceAndSizeTableEntry*>(table_.GetEntryByIndex(position_));
  }

 private:
  const CommonToSourceAndSizeTable& table_;
  int position_ = 0;
};

class CommonsCompAttr : public CompositionCheckAttr {
 public:
  explicit CommonsCompAttr(AttributedFile* file) : CompositionCheckAttr(file) {}

  const OrderedSetOfStrings& CheckErrors() const override { return errs; }
  const OrderedSetOfStrings& CheckWarnings() const override { return noWarnings_; }

  bool DependentOptionUpCall(std::string_view optionName) const override;
  int ComputeUpCall() override;
  // errs, then commons.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  // One common block as routine `routine` of module `modulePath` lays it
  // out. The first occurrence is the reference for every later one; blank
  // common may differ in size.
  void AddCommonBlock(std::string_view modulePath, std::string_view routine, std::string_view block,
                      int size);
  // A module whose common-block summaries could not be computed.
  void ReportMissingSummaries(std::string_view modulePath);

  CommonToSourceAndSizeTable commons;
  OrderedSetOfStrings errs;

 private:
  OrderedSetOfStrings noWarnings_;
};

}  // namespace korvex
