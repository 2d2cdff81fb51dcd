// Recording and checking the modification times of a module's files.
#include "program/modify_time_mod_attr.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "repository/attributed_file.h"
#include "syntax/statement_reader.h"
#include "util/formatted_file.h"

namespace korvex {

std::time_t ModificationTimeOf(std::string_view path) {
  struct stat info {};
  if (stat(std::string(path).c_str(), &info) != 0) return kNoModificationTime;
  return info.st_mtime;
}

int ModTimeEntry::ReadUpCall(FormattedFile& file) {
  long time = 0;
  if (file.Read(time) != 0) return -1;
  modTime = static_cast<std::time_t>(time);
  return 0;
}

int ModTimeEntry::WriteUpCall(FormattedFile& file) const {
  return file.Write(static_cast<long>(modTime));
}

// Every file the module's text is read from, in the order they are entered;
// an include file that cannot be opened is recorded too.
int ModifyTimeModAttr::Record() {
  ModInfoTable& table = hidden_->ht;
  table.Clear();
  TextTraversalHandlers handlers;
  handlers.push = [&table](const std::string& path) {
    if (table.QueryEntry(path) != nullptr) return;
    table.AddEntry(std::make_unique<ModTimeEntry>(path, ModificationTimeOf(path)));
  };
  return ftt_TraverseText(File()->ReferenceFilePathName(), handlers);
}

int ModifyTimeModAttr::ComputeUpCall() {
  if (Record() != 0) return -1;
  File()->SaveAttribute(this);
  return 0;
}

bool ModifyTimeModAttr::IsStale() const {
  for (const NamedObject* row : hidden_->ht) {
    const auto* entry = static_cast<const ModTimeEntry*>(row);
    if (ModificationTimeOf(entry->name()) != entry->modTime) return true;
  }
  return false;
}

std::time_t ModifyTimeModAttr::GetLastModificationTime() {
  if (IsStale() && ComputeUpCall() != 0) return 0;
  std::time_t latest = 0;
  for (const NamedObject* row : hidden_->ht) {
    latest = std::max(latest, static_cast<const ModTimeEntry*>(row)->modTime);
  }
  return latest;
}

int ModifyTimeModAttr::ReadUpCall(FormattedFile& file) {
  hidden_->ht.Clear();
  return hidden_->ht.Read(file);
}

int ModifyTimeModAttr::WriteUpCall(FormattedFile& file) const { return hidden_->ht.Write(file); }

}  // namespace korvex
