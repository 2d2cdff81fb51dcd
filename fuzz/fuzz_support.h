// What the fuzz targets share: a scratch working directory per process, files
// written from the fuzzer's bytes, and an in-memory FormattedFile over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/formatted_file.h"

namespace korvex::fuzzing {

// A fresh directory under the temporary folder, made the working directory;
// created on the first call and removed when the process exits normally.
const std::string& ScratchDirectory();

// Writes the bytes to the file at path (replacing it); false on failure.
bool WriteBytes(const std::string& path, std::string_view bytes);

// A file of a fuzzed program, written into the scratch folder.
struct SourceFile {
  const char* name;
  const char* text;
};

// Writes the files with a modification time long past, so that a cache
// saved at any time now is newer than each of them.
void WriteAgedFiles(std::span<const SourceFile> files);

// The bytes as a string view.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A read-only stream over bytes in memory, borrowed by a FormattedFile so
// that cache readers see the bytes exactly as they would see a cache file.
class MemoryFormattedFile {
 public:
  explicit MemoryFormattedFile(std::string_view bytes);
  ~MemoryFormattedFile();
  MemoryFormattedFile(const MemoryFormattedFile&) = delete;
  MemoryFormattedFile& operator=(const MemoryFormattedFile&) = delete;

  // Null when the stream could not be made.
  FormattedFile* file() { return file_.get(); }

 private:
  std::string bytes_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<FormattedFile> file_;
};

}  // namespace korvex::fuzzing
