// korvex's end-of-run reports as the fuzzer needs them. The reports normally
// end the process with _Exit, which libFuzzer cannot see: it would lose the
// input. In the fuzz targets they write the same report and abort, so the
// input is kept as a crash. Targets whose input may legitimately end a run
// with a report filter such inputs out first.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "util/paths.h"
#include "util/reports.h"

namespace korvex {
namespace {

void WriteReport(const char* heading, const char* file, unsigned line, std::string_view message) {
  std::fprintf(stderr, "%s\n*     File %s\n*     Line %u\n**********\n", heading,
               LastPathComponent(file).c_str(), line);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs("**********\n", stderr);
}

}  // namespace

void FatalError(const char* file, unsigned line, std::string_view message) {
  WriteReport("\nKORVEX exiting after error:", file, line, message);
  std::abort();
}

void FailedAssertion(const char* file, unsigned line, std::string_view message) {
  WriteReport("\nKORVEX failed assertion:", file, line, message);
  std::abort();
}

void AssertionReport(const char* file, unsigned line) {
  std::fprintf(stderr, "Assertion failed: file \"%s\", line %u\n", LastPathComponent(file).c_str(),
               line);
  std::abort();
}

}  // namespace korvex
