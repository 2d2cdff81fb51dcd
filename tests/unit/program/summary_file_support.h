// Scratch files of the summary tests: a path in the test's temporary folder
// and a write-then-read round trip over one formatted file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "util/formatted_file.h"

namespace korvex::summary_testing {

inline std::string SummaryScratchPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) /
          ("korvex_summary_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// Writes with `write`, then reads back with `read`; both over one file.
template <class WriteFn, class ReadFn>
void RoundTrip(WriteFn write, ReadFn read, int expectedRead = 0) {
  const std::string path = SummaryScratchPath("roundtrip.dat");
  {
    FormattedFile file;
    ASSERT_EQ(file.Open(path.c_str(), "w"), 0);
    ASSERT_EQ(write(file), 0);
    file.Close();
  }
  FormattedFile file;
  ASSERT_EQ(file.Open(path.c_str(), "r"), 0);
  EXPECT_EQ(read(file), expectedRead);
  file.Close();
  std::filesystem::remove(path);
}

}  // namespace korvex::summary_testing
