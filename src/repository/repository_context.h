// RepositoryContext: where a file's cached attributes live. A file opened on
// its own caches in <working dir>/<AD_CACHE>/<file name>/; a file opened in
// the context of another caches in a folder of that file's cache directory
// (the module x.f of program p.cmp in <cache>/p.cmp/x.f/). Each attribute N
// has a header ".:N" and a data file ":N" there.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvex {

class RepositoryContext;

struct RepositoryContextS {
  const RepositoryContext* parent = nullptr;  // not owned
  std::string absoluteLocation;
  std::string absoluteLocationDir;
  std::string absoluteLocationBase;
  std::string cacheName;
  std::string cacheLocation;  // ends in '/'
};

class RepositoryContext {
 public:
  RepositoryContext();
  ~RepositoryContext();
  RepositoryContext(RepositoryContext&&) noexcept;
  RepositoryContext& operator=(RepositoryContext&&) noexcept;

  // The file must exist. Reads AD_CACHE (an unbound AD_CACHE ends the run
  // with status 255), derives the cache directory and creates it. A failure
  // to create the directory shows only when the first save fails.
  int Open(std::string_view path, const RepositoryContext* parent);
  int Close();
  bool IsOpen() const { return state_ != nullptr; }

  const RepositoryContextS* state() const { return state_.get(); }
  // Empty when not open.
  std::string CacheLocation() const;
  std::string HeaderPath(std::string_view attributeName) const;
  std::string DataPath(std::string_view attributeName) const;

 private:
  std::unique_ptr<RepositoryContextS> state_;
};

// The cache directory name: the value of AD_CACHE cut, in place, at its
// first '/'. Ends the run with status 255 when AD_CACHE is not bound.
std::string CacheNameFromOptions();

// unlink with the complaint "Failed to unlink file %s.\n"; 0 or -1.
int DeleteCacheFile(const std::string& path);

}  // namespace korvex
