// The three abnormal ends of a run: exact text on standard error and exit
// status.
#include "util/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "util/string_buffer.h"

namespace korvex {
namespace {

// Escapes the characters that POSIX extended regular expressions treat
// specially, so that a whole report can be matched exactly.
std::string Literal(const std::string& text) {
  // The text "[x]" becomes "\[x\]", so the brackets match themselves instead of forming a
  // character class.
  std::string pattern;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A death test accepts a match anywhere in the output. The anchors make additional text before or
// after the report fail too.
std::string Exactly(const std::string& text) { return "^" + Literal(text) + "$"; }

// The constant holds the number of the line below it, where the macro expands. Keep the function
// on that one line, with nothing between the two; the same goes for the two pairs that follow.
constexpr unsigned kFatalLine = __LINE__ + 1;
void RaiseFatal() { KORVEX_FATAL(Format("Cannot open %s (100%%)\n", "a.cmp")); }

constexpr unsigned kFailedAssertionLine = __LINE__ + 1;
void RaiseFailedAssertion() { KORVEX_FAILED_ASSERTION("Bad symbol [x]\n"); }

constexpr unsigned kAssertLine = __LINE__ + 1;
void RaiseAssertion(int value) { KORVEX_ASSERT(value == 1); }

TEST(ReportsDeathTest, FatalErrorReportNamesFileAndLineAndExits255) {
  // The expected report has the bare file name, without directories. Both the message and this
  // text pass through Format, which turns "%%" into a single "%".
  const std::string report = Format(
      "\nKORVEX exiting after error:\n*     File reports_test.cpp\n*     Line %u\n**********\n"
      "Cannot open a.cmp (100%%)\n**********\n",
      kFatalLine);
  // The statement runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(RaiseFatal(), ::testing::ExitedWithCode(255), Exactly(report));
}

TEST(ReportsDeathTest, FailedAssertionReportExits255) {
  const std::string report = Format(
      "\nKORVEX failed assertion:\n*     File reports_test.cpp\n*     Line %u\n**********\n"
      "Bad symbol [x]\n**********\n"
      "* This problem may be the result of an error in KORVEX, or\n"
      "* an error in your program that was not detected by KORVEX.\n",
      kFailedAssertionLine);
  EXPECT_EXIT(RaiseFailedAssertion(), ::testing::ExitedWithCode(255), Exactly(report));
}

TEST(ReportsDeathTest, AssertionReportIsOneLineAndExits1) {
  const std::string report =
      Format("Assertion failed: file \"reports_test.cpp\", line %u\n", kAssertLine);
  EXPECT_EXIT(RaiseAssertion(0), ::testing::ExitedWithCode(1), Exactly(report));
}

TEST(Reports, AHoldingAssertionDoesNothing) {
  ::testing::internal::CaptureStderr();
  // This call runs in the test process itself, so the assertion must return normally for the check
  // below to be reached.
  RaiseAssertion(1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace korvex
