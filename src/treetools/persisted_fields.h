// Field encodings shared by the persisted translation maps. Names are limited
// to the string length of the formatted files: a longer one fails to write
// instead of coming back cut short from the cache.
#pragma once

#include <string>

namespace korvex {

class FormattedFile;

inline constexpr unsigned kMaxPersistedName = 1024;

// -1 when the text is longer than kMaxPersistedName or the write fails.
int WritePersistedName(FormattedFile& file, const std::string& text);
int ReadPersistedName(FormattedFile& file, std::string& text);

// Booleans are written as the integers 0 and 1; anything else read is an
// error, as the file cannot have come from a write.
int WriteFlag(FormattedFile& file, bool flag);
int ReadFlag(FormattedFile& file, bool& flag);

}  // namespace korvex
