// Sets of attributed files opened by path.
#include "repository/attributed_file_set.h"

#include <cstdio>
#include <string>

#include "repository/attributed_file.h"
#include "repository/file_suffix_registry.h"
#include "util/paths.h"

namespace korvex {

// Turns a path into an open attributed file. The path's suffix picks a handle, the handle makes an
// unopened file, and once that opens, an entry named by the path takes ownership. Callers get
// plain pointers, which must not be used after the entry is gone.
AttrFileEntry::AttrFileEntry(std::string path, std::unique_ptr<AttributedFile> file)
    : NamedObject(std::move(path)), attrFile_(std::move(file)) {}

AttrFileEntry::~AttrFileEntry() {
  if (attrFile_ != nullptr) attrFile_->Close();
}

AttributedFileSet::~AttributedFileSet() { Clear(); }

AttributedFile* AttributedFileSet::OpenFile(std::string_view path) {
  if (auto* entry = static_cast<AttrFileEntry*>(QueryEntry(path))) {
    // The entry already counts its first user from construction, so a second open of the same path
    // gives a count of 2.
    entry->AddUser();
    return entry->attrFile();
  }
  const std::string suffix = FileSuffixOf(path);
  const FileSuffixHandle* handle = GetFileSuffixRegistry().Lookup(suffix);
  if (handle == nullptr) {
    if (const FileSuffixRefusal* refusal = GetFileSuffixRegistry().Refusal(suffix)) {
      std::fputs(refusal->Explain(LastPathComponent(path)).c_str(), stderr);
    } else {
      std::fprintf(stderr, "File suffix %s for file %s not recognized.\n", suffix.c_str(),
                   LastPathComponent(path).c_str());
    }
    return nullptr;
  }
  std::unique_ptr<AttributedFile> file = handle->NewFile();
  // Only a file that opened becomes an entry, so a path that failed is tried afresh at the next
  // call.
  if (file == nullptr || file->Open(path, nullptr) != 0) return nullptr;
  // Taken before the move below, which leaves file empty.
  AttributedFile* opened = file.get();
  AddEntry(std::make_unique<AttrFileEntry>(std::string(path), std::move(file)));
  return opened;
}

AttributedFile* AttributedFileSetIterator::Current() const {
  const auto* entry = static_cast<const AttrFileEntry*>(set_.GetEntryByIndex(position_));
  return entry != nullptr ? entry->attrFile() : nullptr;
}

}  // namespace korvex
