// The post-processor run: the argument vector knapp gets, and the outcomes
// of starting a program directly (no shell) on PATH.
#include "codegen/postprocessor_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "options/binding_opt.h"

namespace korvex {
namespace {

using Kind = PostprocessorOutcome::Kind;

// Checks the path from options to a finished process: bindings become a KnappCommand, the command
// becomes an argument vector, and running the vector gives an outcome that can describe itself.
// Tests that need options install a fresh GlobalBindingOpt and reset it at the end, since it is
// shared by the whole process.
TEST(TranslatePostprocessor, ArgumentsInTheFixedOrder) {
  KnappCommand command{std::nullopt, "reportonce", "quiet", "out dir/g_m.A"};
  EXPECT_EQ(KnappArguments(command),
            (std::vector<std::string>{"knapp", "-exception", "reportonce", "-saxpy", "quiet",
                                      "out dir/g_m.A"}));
  // A template directory adds -L and its value directly after the program name; without one,
  // neither appears. The blank stays inside a single element.
  command.templateDir = "my templates";
  EXPECT_EQ(KnappArguments(command),
            (std::vector<std::string>{"knapp", "-L", "my templates", "-exception", "reportonce",
                                      "-saxpy", "quiet", "out dir/g_m.A"}));
}

TEST(TranslatePostprocessor, CommandFromTheOptions) {
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  AddBinding("AD_EXCEPTION_FLAVOR", "terse");
  AddBinding("AD_TESSALINE_FLAVOR", "verbose");
  KnappCommand command = KnappCommandFromOptions("o/g_a.A");
  // No template directory is bound yet, so the command must leave it unset.
  EXPECT_FALSE(command.templateDir.has_value());
  AddBinding("AD_TEMPLATE_DIR", "/t");
  command = KnappCommandFromOptions("o/g_a.A");
  EXPECT_EQ(command.templateDir.value_or(""), "/t");
  EXPECT_EQ(command.exceptionFlavor, "terse");
  EXPECT_EQ(command.tessalineFlavor, "verbose");
  GlobalBindingOpt.reset();
}

// The code is an exit status or a signal number, depending on the kind.
struct OutcomeCase {
  std::vector<std::string> argv;
  Kind kind;
  int code;
  const char* description;
};

TEST(TranslatePostprocessor, EveryWayARunEnds) {
  const OutcomeCase cases[] = {
      {{"true"}, Kind::kSucceeded, 0, "succeeded"},
      {{"false"}, Kind::kExited, 1, "exit status 1"},
      {{"sh", "-c", "exit 7"}, Kind::kExited, 7, "exit status 7"},
      {{"sh", "-c", "kill -9 $$"}, Kind::kSignalled, 9, "killed by signal 9"},
      {{"korvex-no-such-program-on-path"}, Kind::kNotFound, 0, "not found on PATH"},
  };
  for (const OutcomeCase& c : cases) {
    const PostprocessorOutcome outcome = RunProgram(c.argv);
    EXPECT_EQ(outcome.kind, c.kind) << c.argv[0];
    // A program that was never started has neither a status nor a signal, so its code is not
    // compared.
    if (c.kind != Kind::kNotFound) EXPECT_EQ(outcome.code, c.code) << c.argv[0];
    EXPECT_EQ(outcome.Describe(), c.description) << c.argv[0];
  }
}

// A path with a blank and shell characters reaches the program as one
// argument and runs nothing.
TEST(TranslatePostprocessor, ArgumentsAreNeverSeenByAShell) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char pattern[] = "/tmp/korvex-knapp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  // Semicolon, dollar parenthesis and backquote would each start a command in a shell, and each
  // has its own marker file to show which one ran.
  const std::filesystem::path odd = dir / "a b;touch hacked$(touch hacked2)`touch hacked3`";
  std::ofstream(odd) << "x\n";
  const PostprocessorOutcome outcome = RunProgram({"test", "-f", odd.string()});
  EXPECT_TRUE(outcome.Succeeded()) << outcome.Describe();
  // No file has the name cut at the semicolon, so success above needs the full name to arrive.
  EXPECT_EQ(RunProgram({"test", "-f", (dir / "a b").string()}).kind, Kind::kExited);
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The touch commands use relative names, so markers would appear in the current directory.
  for (const char* name : {"hacked", "hacked2", "hacked3"}) {
    EXPECT_FALSE(std::filesystem::exists(cwd / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(TranslatePostprocessor, AFailureIsReportedWithModuleAndReason) {
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  // The value is copied because setenv may invalidate the pointer from getenv.
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", "/nonexistent-korvex-dir", 1);
  ::testing::internal::CaptureStderr();
  const PostprocessorOutcome outcome =
      RunPostprocessor(KnappCommand{std::nullopt, "verbose", "quiet", "o/g_m.A"}, "src/m.f");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // PATH is restored before the checks so that later tests in this process can find their
  // programs.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(outcome.kind, Kind::kNotFound);
  // The message names the source module, not the .A file handed to knapp.
  EXPECT_EQ(err, "Post-processor knapp failed on module src/m.f: not found on PATH.\n");
  GlobalBindingOpt.reset();
}

}  // namespace
}  // namespace korvex
