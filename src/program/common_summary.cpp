// Common-block summaries: mentioned pieces and persisted forms.
#include "program/common_summary.h"

#include <cstdio>

#include "util/formatted_file.h"

namespace korvex {

// Records the mentioned pieces of a common block, each identified by leader, offset and size, as
// indices in a map. An entry is persisted as its size followed by that map, so WriteUpCall and
// ReadUpCall must keep the same order. The tables create their entries through NewEntry.
int ProcCommonSummariesEntry::WriteUpCall(FormattedFile& file) const {
  if (file.Write(static_cast<unsigned>(size_)) != 0) return -1;
  return map_.Write(file);
}

int ProcCommonSummariesEntry::ReadUpCall(FormattedFile& file) {
  unsigned size = 0;
  if (file.Read(size) != 0) return -1;
  // Assigned only after a successful read, so a failed one leaves the old size.
  size_ = size;
  return map_.Read(file);
}

void ProcCommonSummariesEntry::DumpUpCall() const {
  std::fprintf(stderr, "  size %u\n", size_);
  // Indices start at 1 and include MaxIndex.
  for (int index = 1; index <= map_.MaxIndex(); ++index) map_.FromIndex(index)->Dump();
}

void ProcCommonSummariesEntry::Mentioned(std::string_view leader, std::int32_t offset,
                                         std::uint32_t size) {
  map_.AddIndex(LGrefIsGlobal, leader, offset, size);
}

bool ProcCommonSummariesEntry::IsMentioned(std::string_view leader, std::int32_t offset,
                                           std::uint32_t size) const {
  // A negative index means the piece was not recorded.
  return map_.QueryIndex(leader, offset, size) >= 0;
}

std::unique_ptr<NamedObject> ProcCommonSummaries::NewEntry() const {
  return std::make_unique<ProcCommonSummariesEntry>();
}

std::unique_ptr<NamedObject> ModuleCommonSummaries::NewEntry() const {
  return std::make_unique<ProcCommonSummary>();
}

}  // namespace korvex
