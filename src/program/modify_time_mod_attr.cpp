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

namespace {

// The initial values stand for a file whose state cannot be had.
struct FileState {
  std::time_t seconds = kNoModificationTime;
  unsigned long inode = 0;
  long nanoseconds = -1;
};

FileState StateOf(const std::string& path) {
  struct stat info {};
  // A file that is missing both when recorded and when checked compares equal and so counts as
  // unchanged; an include file that turns up later differs and makes the record stale.
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_mtime, static_cast<unsigned long>(info.st_ino),
          static_cast<long>(info.st_mtim.tv_nsec)};
}

}  // namespace

// The state is looked up through name(), because `path` has been moved from by the time the body
// runs.
ModTimeEntry::ModTimeEntry(std::string path) : NamedObject(std::move(path)) {
  const FileState state = StateOf(name());
  modTime = state.seconds;
  inode = state.inode;
  modTimeNs = state.nanoseconds;
}

// Tests for equality rather than for a newer time, so a file put back with an older date counts as
// changed too. The inode reveals a replacement that carries the same time, and the nanoseconds a
// second write within the same second.
bool ModTimeEntry::Unchanged() const {
  const FileState state = StateOf(name());
  return state.seconds == modTime && state.inode == inode && state.nanoseconds == modTimeNs;
}

// Reads the fields in the order WriteUpCall writes them: seconds, inode, nanoseconds.
int ModTimeEntry::ReadUpCall(FormattedFile& file) {
  long time = 0;
  if (file.Read(time) != 0 || file.Read(inode) != 0 || file.Read(modTimeNs) != 0) return -1;
  modTime = static_cast<std::time_t>(time);
  return 0;
}

int ModTimeEntry::WriteUpCall(FormattedFile& file) const {
  if (file.Write(static_cast<long>(modTime)) != 0 || file.Write(inode) != 0) return -1;
  return file.Write(modTimeNs);
}

// Every file the module's text is read from, in the order they are entered;
// an include file that cannot be opened is recorded too.
int ModifyTimeModAttr::Record() {
  ModInfoTable& table = hidden_->ht;
  table.Clear();
  TextTraversalHandlers handlers;
  handlers.push = [&table](const std::string& path) {
    // A file included several times gets one row, at the place where it was first entered.
    if (table.QueryEntry(path) != nullptr) return;
    table.AddEntry(std::make_unique<ModTimeEntry>(path));
  };
  return ftt_TraverseText(File()->ReferenceFilePathName(), handlers);
}

int ModifyTimeModAttr::ComputeUpCall() {
  if (Record() != 0) return -1;
  // Reached only when the whole text was traversed, so a partly filled table is not saved from
  // here.
  File()->SaveAttribute(this);
  return 0;
}

bool ModifyTimeModAttr::IsStale() const {
  for (const NamedObject* row : hidden_->ht) {
    if (!static_cast<const ModTimeEntry*>(row)->Unchanged()) return true;
  }
  return false;
}

std::time_t ModifyTimeModAttr::Latest() const {
  std::time_t latest = 0;
  for (const NamedObject* row : hidden_->ht) {
    latest = std::max(latest, static_cast<const ModTimeEntry*>(row)->modTime);
  }
  return latest;
}

// With files timed 100 and 90, an edit that moves the second to 95 makes the record stale yet
// leaves the latest time at 100. The returned time cannot show such a change, so changedUnseen_ is
// set and FortranModule::GetLastModificationTime drops the cached attributes. Once set here, the
// flag stays set through later calls.
std::time_t ModifyTimeModAttr::GetLastModificationTime() {
  if (!IsStale()) return Latest();
  // Must be taken before ComputeUpCall, which clears the table and records the new times.
  const std::time_t before = Latest();
  if (ComputeUpCall() != 0) return 0;
  const std::time_t after = Latest();
  changedUnseen_ = changedUnseen_ || after == before;
  return after;
}

int ModifyTimeModAttr::ReadUpCall(FormattedFile& file) {
  hidden_->ht.Clear();
  return hidden_->ht.Read(file);
}

int ModifyTimeModAttr::WriteUpCall(FormattedFile& file) const { return hidden_->ht.Write(file); }

}  // namespace korvex
