// Options scripts: logical lines, parsing of one binding, and the reading of
// scripts with their precedence, directories and AD_SCRIPT nesting.
#include "options/binding_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "options/registered_options.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Checks options scripts in layers: a stream is cut into logical lines, one line becomes a table
// entry, and a reader carries whole scripts, with the scripts they name, into a BindingOpt table.
// The last tests build that table as a run does, from environment, working directory and
// arguments. Diagnostics go to stderr, so most tests capture it and compare the exact text. The
// four names registered here are the ones the tests bind; AD_SCRIPT is not among them because the
// reader acts on it instead of storing it, and AD_HOME's absence serves as an unknown option.
const RegisterOption kTestOptions[] = {RegisterOption("AD_TOP"), RegisterOption("AD_IVARS"),
                                       RegisterOption("AD_PROG"), RegisterOption("AD_OUTPUT_DIR")};

// The rewind is needed because the same stream is written and then read; without it reading would
// start at the end of the text. tmpfile opens in binary mode, so the "\r\n" case reaches the
// reader unchanged.
std::vector<std::string> LinesOf(const std::string& text) {
  std::FILE* stream = std::tmpfile();
  std::fputs(text.c_str(), stream);
  std::rewind(stream);
  std::vector<std::string> lines = ReadLogicalLines(stream);
  std::fclose(stream);
  return lines;
}

TEST(LogicalLines, CommentsContinuationsAndUnfinishedLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Lines holding only a comment or nothing still yield an empty logical line, and blanks are kept
  // as they stand. The end of input treats two cases differently: "B = d" without a newline is
  // returned, but a line whose backslash still waits for a continuation is dropped.
  const Case cases[] = {
      {"", {}},
      {"AD_TOP = Foo  # main routine\n", {"AD_TOP = Foo  "}},
      {"# only a comment\n\n   \n", {"", "", "   "}},
      {"AD_IVARS = x, y \\\nz\n", {"AD_IVARS = x, y z"}},
      // No blank is put between the joined pieces.
      {"AD_IVARS = x, y\\\nz\n", {"AD_IVARS = x, yz"}},
      {"A = a\\\nb\\\nc\nB = d", {"A = abc", "B = d"}},
      // A comment after the backslash is gone before the backslash is seen.
      {"A = a\\# note\nb\n", {"A = ab"}},
      {"A = 1\nB = continued \\\n", {"A = 1"}},
      {"A = windows\r\nB = 2\r\n", {"A = windows", "B = 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.text), c.lines) << c.text;
}

TEST(LogicalLines, CharactersAfterBackslashAreReportedAndIgnored) {
  testing::internal::CaptureStderr();
  const auto lines = LinesOf("AD_IVARS = a \\ b # note\nc\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Characters on line after backslash in:\n"
            ">>> AD_IVARS = a \\ b # note\n"
            "Those characters have been ignored.\n");
  EXPECT_EQ(lines, std::vector<std::string>{"AD_IVARS = a c"});
}

TEST(LogicalLines, LongPhysicalLinesAreSplitIntoPieces) {
  // The line is 4 + 1100 = 1104 characters long. The first piece takes 1023 of them and the second
  // the remaining 81, as a logical line of its own and with no warning expected here. The line
  // after it must start afresh.
  const std::string long_line = "A = " + std::string(1100, 'v');
  const auto lines = LinesOf(long_line + "\nB = 1\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], long_line.substr(0, 1023));
  EXPECT_EQ(lines[1], long_line.substr(1023));
  EXPECT_EQ(lines[2], "B = 1");
}

TEST(NormaliseBindingValue, JoinsWordsWithSingleBlanks) {
  // Commas, blanks and tabs all count as separators, and a run of them shrinks to one blank
  // between words and to nothing at either end. A value made of separators alone therefore becomes
  // empty, while '=' and '/' are ordinary characters.
  const std::pair<const char*, const char*> cases[] = {
      {" x, y ,z", "x y z"}, {"\tFoo  ", "Foo"},   {" , \t,", ""}, {"", ""},
      {" a=b c", "a=b c"},   {"/p/q r", "/p/q r"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(NormaliseBindingValue(value), normal);
}

TEST(ParseBinding, BuildsEntryWithNormalisedValue) {
  // Only the first '=' divides option from value, so the second one stays in "a=b c". The blank
  // before the name and the tab after it are dropped. An empty value is a valid binding: it gives
  // an entry holding "", not a null pointer.
  const auto entry = ParseBinding(" AD_TOP\t= a=b , c", "/dir/");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name(), "AD_TOP");
  EXPECT_EQ(entry->optName, "AD_TOP");
  EXPECT_EQ(entry->value, "a=b c");
  EXPECT_EQ(entry->dirName, "/dir/");
  const auto empty = ParseBinding("AD_TOP=", "/dir/");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->value, "");
}

TEST(ParseBinding, RefusesBadOptionPartsWithWarnings) {
  struct Case {
    const char* text;
    const char* warning;
  };
  // The option part must be exactly one word, so an inner blank or an empty name is malformed. A
  // single word must then match a registered name, case included, which is why "ad_top" is
  // unknown. Both refusals warn and return null, so a caller can go on with the next binding.
  const Case cases[] = {
      {"AD TOP = x", "Malformed binding:\n\tAD TOP = x\nIgnoring, and continuing anyway ...\n"},
      {" = x", "Malformed binding:\n\t = x\nIgnoring, and continuing anyway ...\n"},
      {"ad_top = x",
       "Unknown option 'ad_top' in binding:\n\tad_top = x\nIgnoring, and continuing anyway ...\n"},
      {"AD_HOME=/h",
       "Unknown option 'AD_HOME' in binding:\n\tAD_HOME=/h\nIgnoring, and continuing anyway ...\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseBinding(c.text, "/"), nullptr) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
  }
}

// A missing '=' ends the process with status 255, unlike a bad option part, which only warns. The
// pattern accepts any line number, so edits to binding_script.cpp do not break the test.
TEST(ParseBindingDeathTest, TextWithoutEqualsIsFatal) {
  EXPECT_EXIT(ParseBinding("AD_TOP f", "/"), testing::ExitedWithCode(255),
              "\nKORVEX exiting after error:\n\\*     File binding_script.cpp\n"
              "\\*     Line [0-9]+\n\\*+\n"
              "In BindingOpt: Malformed binding 'AD_TOP f' encountered.\n"
              "                 A proper binding has the form 'OPTION = VALUE'.\n\\*+\n$");
}

// A scratch directory tree, removed at the end of the test.
class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvex-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Write(const std::string& relative, const std::string& text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the path is handed back.
    std::ofstream(path) << text;
    return path.string();
  }
  std::string Dir(const std::string& relative) const {
    // The result ends in exactly one slash, the form in which the reader takes directories. The
    // empty name is treated apart because joining root_ with "" already adds a slash, and a second
    // one would spoil the exact comparisons of messages.
    return relative.empty() ? root_.string() + "/" : (root_ / relative).string() + "/";
  }

  fs::path root_;
};

TEST_F(ScriptTest, UserScriptBindsRelativeToItsOwnDirectory) {
  // The line of two blanks must be skipped and not taken for a binding without '=', which would be
  // fatal. The value of AD_TOP still has trailing blanks once its comment is cut, and loses them
  // when it is normalised.
  Write("p/q/.korvex", "AD_OUTPUT_DIR = out\n  \nAD_TOP = Foo  # main routine\n");
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  testing::internal::CaptureStderr();
  reader.ReadScript(Dir("p/q"), ".korvex", false, BindingType::User);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Adding bindings from .korvex\n");
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "Foo");
  EXPECT_EQ(table.BindingGetPathOpt("AD_OUTPUT_DIR"), Dir("p/q") + "out");
}

TEST_F(ScriptTest, SystemScriptBindsRelativeToWorkingDirectory) {
  Write("sys/.korvex", "AD_OUTPUT_DIR = out\n");
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  testing::internal::CaptureStderr();
  // BindingType::System changes two things: the relative value "out" is resolved against the
  // working directory instead of the script's own, and the message shows the script under the
  // variable name given to the reader, "$AD_HOME/".
  reader.ReadScript(Dir("sys"), ".korvex", false, BindingType::System);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Adding bindings from $AD_HOME/.korvex\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(table.BindingGetPathOpt("AD_OUTPUT_DIR"), std::string(cwd) + "/out");
}

TEST_F(ScriptTest, MissingScriptIsReportedOnlyWhenAsked) {
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  testing::internal::CaptureStderr();
  // The third argument decides whether a failure is reported, so the first call is silent. With an
  // empty script name the path is the directory itself, which also counts as a failed read. Three
  // calls thus give two messages and no entries.
  reader.ReadScript(Dir(""), "absent", false, BindingType::User);
  reader.ReadScript(Dir(""), "absent", true, BindingType::User);
  reader.ReadScript(Dir(""), "", true, BindingType::User);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to read bindings from script " + Dir("") + "absent\n" +
                "Failed to read bindings from script " + Dir("") + "\n");
  EXPECT_EQ(table.NumberOfEntries(), 0);
}

TEST_F(ScriptTest, NestedScriptTakesThePlaceOfItsBinding) {
  Write("top/a.korvex", "AD_TOP = first\nAD_SCRIPT = sub/b.korvex\nAD_IVARS = after\n");
  Write("top/sub/b.korvex", "AD_TOP = nested\nAD_IVARS = nested\nAD_OUTPUT_DIR = o\n");
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  testing::internal::CaptureStderr();
  // The backslash in "top\a.korvex" serves as a directory separator, and the message shows just
  // the last component.
  reader.AddBindingText("AD_SCRIPT = top\\a.korvex", Dir(""), BindingType::User);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Adding bindings from a.korvex\nAdding bindings from b.korvex\n");
  // The nested script is read at the point where its binding stands. AD_TOP goes from "first" to
  // "nested", and AD_IVARS from "nested" to "after", because a.korvex continues once b.korvex is
  // done. The directory kept for AD_OUTPUT_DIR is that of the nested script, and AD_SCRIPT itself
  // leaves no entry.
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "nested");
  EXPECT_STREQ(table.BindingGetOpt("AD_IVARS"), "after");
  EXPECT_STREQ(table.BindingGetDir("AD_OUTPUT_DIR"), Dir("top/sub").c_str());
  EXPECT_EQ(table.QueryEntry("AD_SCRIPT"), nullptr);
}

TEST_F(ScriptTest, ScriptCycleIsRefusedAndReadingGoesOn) {
  Write("a.korvex", "AD_TOP = a\nAD_SCRIPT = b.korvex\nAD_IVARS = a\n");
  Write("b.korvex", "AD_SCRIPT = ./a.korvex\nAD_TOP = b\n");
  BindingOpt table;
  BindingScriptReader reader(table, "AD_HOME", "AD_SCRIPT");
  testing::internal::CaptureStderr();
  // The cycle is found although a.korvex comes back spelt "./a.korvex". Only that one binding is
  // ignored: b.korvex goes on to set AD_TOP to "b", and a.korvex then sets AD_IVARS.
  reader.ReadScript(Dir(""), "a.korvex", true, BindingType::User);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Adding bindings from a.korvex\nAdding bindings from b.korvex\n"
            "Script " +
                Dir("") + "./a.korvex is already being read; the AD_SCRIPT cycle is ignored.\n");
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "b");
  EXPECT_STREQ(table.BindingGetOpt("AD_IVARS"), "a");
  // Reading the same script again once it is finished is no cycle.
  testing::internal::CaptureStderr();
  reader.ReadScript(Dir(""), "b.korvex", true, BindingType::User);
  reader.ReadScript(Dir(""), "b.korvex", true, BindingType::User);
  // The "./" comes from b.korvex naming "./a.korvex": that spelling becomes the directory of
  // a.korvex, against which its own "b.korvex" is resolved. Getting the same text twice shows that
  // a script stops counting as being read when it is finished.
  const std::string once = "Adding bindings from b.korvex\nAdding bindings from a.korvex\nScript " +
                           Dir("") +
                           "./b.korvex is already being read; the AD_SCRIPT cycle is ignored.\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), once + once);
}

// The run's table: scripts of the installation, the user and the working
// directory, then the arguments, each overriding what came before.
class RunTableTest : public ScriptTest {
 protected:
  // The base class must run first, since it creates root_. The old working directory is noted
  // before chdir so that TearDown can return to it.
  void SetUp() override {
    ScriptTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    fs::create_directories(root_ / "work");
    ASSERT_EQ(chdir((root_ / "work").c_str()), 0);
    SaveEnv("AD_HOME", saved_ad_home_);
    SaveEnv("HOME", saved_home_);
  }
  void TearDown() override {
    // The process leaves the scratch tree before the base class deletes it; otherwise later tests
    // would run in a directory that no longer exists.
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    RestoreEnv("AD_HOME", saved_ad_home_);
    RestoreEnv("HOME", saved_home_);
    ScriptTest::TearDown();
  }
  // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
  // variable leaves the slot empty, which keeps it distinct from one set to "".
  static void SaveEnv(const char* name, std::optional<std::string>& slot) {
    const char* value = std::getenv(name);
    if (value != nullptr) slot = value;
  }
  static void RestoreEnv(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::string saved_cwd_;
  std::optional<std::string> saved_ad_home_;
  std::optional<std::string> saved_home_;
};

TEST_F(RunTableTest, LaterSourcesOverrideEarlierOnes) {
  Write("sys/.korvex", "AD_TOP = sys\nAD_IVARS = sys\nAD_PROG = sys\nAD_OUTPUT_DIR = sys\n");
  Write("user/.korvex", "AD_IVARS = home\nAD_PROG = home\nAD_OUTPUT_DIR = home\n");
  Write("work/.korvex", "AD_PROG = work\nAD_OUTPUT_DIR = work\n");
  Write("work/extra", "AD_OUTPUT_DIR = script\nAD_TOP = script\n");
  setenv("AD_HOME", Dir("sys").c_str(), 1);
  setenv("HOME", Dir("user").c_str(), 1);
  // As in main, argv[0] is the program name and bindings start at argv[1]. The arguments apply
  // from left to right: AD_OUTPUT_DIR becomes "arg1" and then "script" through extra, while AD_TOP
  // becomes "script" and then "last".
  const char* argv[] = {"korvex", "AD_OUTPUT_DIR = arg1", "AD_SCRIPT=extra", "AD_TOP=last"};
  testing::internal::CaptureStderr();
  BindingOpt table("AD_HOME", "korvex", "AD_SCRIPT", 4, argv);
  // The two equal ".korvex" lines are the script in HOME and then the one in the working
  // directory, as user scripts are reported without their directory.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Adding bindings from $AD_HOME/.korvex\nAdding bindings from .korvex\n"
            "Adding bindings from .korvex\nAdding bindings from extra\n");
  EXPECT_STREQ(table.BindingGetOpt("AD_IVARS"), "home");
  EXPECT_STREQ(table.BindingGetOpt("AD_PROG"), "work");
  EXPECT_STREQ(table.BindingGetOpt("AD_OUTPUT_DIR"), "script");
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "last");
  EXPECT_STREQ(table.BindingGetDir("AD_IVARS"), Dir("user").c_str());
  // Table order is the order of first binding; later bindings replace in place.
  std::vector<std::string> order;
  for (BindingOptIterator it(table); it.Current() != nullptr; ++it) {
    order.push_back(it.Current()->optName);
  }
  // AD_TOP keeps the first place it got from the system script, although the last argument was the
  // latest to bind it.
  EXPECT_EQ(order, (std::vector<std::string>{"AD_TOP", "AD_IVARS", "AD_PROG", "AD_OUTPUT_DIR"}));
}

TEST_F(RunTableTest, MissingHomeVariableIsFatal) {
  unsetenv("AD_HOME");
  const char* argv[] = {"korvex"};
  // An empty AD_HOME is as fatal as an unset one. Each constructor call runs in a child process,
  // so its exit does not end the test; the changes to the environment are made in this process and
  // undone by TearDown.
  EXPECT_EXIT(BindingOpt("AD_HOME", "korvex", "AD_SCRIPT", 1, argv), testing::ExitedWithCode(255),
              "Environment variable 'AD_HOME' not defined.\n");
  setenv("AD_HOME", "", 1);
  EXPECT_EXIT(BindingOpt("AD_HOME", "korvex", "AD_SCRIPT", 1, argv), testing::ExitedWithCode(255),
              "Environment variable 'AD_HOME' not defined.\n");
}

}  // namespace
}  // namespace korvex
