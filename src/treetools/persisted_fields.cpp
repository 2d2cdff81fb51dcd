// Field encodings shared by the persisted translation maps.
#include "treetools/persisted_fields.h"

#include "util/formatted_file.h"

namespace korvex {

// Turns names and booleans into single fields of a formatted file and back, refusing an overlong
// name before anything is written.
int WritePersistedName(FormattedFile& file, const std::string& text) {
  if (text.size() > kMaxPersistedName) return -1;
  return file.WriteString(text, kMaxPersistedName);
}

int ReadPersistedName(FormattedFile& file, std::string& text) {
  return file.ReadString(text, kMaxPersistedName);
}

int WriteFlag(FormattedFile& file, bool flag) { return file.Write(flag ? 1 : 0); }

int ReadFlag(FormattedFile& file, bool& flag) {
  int value = 0;
  // The caller's flag keeps its old value when the read fails or yields, say, 2.
  if (file.Read(value) != 0 || (value != 0 && value != 1)) return -1;
  flag = value == 1;
  return 0;
}

}  // namespace korvex
