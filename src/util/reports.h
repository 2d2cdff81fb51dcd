// The three ways a run ends abnormally: the fatal error report (exit 255), the
// failed-assertion report (exit 255) and the one-line assertion report (exit 1).
// Each ends the process at once; files are not closed and nothing is saved.
#pragma once

#include <string_view>

namespace korvex {

// Writes the fatal error report naming the raising source file (its last
// component) and line, then the message unchanged, and exits with status 255.
[[noreturn]] void FatalError(const char* file, unsigned line, std::string_view message);

// Writes the failed-assertion report (a state an earlier stage should have
// rejected, possibly caused by the user's program) and exits with status 255.
[[noreturn]] void FailedAssertion(const char* file, unsigned line, std::string_view message);

// Writes "Assertion failed: file "...", line N" and exits with status 1.
[[noreturn]] void AssertionReport(const char* file, unsigned line);

}  // namespace korvex

#define KORVEX_FATAL(message) ::korvex::FatalError(__FILE__, __LINE__, (message))
#define KORVEX_FAILED_ASSERTION(message) ::korvex::FailedAssertion(__FILE__, __LINE__, (message))
#define KORVEX_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::korvex::AssertionReport(__FILE__, __LINE__))
