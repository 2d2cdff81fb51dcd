// The attribute protocol: reference counts, the saving flag, and the default
// persistence of classes that have none.
#include "repository/attribute.h"

#include <cstdio>

#include "repository/attributed_file.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

// Implements how an attribute's value is computed, read, written and finally destroyed, with the
// needs-saving flag linking these steps. A successful Compute sets the flag, Read and Write clear
// it, and Finalize looks at it to decide whether to save. The default persistence calls only print
// a message and fail.
const char* FilePathOf(const AttributedFile* file) {
  const char* path = file != nullptr ? file->ReferenceFilePathName() : nullptr;
  return path != nullptr ? path : "(unopened file)";
}

}  // namespace

int Attribute::ReadUpCall(FormattedFile& /*file*/) {
  std::fprintf(stderr, "Default ReadUpCall() for attr %s of %s invoked.\n", name().c_str(),
               FilePathOf(uplinkToFile_));
  return 1;
}

int Attribute::WriteUpCall(FormattedFile& /*file*/) const {
  std::fprintf(stderr, "Default WriteUpCall() for attr %s of %s invoked.\n", name().c_str(),
               FilePathOf(uplinkToFile_));
  return 1;
}

void Attribute::Dump() const {
  std::fprintf(stderr, "Attribute: %s rc=%d, ul=%x\n", name().c_str(),
               static_cast<int>(referenceCount_),
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(uplinkToFile_)));
  DumpUpCall();
}

std::uint32_t Attribute::Detach() {
  if (referenceCount_ > 0) --referenceCount_;
  return referenceCount_;
}

int Attribute::Compute() {
  const int result = ComputeUpCall();
  // After a failure the flag keeps its earlier state.
  if (result == 0) SetNeedsSaving();
  return result;
}

int Attribute::Read(FormattedFile& file) {
  const int result = ReadUpCall(file);
  if (result == 0) ClearNeedsSaving();
  return result;
}

int Attribute::Write(FormattedFile& file) {
  ClearNeedsSaving();
  return WriteUpCall(file);
}

void Attribute::Finalize(std::unique_ptr<Attribute> attribute) {
  if (attribute == nullptr) return;
  // Saving has to come before the destruction below, since the file is handed a plain pointer to
  // the object. An attribute without a file is destroyed unsaved.
  if (attribute->NeedsSaving() && attribute->File() != nullptr) {
    attribute->File()->SaveAttribute(attribute.get());
  }
  attribute.reset();
}

}  // namespace korvex
