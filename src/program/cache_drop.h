// Dropping the cached attributes of a file whose change its time stamp
// cannot show (a file replaced by another of the same time, an edit within
// the same second): deleting their headers makes each be computed again.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// Deletes the header of every cached attribute below `cacheDirectory`
// (nested contexts included) except that of the attribute `keep` in the
// directory itself.
void DropCachedAttributes(const std::string& cacheDirectory, std::string_view keep);

}  // namespace korvex
