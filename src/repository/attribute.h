// Attribute: one datum derived from an attributed file (a tree, an error
// list, a summary...). It is computed on first demand, shared by reference
// count while in use, and written to and read back from the file's cache.
// Its name is the name under which its class is registered; a file holds at
// most one attribute of each name.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "repository/object.h"
#include "util/named_object_table.h"

namespace korvex {

class AttributedFile;
class FormattedFile;

class Attribute : public Object, public NamedObject {
 public:
  // Written into every cache header. Raise it whenever a change of korvex
  // alters what any attribute computes (analysis results, translation scripts,
  // checks): caches written before the upgrade are then recomputed instead of
  // giving derivative code of the old rules. 0x11111111 was the first.
  static constexpr int kDefaultSoftwareVersionId = 0x11111112;

  explicit Attribute(AttributedFile* file) : uplinkToFile_(file) {}
  ~Attribute() override = default;

  // The registered name unless a class says otherwise.
  const char* ClassName() const override { return name().c_str(); }

  // True when the cached value depends on the option of that name.
  virtual bool DependentOptionUpCall(std::string_view optionName) const = 0;
  // Computes the value; 0 on success.
  virtual int ComputeUpCall() = 0;
  // Called on every detach; attributes that hold others release them here.
  virtual void DetachUpCall() {}
  // A cached value written by another version is never read.
  virtual int SoftwareVersionId() const { return kDefaultSoftwareVersionId; }

  // The defaults report that the class has no persisted form and fail (1).
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;
  // "Attribute: %s rc=%d, ul=%x\n", then DumpUpCall().
  void Dump() const;

  void Attach() { ++referenceCount_; }
  // Returns the new count; a count of 0 stays 0.
  std::uint32_t Detach();
  std::uint32_t RefCount() const { return referenceCount_; }
  bool NeedsSaving() const { return needsSaving_; }
  void SetNeedsSaving() { needsSaving_ = true; }
  void ClearNeedsSaving() { needsSaving_ = false; }

  // ComputeUpCall; success marks the value as needing saving.
  int Compute();
  // The data file holds only what the class writes (no name in front).
  // Reading successfully clears needsSaving; writing clears it first.
  int Read(FormattedFile& file);
  int Write(FormattedFile& file);
  bool DependentOption(std::string_view optionName) const {
    return DependentOptionUpCall(optionName);
  }

  AttributedFile* File() const { return uplinkToFile_; }
  // Used when the file that created the attribute closes while another
  // opener of the same file keeps the attribute in memory.
  void SetFile(AttributedFile* file) { uplinkToFile_ = file; }

  // Saves the attribute through its file when it needs saving, then
  // destroys it.
  static void Finalize(std::unique_ptr<Attribute> attribute);

 private:
  std::uint32_t referenceCount_ = 0;
  bool needsSaving_ = false;
  AttributedFile* uplinkToFile_;  // not owned
};

}  // namespace korvex
