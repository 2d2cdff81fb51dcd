// Opening and closing attributed files, and the attach, detach and save
// protocol of their attributes over the repository cache.
#include "repository/attributed_file.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "options/binding_opt.h"
#include "repository/cache_files.h"
#include "repository/cache_header.h"
#include "util/formatted_file.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Beside each data file: a checksum of its bytes. A data file that was
// overwritten, swapped with another or damaged in place still reads as a
// well-formed value, so only the checksum tells it from the one saved.
constexpr const char* kChecksumSuffix = ".sum";

[[noreturn]] void CacheFileCreationFailed() {
  StringBuffer message;
  message.Append("Failed to create file in AD_CACHE.\n")
      .Append("     Out of disk space?\n")
      .Append("     Bad file or directory permissions?\n");
  KORVEX_FATAL(message.str());
}

void ReportNotOpen(const char* what) {
  std::fprintf(stderr, "AttributedFile: unable to %s\n", what);
  std::fputs("since ARO internal representation not initialized.\n", stderr);
}

// A cache file written under a name of this process's own, so that runs
// sharing the cache never write into each other's half-written files; it
// replaces its real name only once complete (Install), so that a crash
// never leaves a truncated cache file under the real name either. A
// temporary never installed is deleted.
class PendingCacheFile {
 public:
  explicit PendingCacheFile(std::string path) : path_(std::move(path)) {}
  ~PendingCacheFile() {
    if (!temporary_.empty()) DeleteIfPresent(temporary_);
  }
  PendingCacheFile(const PendingCacheFile&) = delete;
  PendingCacheFile& operator=(const PendingCacheFile&) = delete;

  // `write` returns 0 on success; its failure result is passed on.
  template <typename WriteFn>
  int Write(WriteFn write) {
    temporary_ = CreateUniqueTemporary(path_);
    FormattedFile file;
    if (temporary_.empty() || file.Open(temporary_.c_str(), "w") != 0) CacheFileCreationFailed();
    const int result = write(file);
    const int closed = file.Close();
    return result != 0 ? result : (closed != 0 ? -1 : 0);
  }
  const std::string& temporary() const { return temporary_; }
  int Install() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return -1;
    temporary_.clear();
    return 0;
  }

 private:
  std::string path_;
  std::string temporary_;
};

// FNV-1a over the file's bytes; nullopt when it cannot be read.
std::optional<std::uint64_t> FileChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t hash = 14695981039346656037ull;
  for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it) {
    hash = (hash ^ static_cast<unsigned char>(*it)) * 1099511628211ull;
  }
  return hash;
}

// The checksum of the written (not yet installed) data file.
int WriteChecksum(const PendingCacheFile& data, PendingCacheFile& checksum) {
  const std::optional<std::uint64_t> sum = FileChecksum(data.temporary());
  if (!sum) return -1;
  return checksum.Write(
      [&sum](FormattedFile& file) { return file.Write(static_cast<unsigned long>(*sum)); });
}

bool ChecksumMatches(const std::string& dataPath) {
  FormattedFile file;
  if (file.Open((dataPath + kChecksumSuffix).c_str(), "r") != 0) return false;
  unsigned long stored = 0;
  const bool read = file.Read(stored) == 0;
  file.Close();
  const std::optional<std::uint64_t> actual = FileChecksum(dataPath);
  return read && actual && *actual == stored;
}

}  // namespace

AttributedFile::AttributedFile() = default;

AttributedFile::~AttributedFile() { AttributedFile::Close(); }

int AttributedFile::Open(std::string_view path, AttributedFile* parent) {
  KORVEX_ASSERT(!IsOpen());
  KORVEX_ASSERT(parent == nullptr || parent->IsOpen());
  auto state = std::make_unique<AttributedFileS>();
  state->parent = parent;
  state->referenceFilePathName = std::string(path);
  state->uniqueNameInContext =
      parent != nullptr ? std::string(parent->UniqueNameInContext()) + ":" + std::string(path)
                        : std::string(path);
  const RepositoryContext* parentContext =
      parent != nullptr ? parent->GetRepositoryContext() : nullptr;
  if (state->reposContext.Open(path, parentContext) != 0) return -1;
  state->attrTable = TheAttributeTables().AttachAttributeTable(state->uniqueNameInContext, this);
  state->timeStamp = FileTimeStamp::OfFile(path);
  state->openedModificationNs = ModificationTimeNs(path);
  state_ = std::move(state);
  // The file class may attach attributes to learn its time, so the file is
  // open from here on.
  const std::time_t latest = GetLastModificationTime();
  if (latest != 0 && !state_->timeStamp.IsNull()) state_->timeStamp.SetTime(latest);
  return 0;
}

int AttributedFile::Close() {
  if (!IsOpen()) return 0;
  state_->closeInProgress = true;
  std::unique_ptr<AttributeTable> table =
      TheAttributeTables().DetachAttributeTable(state_->uniqueNameInContext, this);
  if (table != nullptr) {
    EmptyTable(*table);
  } else {
    HandOverAttributes(*state_->attrTable);
  }
  state_->attrTable = nullptr;
  KeepOrphansAlive();
  const int result = state_->reposContext.Close();
  state_.reset();
  return result;
}

// Attributes whose users never detached them cannot be destroyed under
// those users. Their values are saved while the cache directory is still
// known, so that they are not lost, and the objects stay alive.
void AttributedFile::KeepOrphansAlive() {
  static auto* const outliving = new std::vector<std::unique_ptr<Attribute>>();
  for (std::unique_ptr<Attribute>& orphan : state_->orphans) {
    if (orphan->NeedsSaving()) SaveAttribute(orphan.get());
    outliving->push_back(std::move(orphan));
  }
  state_->orphans.clear();
}

// Finalizes every attribute without users (saving what needs saving while
// the cache directory is still known); those with users become orphans,
// finalized by their last detach (for instance from another attribute's
// destructor during this same loop).
void AttributedFile::EmptyTable(AttributeTable& table) {
  while (table.NumberOfEntries() > 0) {
    std::vector<std::string> names;
    for (const Attribute* attribute : table.Attributes()) names.push_back(attribute->name());
    for (const std::string& name : names) {
      std::unique_ptr<Attribute> inUse = table.Remove(name);
      if (inUse != nullptr) state_->orphans.push_back(std::move(inUse));
    }
  }
}

// Other openers keep the table: its attributes must not point at this file
// once it is closed.
void AttributedFile::HandOverAttributes(AttributeTable& table) {
  KORVEX_ASSERT(!table.openers().empty());
  AttributedFile* heir = table.openers().front();
  for (Attribute* attribute : table.Attributes()) {
    if (attribute->File() == this) attribute->SetFile(heir);
  }
}

const char* AttributedFile::ReferenceFilePathName() const {
  return IsOpen() ? state_->referenceFilePathName.c_str() : nullptr;
}

const char* AttributedFile::UniqueNameInContext() const {
  return IsOpen() ? state_->uniqueNameInContext.c_str() : nullptr;
}

AttributedFile* AttributedFile::Parent() const {
  if (!IsOpen()) {
    ReportNotOpen("determine parent of AttributedFile");
    return nullptr;
  }
  return state_->parent;
}

FileTimeStamp AttributedFile::GetTimeStamp() const {
  return IsOpen() ? state_->timeStamp : FileTimeStamp();
}

const RepositoryContext* AttributedFile::GetRepositoryContext() const {
  return IsOpen() ? &state_->reposContext : nullptr;
}

std::vector<const AttributedFile*> AttributedFile::Chain() const {
  std::vector<const AttributedFile*> chain;
  for (const AttributedFile* file = this; file != nullptr && file->IsOpen();
       file = file->state_->parent) {
    chain.push_back(file);
  }
  return chain;
}

std::vector<FileTimeStamp> AttributedFile::StampChain() const {
  const std::vector<const AttributedFile*> chain = Chain();
  std::vector<FileTimeStamp> stamps;
  for (const AttributedFile* file : chain) stamps.push_back(file->GetTimeStamp());
  // A parent closed meanwhile still counts, with a stamp that matches nothing.
  if (!chain.empty() && chain.back()->state_->parent != nullptr) stamps.push_back(FileTimeStamp());
  return stamps;
}

// Stamps hold whole seconds: a value computed from a file that changed
// again within the same second would carry the stamp of the new content.
bool AttributedFile::ChangedSinceOpened() const {
  for (const AttributedFile* file : Chain()) {
    const std::int64_t now = ModificationTimeNs(file->state_->referenceFilePathName);
    if (now < 0 || now != file->state_->openedModificationNs) return true;
  }
  return false;
}

// A file changed after a save within the same second still shows the saved
// stamp; only the finer time tells that it is newer than the header.
bool AttributedFile::ChangedWithinTheSecondOfSaving(const std::string& headerPath) const {
  constexpr std::int64_t kSecond = 1000000000;
  const std::int64_t saved = ModificationTimeNs(headerPath);
  for (const AttributedFile* file : Chain()) {
    const std::int64_t modified = ModificationTimeNs(file->state_->referenceFilePathName);
    if (modified < 0 || saved < 0) return true;
    if (modified / kSecond == saved / kSecond && modified >= saved) return true;
  }
  return false;
}

Attribute* AttributedFile::AttachAttribute(std::string_view name, bool checkStamps) {
  if (!IsOpen()) {
    ReportNotOpen("attach attribute");
    return nullptr;
  }
  if (Attribute* inMemory = state_->attrTable->Lookup(name)) {
    inMemory->Attach();
    return inMemory;
  }
  bool enteredMeanwhile = false;
  Attribute* attribute = EnterNewAttribute(name, enteredMeanwhile);
  if (enteredMeanwhile) return attribute;
  switch (ReadFromCache(*attribute, checkStamps)) {
    case CacheRead::kRead:
      return attribute;
    case CacheRead::kNotCached:
      return ComputeAttached(attribute);
    case CacheRead::kReadFailed: {
      bool complete = false;
      Attribute* fresh = RecreateAfterFailedRead(attribute, complete);
      return complete ? fresh : ComputeAttached(fresh);
    }
  }
  return nullptr;
}

// Constructed, counted and entered before anything else happens, so that
// attributes attached by its computation find it. When the constructor
// itself attached attributes that attached this one, the attribute they
// entered is the one to use, and the new object is dropped.
Attribute* AttributedFile::EnterNewAttribute(std::string_view name, bool& enteredMeanwhile) {
  std::unique_ptr<Attribute> created = GetAttributeConstructorRegistry().New(this, name);
  Attribute* entered = state_->attrTable->Lookup(name);
  enteredMeanwhile = entered != nullptr;
  if (enteredMeanwhile) {
    // Counted before the spare object goes, whose destructor may release
    // attributes that nobody uses.
    entered->Attach();
    created.reset();
    return entered;
  }
  Attribute* attribute = created.get();
  attribute->Attach();
  state_->attrTable->Insert(std::move(created));
  return attribute;
}

// A read that failed half-way may have left part of the cached value in
// the object; a fresh object computes from a clean start. An attribute that
// someone attached during the read is kept and computed as it is. complete
// tells that the new object's constructor brought in a finished attribute.
Attribute* AttributedFile::RecreateAfterFailedRead(Attribute* failed, bool& complete) {
  complete = false;
  if (failed->RefCount() != 1) return failed;
  const std::string name = failed->name();
  state_->attrTable->Take(name).reset();
  return EnterNewAttribute(name, complete);
}

AttributedFile::CacheRead AttributedFile::ReadFromCache(Attribute& attribute, bool checkStamps) {
  FormattedFile data;
  const CacheRead opened = OpenCachedData(attribute, checkStamps, data);
  if (opened != CacheRead::kRead) return opened;
  const int result = attribute.Read(data);
  data.Close();
  if (result != 0) {
    DeleteIfPresent(state_->reposContext.DataPath(attribute.name()));
    return CacheRead::kReadFailed;
  }
  return CacheRead::kRead;
}

// Header, checksum and data are looked at under the directory's lock, so
// that they are the three files of one save even while another run saves
// the same attribute. The data file stays open, so what is read afterwards
// is that save's value whatever replaces the file meanwhile.
AttributedFile::CacheRead AttributedFile::OpenCachedData(const Attribute& attribute,
                                                         bool checkStamps, FormattedFile& data) {
  const RepositoryContext& context = state_->reposContext;
  const std::string headerPath = context.HeaderPath(attribute.name());
  const CacheDirectoryLock lock(context.CacheLocation());
  FormattedFile header;
  if (header.Open(headerPath.c_str(), "r") != 0) return CacheRead::kNotCached;
  KORVEX_ASSERT(GlobalBindingOpt != nullptr);
  bool valid = CacheHeaderIsValid(header, attribute, StampChain(), checkStamps, *GlobalBindingOpt);
  header.Close();
  if (valid && checkStamps) valid = !ChangedWithinTheSecondOfSaving(headerPath);
  const std::string dataPath = context.DataPath(attribute.name());
  if (!valid || !ChecksumMatches(dataPath)) {
    DeleteIfPresent(headerPath);
    return CacheRead::kNotCached;
  }
  if (data.Open(dataPath.c_str(), "r") != 0) return CacheRead::kNotCached;
  return CacheRead::kRead;
}

Attribute* AttributedFile::ComputeAttached(Attribute* attribute) {
  if (attribute->Compute() == 0) return attribute;
  const std::string name = attribute->name();
  attribute->Detach();
  std::unique_ptr<Attribute> failed = state_->attrTable->Take(name);
  if (failed != nullptr && failed->RefCount() > 0) {
    // Still held by an attribute that attached it while it was computed:
    // it cannot be destroyed under that user, and a failed value is never
    // saved.
    failed->ClearNeedsSaving();
    state_->orphans.push_back(std::move(failed));
  }
  return nullptr;
}

int AttributedFile::DetachAttribute(Attribute* attribute, CacheFlushSpec spec) {
  if (!IsOpen() || attribute == nullptr) return -1;
  // Raised during DetachUpCall, so that the detaches it makes flush too.
  if (spec == CACHE_FLUSH_IMMEDIATE) ++state_->flushOnDetachIfPositive;
  attribute->DetachUpCall();
  if (attribute->Detach() == 0) FinalizeDetached(attribute);
  if (spec == CACHE_FLUSH_IMMEDIATE) --state_->flushOnDetachIfPositive;
  return 0;
}

void AttributedFile::FinalizeDetached(Attribute* attribute) {
  AttributeTable* table = state_->attrTable;
  const bool inTable = table != nullptr && table->Lookup(attribute->name()) == attribute;
  if (!inTable) {
    auto& orphans = state_->orphans;
    for (auto it = orphans.begin(); it != orphans.end(); ++it) {
      if (it->get() != attribute) continue;
      std::unique_ptr<Attribute> orphan = std::move(*it);
      orphans.erase(it);
      Attribute::Finalize(std::move(orphan));
      return;
    }
    return;
  }
  if (state_->flushOnDetachIfPositive > 0) table->Remove(attribute->name());
}

void AttributedFile::DetachAttributeIfUnreferenced(std::string_view name) {
  if (!IsOpen() || state_->attrTable == nullptr) return;
  Attribute* attribute = state_->attrTable->Lookup(name);
  if (attribute != nullptr && attribute->RefCount() == 0) {
    DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE);
  }
}

// The old header goes first. Data, checksum and header are written under
// names of this run's own and then renamed into place together under the
// directory's lock, the header last: other runs see either no header or the
// three files of one save, and a crash or a full disk leaves at worst data
// without a header, which is not read.
int AttributedFile::SaveAttribute(Attribute* attribute) {
  if (!IsOpen() || attribute == nullptr) return -1;
  KORVEX_ASSERT(GlobalBindingOpt != nullptr);
  const RepositoryContext& context = state_->reposContext;
  const std::string headerPath = context.HeaderPath(attribute->name());
  const std::string dataPath = context.DataPath(attribute->name());
  DeleteIfPresent(headerPath);
  // Computed from content that may have changed since: left uncached, so
  // that the next run computes it again.
  if (ChangedSinceOpened()) return 0;
  PendingCacheFile data(dataPath);
  PendingCacheFile checksum(dataPath + kChecksumSuffix);
  PendingCacheFile header(headerPath);
  int result = data.Write([attribute](FormattedFile& file) { return attribute->Write(file); });
  if (result == 0 && WriteChecksum(data, checksum) != 0) result = -1;
  if (result == 0) {
    const std::vector<FileTimeStamp> chain = StampChain();
    result = header.Write([&](FormattedFile& file) {
      return WriteCacheHeader(file, attribute->SoftwareVersionId(), chain, *GlobalBindingOpt);
    });
  }
  if (result != 0) {
    DeleteIfPresent(dataPath);
    return result;
  }
  const CacheDirectoryLock lock(context.CacheLocation());
  if (data.Install() != 0 || checksum.Install() != 0 || header.Install() != 0) return -1;
  return 0;
}

int AttributedFile::SaveAllNewAttributes() {
  if (!IsOpen()) return -1;
  int result = 0;
  for (Attribute* attribute : state_->attrTable->Attributes()) {
    if (!attribute->NeedsSaving()) continue;
    if (SaveAttribute(attribute) != 0) {
      std::fprintf(stderr, "%s: error saving attribute `%s'\n", "AttributedFile::SaveAllAttributes",
                   attribute->name().c_str());
      result = -1;
    }
  }
  return result;
}

}  // namespace korvex
