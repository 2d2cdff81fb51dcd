// Recording the stamps of a program's files and dropping the program's
// cached attributes when they changed unseen by the program's stamp.
#include "program/component_stamps_comp_attr.h"

#include "program/composition.h"
#include "repository/attributed_file.h"

namespace korvex {
// Records path and stamp of each file in the order FileStampsNow lists them, and later compares
// that record with a fresh list position by position. Swapping two unchanged files therefore
// counts as a difference. Computing clears the table first, so it can be repeated on a record that
// is already filled.
int ComponentStampsCompAttr::ComputeUpCall() {
  const auto* composition = dynamic_cast<const Composition*>(File());
  if (composition == nullptr) return -1;
  table_.Clear();
  for (const auto& [path, stamp] : composition->FileStampsNow()) {
    table_.AddEntry(std::make_unique<ComponentStampEntry>(path, stamp));
  }
  File()->SaveAttribute(this);
  return 0;
}

int ComponentStampsCompAttr::ReadUpCall(FormattedFile& file) {
  table_.Clear();
  return table_.Read(file);
}

bool ComponentStampsCompAttr::DiffersFrom(const FileStamps& now) const {
  // Equal counts keep every index below within both lists.
  if (static_cast<int>(now.size()) != table_.NumberOfEntries()) return true;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const auto* entry =
        static_cast<const ComponentStampEntry*>(table_.GetEntryByIndex(static_cast<int>(i)));
    const FileTimeStamp& stamp = now[i].second;
    if (entry->name() != now[i].first) return true;
    // Null stamps never reach the comparison: two nulls count as unchanged, one null as a
    // difference.
    if (entry->stamp.IsNull() || stamp.IsNull()) {
      if (entry->stamp.IsNull() != stamp.IsNull()) return true;
      continue;
    }
    if (!(entry->stamp == stamp)) return true;
  }
  return false;
}

}  // namespace korvex
