// Reading fixed-form source: physical lines, statement assembly with the
// comment queue, and INCLUDE expansion with its nesting limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "syntax/source_lines.h"
#include "syntax/statement_reader.h"

namespace korvex {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs the fixed-form reader over small Fortran files and compares everything it reports, in
// order, with hand-built lists. Traverse turns one run into a record of file pushes, file pops and
// statement or comment texts, together with the return value and what was written to stderr. Most
// tests read fixture files under KORVEX_TEST_FIXTURES; those that need an absolute path or exact
// bytes write their sources through TempSourceTest. The last two tests call the include helpers
// directly, without reading a file.
const std::string kFixtures = std::string(KORVEX_TEST_FIXTURES) + "/syntax/";
// Held as a string so that it can be added to a string literal; a literal plus a single character
// would be pointer arithmetic.
const std::string kEol(1, kEndOfLineMark);

// Pads a short line and also cuts a long one, since resize works in both directions. The parameter
// is a copy, so the caller's text stays as it was.
std::string Pad72(std::string line) {
  line.resize(kCardColumns, ' ');
  return line;
}

// Columns 7-72 of a card, as a continuation contributes them.
std::string Tail(const std::string& line) { return Pad72(line).substr(kLabelFieldColumns); }

struct Traversal {
  // Pushes, pops and texts share one list, so a comparison also checks where a file change falls
  // between statements.
  std::vector<std::string> events;
  std::string errors;
  int result = 0;
};

Traversal Traverse(const std::string& path) {
  Traversal t;
  TextTraversalHandlers handlers;
  // The handlers hold t by reference, which is valid because they are used only while this
  // function runs.
  handlers.push = [&](const std::string& p) { t.events.push_back("push " + p); };
  handlers.pop = [&](const std::string& p) { t.events.push_back("pop " + p); };
  handlers.line = [&](const std::string& text) { t.events.push_back(text); };
  // Capture has to start before the call and end right after it, so that errors holds the reader's
  // messages and nothing from the test itself.
  testing::internal::CaptureStderr();
  t.result = ftt_TraverseText(path, handlers);
  t.errors = testing::internal::GetCapturedStderr();
  return t;
}

TEST(StatementReaderTest, LinesOfEveryKind) {
  const std::string path = kFixtures + "lines.f";
  const std::vector<std::string> expected = {
      "push " + path,
      "C     Lines of every kind for the statement reader\n",
      "c     lower-case comment mark\n",
      "* star comment\n",
      "! bang comment\n",
      "\n",        // an empty line
      "!     \n",  // a line of blanks gets "!" in column 1
      "!  ! indented bang comment\n",
      // Tab lines: the tab fills the label field, nothing is cut or padded.
      "      X = 1" + kEol,
      "10    Y = 2 + X\t! tab after column 6 stays" + kEol,
      // Continuations join as an end-of-line mark plus columns 7-72.
      Pad72("      Z = 1 +") + kEol + Tail("     12 +") + kEol + Tail("     $3") + kEol,
      // The comment met inside the statement follows the whole statement.
      "C comment between an initial line and its continuation\n",
      Pad72("      W = 4") + kEol,
      // "0" in column 6 starts a new statement.
      Pad72("     0V = 5") + kEol,
      // Columns 73 on are cut.
      std::string("20    LONGNAME = 1234567890 + 1234567890 + 1234567890 + 1234567890 + "
                  "1234567890 + 99")
              .substr(0, kCardColumns) +
          kEol,
      // "!" in column 6 continues the statement.
      Pad72("      U = 6 +") + kEol + Tail("     !7") + kEol,
      Pad72("      END") + kEol,
      "pop " + path,
  };
  const Traversal t = Traverse(path);
  EXPECT_EQ(t.result, 0);
  EXPECT_THAT(t.events, ElementsAreArray(expected));
  EXPECT_EQ(t.errors, "");
}

// The innermost push carries sub/, the directory of inner.inc, which is still open at that point,
// and not the directory of main.f. Pops come in reverse order of the pushes, and each including
// file goes on with its next statement after the pop.
TEST(StatementReaderTest, NestedIncludesResolveAgainstTheIncludingFile) {
  const std::string dir = kFixtures + "include/";
  const std::vector<std::string> expected = {
      "push " + dir + "main.f",
      Pad72("      PROGRAM P") + kEol,
      "push " + dir + "defs.inc",
      "C defs\n",
      Pad72("      INTEGER N") + kEol,
      "push " + dir + "sub/inner.inc",
      Pad72("      INTEGER M") + kEol,
      "push " + dir + "sub/more.inc",
      Pad72("      PARAMETER (M = 3)") + kEol,
      "pop " + dir + "sub/more.inc",
      "pop " + dir + "sub/inner.inc",
      Pad72("      PARAMETER (N = M)") + kEol,
      "pop " + dir + "defs.inc",
      Pad72("      X = N") + kEol,
      Pad72("      END") + kEol,
      "pop " + dir + "main.f",
  };
  const Traversal t = Traverse(dir + "main.f");
  EXPECT_THAT(t.events, ElementsAreArray(expected));
  EXPECT_EQ(t.errors, "");
}

TEST(StatementReaderTest, IncludeNestingStopsAtEightFiles) {
  const std::string dir = kFixtures + "depth/";
  std::vector<std::string> expected = {"push " + dir + "main.f"};
  // Each level adds a push and one statement; i = 3 gives the push of d3.inc and then "I3 = 3",
  // padded to the card width.
  for (int i = 1; i <= 7; ++i) {
    expected.push_back("push " + dir + "d" + std::to_string(i) + ".inc");
    expected.push_back(Pad72("      I" + std::to_string(i) + " = " + std::to_string(i)) + kEol);
  }
  // The eighth include is not opened; its line is kept as a statement.
  expected.push_back("push " + dir + "d8.inc");
  expected.push_back(Pad72("      INCLUDE 'd8.inc'") + kEol);
  // The refused file still gets its push and pop around the kept line, so the two callbacks stay
  // balanced.
  expected.push_back("pop " + dir + "d8.inc");
  // Files close from the innermost outwards, and only then does main.f deliver its END.
  for (int i = 7; i >= 1; --i) expected.push_back("pop " + dir + "d" + std::to_string(i) + ".inc");
  expected.push_back(Pad72("      END") + kEol);
  expected.push_back("pop " + dir + "main.f");

  const Traversal t = Traverse(dir + "main.f");
  EXPECT_THAT(t.events, ElementsAreArray(expected));
  EXPECT_EQ(t.errors, "Include nesting depth exceeds Fennmark maximum of 8.\n");
}

TEST(StatementReaderTest, MissingIncludeFileKeepsTheIncludeLine) {
  const std::string dir = kFixtures + "missing/";
  const std::vector<std::string> expected = {
      "push " + dir + "main.f",      Pad72("      X = 1") + kEol,
      "push " + dir + "nothere.inc", Pad72("      INCLUDE 'nothere.inc'") + kEol,
      "pop " + dir + "nothere.inc",  Pad72("      END") + kEol,
      "pop " + dir + "main.f",
  };
  const Traversal t = Traverse(dir + "main.f");
  EXPECT_THAT(t.events, ElementsAreArray(expected));
  // The message names the resolved path, not the name as written in the INCLUDE line.
  EXPECT_EQ(t.errors, "Could not open included file " + dir + "nothere.inc.\n");
}

// Unlike a missing include, a missing main file fails the whole call: the result is -1 and not
// even a push is reported.
TEST(StatementReaderTest, MissingSourceFileGivesNoCallbacks) {
  const std::string path = kFixtures + "no-such-file.f";
  const Traversal t = Traverse(path);
  EXPECT_EQ(t.result, -1);
  EXPECT_THAT(t.events, IsEmpty());
  EXPECT_EQ(t.errors, "Fortran source file " + path + " cannot be opened.\n");
}

// Gives each test an empty directory for its sources. The process id in the name keeps test
// processes that run at the same time apart, and TearDown removes the directory before the next
// test creates it again.
class TempSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("korvex_source_lines_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps "\r\n" exactly as given. The stream is a temporary, so the file is flushed
    // and closed at the end of this statement, before the test reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(TempSourceTest, AbsoluteIncludeNameIsUsedUnchanged) {
  const std::string header = Write("abs.h", "      K = 1\n");
  const std::string main = Write("sub_main.f", "      INCLUDE '" + header + "'\n      END\n");
  const Traversal t = Traverse(main);
  EXPECT_THAT(t.events,
              ElementsAreArray({"push " + main, "push " + header, Pad72("      K = 1") + kEol,
                                "pop " + header, Pad72("      END") + kEol, "pop " + main}));
}

TEST_F(TempSourceTest, ADirectoryCannotBeIncluded) {
  const std::string main = Write("dir_main.f", "      INCLUDE '.'\n");
  const Traversal t = Traverse(main);
  // The name "." resolves to the directory followed by "/.", and the full stop that ends the
  // message makes the second dot.
  EXPECT_EQ(t.errors, "Could not open included file " + dir_.string() + "/..\n");
  // The same five events as for a missing file: push main, push include, the kept line, and two
  // pops.
  EXPECT_EQ(t.events.size(), 5u);
}

TEST_F(TempSourceTest, CarriageReturnsAndAMissingFinalNewline) {
  // The carriage returns must be gone from both the comment and the statement, and END must arrive
  // although no newline follows it.
  const std::string main = Write("crlf.f", "C note\r\n      X = 1\r\n      END");
  const Traversal t = Traverse(main);
  EXPECT_THAT(t.events, ElementsAreArray({"push " + main, std::string("C note\n"),
                                          Pad72("      X = 1") + kEol, Pad72("      END") + kEol,
                                          "pop " + main}));
}

TEST(SourceLinesTest, IncludeLines) {
  struct Case {
    std::string text;
    // nullopt means that the text is no include line. The accepted cases show that letter case,
    // the kind of quote, a label and blanks around the name do not matter; a longer word, an
    // unclosed quote or a keyword further along the line is refused.
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"      INCLUDE 'a.h'" + kEol, "a.h"},
      {"      include\"b.h\"" + kEol, "b.h"},
      {"10       Include   'c.h'   " + kEol, "c.h"},
      {"      INCLUDEX = 1" + kEol, std::nullopt},
      {"      INCLUDE 'd.h" + kEol, std::nullopt},
      {"      X = 'INCLUDE'" + kEol, std::nullopt},
      {"      ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IncludeFileName(c.text), c.name) << c.text;
}

TEST(SourceLinesTest, IncludePathsFollowTheIncludingFile) {
  EXPECT_EQ(ResolveIncludePath("/a/b/main.f", "defs.inc"), "/a/b/defs.inc");
  EXPECT_EQ(ResolveIncludePath("/a/b/main.f", "/x/y.h"), "/x/y.h");
  // A main file given without a directory adds no prefix to the name.
  EXPECT_EQ(ResolveIncludePath("main.f", "defs.inc"), "defs.inc");
}

}  // namespace
}  // namespace korvex
