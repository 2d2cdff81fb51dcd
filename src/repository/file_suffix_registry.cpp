// File suffix handles and their registry.
#include "repository/file_suffix_registry.h"

#include "repository/attributed_file.h"
#include "util/reports.h"

namespace korvex {

// Keeps the tables that tell which suffixes can be opened and which are refused with a reason.
// Handles and refusals pass themselves to a registration function while being constructed, and the
// registry stores copies, so lookups do not depend on the originals.
FileSuffixHandle::FileSuffixHandle(const char* suffix, FileConstructorFn fileConstructorFunction,
                                   ModificationTimeFn fileModificationTimeFunction,
                                   RegistrationFn registration)
    : NamedObject(suffix),
      fileConstructorFunction_(fileConstructorFunction),
      fileModificationTimeFunction_(fileModificationTimeFunction) {
  KORVEX_ASSERT(fileConstructorFunction != nullptr && registration != nullptr);
  // Comes last, when the members are already set, so the function receives a usable handle.
  registration(*this);
}

FileSuffixRefusal::FileSuffixRefusal(const char* suffix, ExplainFn explain,
                                     RegistrationFn registration)
    : suffix_(suffix), explain_(explain) {
  KORVEX_ASSERT(explain != nullptr && registration != nullptr);
  registration(*this);
}

void FileSuffixRegistry::Register(const FileSuffixHandle& handle) {
  // The copy constructor does not register, so storing the copy cannot lead back here.
  AddEntry(std::make_unique<FileSuffixHandle>(handle));
}

void FileSuffixRegistry::Refuse(const FileSuffixRefusal& refusal) { refusals_.push_back(refusal); }

const FileSuffixRefusal* FileSuffixRegistry::Refusal(std::string_view suffix) const {
  for (const FileSuffixRefusal& refusal : refusals_) {
    // The first refusal entered for a suffix wins. The pointer may dangle after a later Refuse,
    // which can move the vector's elements.
    if (refusal.suffix() == suffix) return &refusal;
  }
  return nullptr;
}

const FileSuffixHandle* FileSuffixRegistry::Lookup(std::string_view suffix) const {
  return static_cast<const FileSuffixHandle*>(QueryEntry(suffix));
}

std::string FileSuffixOf(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

}  // namespace korvex
