// Deleting the cache headers of a file's attributes.
#include "program/cache_drop.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace korvex {

// Walks the cache directory with its subdirectories, collects the entries whose names begin with
// ".:" and removes them after the walk, so that the iterator does not step through directories
// that are changing.
void DropCachedAttributes(const std::string& cacheDirectory, std::string_view keep) {
  constexpr std::string_view kHeaderPrefix = ".:";
  const std::string kept = std::string(kHeaderPrefix) + std::string(keep);
  std::error_code error;
  std::vector<std::filesystem::path> headers;
  for (std::filesystem::recursive_directory_iterator it(cacheDirectory, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kHeaderPrefix, 0) != 0) continue;
    // Depth 0 is the cache directory itself; a header of the same name deeper down is still
    // deleted.
    if (name == kept && it.depth() == 0) continue;
    headers.push_back(it->path());
  }
  for (const std::filesystem::path& header : headers) std::filesystem::remove(header, error);
}

}  // namespace korvex
