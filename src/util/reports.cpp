// The fatal error, failed-assertion and assertion reports.
#include "util/reports.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/paths.h"

namespace korvex {
namespace {

void WriteLocationAndMessage(const char* file, unsigned line, std::string_view message) {
  const std::string base = LastPathComponent(file);
  std::fprintf(stderr, "*     File %s\n", base.c_str());
  std::fprintf(stderr, "*     Line %u\n", line);
  std::fputs("**********\n", stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs("**********\n", stderr);
}

// Ends the process without running destructors or atexit handlers: a report
// must not be followed by cache saves of half-built state.
[[noreturn]] void ExitNow(int status) {
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

void FatalError(const char* file, unsigned line, std::string_view message) {
  std::fputs("\nKORVEX exiting after error:\n", stderr);
  WriteLocationAndMessage(file, line, message);
  ExitNow(255);
}

void FailedAssertion(const char* file, unsigned line, std::string_view message) {
  std::fputs("\nKORVEX failed assertion:\n", stderr);
  WriteLocationAndMessage(file, line, message);
  std::fputs("* This problem may be the result of an error in KORVEX, or\n", stderr);
  std::fputs("* an error in your program that was not detected by KORVEX.\n", stderr);
  ExitNow(255);
}

void AssertionReport(const char* file, unsigned line) {
  const std::string base = LastPathComponent(file);
  std::fprintf(stderr, "Assertion failed: file \"%s\", line %u\n", base.c_str(), line);
  ExitNow(1);
}

}  // namespace korvex
