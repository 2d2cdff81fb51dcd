// A temporary stream for round trips through FormattedFile: fill it with
// items or raw text, then read it back from the start.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "util/formatted_file.h"

namespace korvex::testing {

class ScratchFile {
 public:
  ScratchFile() : stream_(std::tmpfile(), &std::fclose), file_(stream_.get()) {}
  explicit ScratchFile(const std::string& contents) : ScratchFile() {
    std::fwrite(contents.data(), 1, contents.size(), stream_.get());
    Rewind();
  }

  FormattedFile& file() { return file_; }
  void Rewind() {
    std::fflush(stream_.get());
    std::rewind(stream_.get());
  }
  // Everything written so far; leaves the stream at its start.
  std::string Contents() {
    Rewind();
    std::string text;
    for (int c = std::fgetc(stream_.get()); c != EOF; c = std::fgetc(stream_.get())) {
      text.push_back(static_cast<char>(c));
    }
    Rewind();
    return text;
  }
  // The bytes not read yet.
  std::string Rest() {
    std::string text;
    for (int c = std::fgetc(stream_.get()); c != EOF; c = std::fgetc(stream_.get())) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream_;
  FormattedFile file_;
};

}  // namespace korvex::testing
