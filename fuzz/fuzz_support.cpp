// The fuzz targets' shared scaffolding: the scratch folder, files written
// from the fuzzer's bytes and formatted files over bytes in memory. Linked
// into the fuzz targets and into the replay tests of the normal build.
#include "fuzz_support.h"

#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex {
namespace fuzzing {
namespace {

struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern + "/";
    std::filesystem::current_path(path);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.path;
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

void WriteAgedFiles(std::span<const SourceFile> files) {
  for (const SourceFile& file : files) {
    WriteBytes(file.name, file.text);
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes(file.name, times);
  }
}

MemoryFormattedFile::MemoryFormattedFile(std::string_view bytes) : bytes_(bytes) {
  // fmemopen refuses a buffer of size 0; an empty file is a stream at its end.
  bytes_.push_back('\0');
  stream_ = fmemopen(bytes_.data(), bytes_.size() - 1 == 0 ? 1 : bytes_.size() - 1, "r");
  if (stream_ != nullptr && bytes.empty()) std::fgetc(stream_);
  if (stream_ != nullptr) file_ = std::make_unique<FormattedFile>(stream_);
}

MemoryFormattedFile::~MemoryFormattedFile() {
  file_.reset();
  if (stream_ != nullptr) std::fclose(stream_);
}

}  // namespace fuzzing
}  // namespace korvex
