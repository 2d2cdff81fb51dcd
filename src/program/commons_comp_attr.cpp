// Common-block sizes compared across the routines of a program.
#include "program/commons_comp_attr.h"

#include <string>

#include "util/formatted_file.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Blank common may legitimately be laid out with different sizes.
constexpr std::string_view kBlankCommon = "//";

}  // namespace

// The fields go out in the order ReadUpCall takes them back. The first failing write ends the
// chain, so -1 can leave a partial record in the file.
int CommonToSourceAndSizeTableEntry::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(state_.source) != 0 || file.WriteString(state_.entry) != 0 ||
      file.Write(state_.size) != 0) {
    return -1;
  }
  return 0;
}

// Reads straight into the state, so a failure can leave earlier fields already replaced.
int CommonToSourceAndSizeTableEntry::ReadUpCall(FormattedFile& file) {
  if (file.ReadString(state_.source) != 0 || file.ReadString(state_.entry) != 0 ||
      file.Read(state_.size) != 0) {
    return -1;
  }
  return 0;
}

bool CommonsCompAttr::DependentOptionUpCall(std::string_view /*optionName*/) const { return false; }

int CommonsCompAttr::WriteUpCall(FormattedFile& file) const {
  if (errs.Write(file) != 0 || commons.Write(file) != 0) return -1;
  return 0;
}

int CommonsCompAttr::ReadUpCall(FormattedFile& file) {
  // Emptied first so that messages and blocks held from before do not mix with those read.
  errs.DeallocateStrings();
  commons.Clear();
  if (errs.Read(file) != 0 || commons.Read(file) != 0) {
    // The messages may have been read in full before the blocks failed; clearing both keeps a
    // half-read result from being used.
    errs.DeallocateStrings();
    commons.Clear();
    return -1;
  }
  return 0;
}

// The first entry for a block is never replaced, so the order of calls decides which size is the
// reference. If P lays out /A/ with 8 bytes and Q and R then use 12, Q and R are each reported
// against P, though they agree with each other.
void CommonsCompAttr::AddCommonBlock(std::string_view modulePath, std::string_view routine,
                                     std::string_view block, int size) {
  const CommonToSourceAndSizeTableEntry* first = commons.GetEntry(block);
  if (first == nullptr) {
    commons.AddEntry(std::make_unique<CommonToSourceAndSizeTableEntry>(
        block,
        CommonToSourceAndSizeTableEntryS{std::string(modulePath), std::string(routine), size}));
    return;
  }
  // Blank common still gets its table entry when first met; only the comparison is skipped.
  if (first->Size() == size || block == kBlankCommon) return;
  StringBuffer message;
  message.Append("  Inconsistency in size of common block %s,\n", std::string(block).c_str());
  message.Append("    Module %s:\n", std::string(modulePath).c_str());
  message.Append("        %d bytes in routine %s.\n", size, std::string(routine).c_str());
  message.Append("    Module %s:\n", first->Source().c_str());
  message.Append("        %d bytes in routine %s.\n", first->Size(), first->Entry().c_str());
  errs.Append(message.str());
}

void CommonsCompAttr::ReportMissingSummaries(std::string_view modulePath) {
  errs.Append(
      Format("Cannot attach CommonsModAttr for module %s\n", std::string(modulePath).c_str()));
}

}  // namespace korvex
