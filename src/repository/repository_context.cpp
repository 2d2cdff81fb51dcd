// Cache directories of attributed files.
#include "repository/repository_context.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "util/paths.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Works out where a file's cached attributes are kept and holds the answer in a state object that
// exists only while the context is open. Open derives the directory from the parent's cache or
// from the working directory, and installs the state as its last step. The header and data paths
// are built on that directory, so they are useful only between Open and Close.
const RegisterOption kCacheOption("AD_CACHE");

// A file name that, used as a folder name below the cache directory, would
// leave it (or name the cache directory itself).
bool IsUnsafeCacheComponent(std::string_view base) {
  return base.empty() || base == "." || base == "..";
}

std::string TopLevelCacheLocation(const std::string& cacheName, const std::string& base) {
  // WorkingDirectory() has to end in '/', since none is added here. From "/w/", cache name "c" and
  // base "p.cmp" comes "/w/c/p.cmp/"; an empty cache name drops the middle level.
  std::string location = WorkingDirectory();
  if (!cacheName.empty()) location += cacheName + "/";
  return location + base + "/";
}

}  // namespace

RepositoryContext::RepositoryContext() = default;
RepositoryContext::~RepositoryContext() = default;
RepositoryContext::RepositoryContext(RepositoryContext&&) noexcept = default;
RepositoryContext& RepositoryContext::operator=(RepositoryContext&&) noexcept = default;

std::string CacheNameFromOptions() {
  BindingOptEntry* entry = QueryEntry("AD_CACHE");
  if (entry == nullptr) {
    std::fputs("CACHE variable is undefined.\n", stderr);
    // _Exit runs no destructors or exit handlers, so the message is flushed by hand.
    std::fflush(stderr);
    std::_Exit(255);
  }
  const auto slash = entry->value.find('/');
  // This edits the option table's own entry, so later readers see the cut value too: "a/b" becomes
  // "a", and "/a" becomes empty.
  if (slash != std::string::npos) entry->value.erase(slash);
  return entry->value;
}

int RepositoryContext::Open(std::string_view path, const RepositoryContext* parent) {
  const std::string location(path);
  if (!FileExists(location)) {
    std::fprintf(stderr, "File '%s' is non-existent or inaccessible.\n", location.c_str());
    return -1;
  }
  // Filled in aside, so that a failure below leaves the context as it was.
  auto state = std::make_unique<RepositoryContextS>();
  state->parent = parent;
  state->absoluteLocation = location;
  state->absoluteLocationDir = DirectoryPart(location);
  state->absoluteLocationBase = LastPathComponent(location);
  state->cacheName = CacheNameFromOptions();
  if (IsUnsafeCacheComponent(state->absoluteLocationBase)) {
    std::fprintf(stderr, "File '%s' cannot be given a cache directory.\n", location.c_str());
    return -1;
  }
  if (parent != nullptr) {
    KORVEX_ASSERT(parent->IsOpen());
    // The parent's location already ends in '/': "/w/c/p.cmp/" and "x.f" give "/w/c/p.cmp/x.f/".
    state->cacheLocation = parent->CacheLocation() + state->absoluteLocationBase + "/";
  } else {
    KORVEX_ASSERT(!state->absoluteLocationDir.empty() && state->absoluteLocationDir.front() == '/');
    state->cacheLocation = TopLevelCacheLocation(state->cacheName, state->absoluteLocationBase);
  }
  MakeDirectories(state->cacheLocation);
  state_ = std::move(state);
  return 0;
}

int RepositoryContext::Close() {
  // Only the state is dropped; the cache directory and its files stay on disk.
  state_.reset();
  return 0;
}

std::string RepositoryContext::CacheLocation() const {
  return state_ != nullptr ? state_->cacheLocation : std::string();
}

std::string RepositoryContext::HeaderPath(std::string_view attributeName) const {
  return CacheLocation() + ".:" + std::string(attributeName);
}

std::string RepositoryContext::DataPath(std::string_view attributeName) const {
  return CacheLocation() + ":" + std::string(attributeName);
}

int DeleteCacheFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return 0;
  std::fprintf(stderr, "Failed to unlink file %s.\n", path.c_str());
  return -1;
}

}  // namespace korvex
