// Reading statements out of fixed-form lines and cutting generated statements
// back into 72-column lines.
#include "fixed_form.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Exercises the fixed-form reader and the statement cutter: text goes through ReadFixedForm into a
// list of comment and statement items, CompactStatementText strips blanks outside character
// constants so that joined statements are easy to compare, and CutStatement lays text out in 72
// columns. Read records a failed read without stopping the test, so its caller still gets the
// source as the reader left it.
FixedFormSource Read(const std::string& text) {
  FixedFormSource source;
  std::string error;
  int line = 0;
  EXPECT_EQ(ReadFixedForm(text, source, error, line), 0) << error;
  return source;
}

TEST(FixedForm, JoinsContinuationLinesAndKeepsCommentsBetweenThem) {
  const auto source = Read(
      "C head\n"
      "   10 call f(a,\n"
      "C inside\n"
      "     *b)\n"
      "      x = 1\n");
  ASSERT_EQ(source.items.size(), 3u);
  EXPECT_TRUE(source.items[0].is_comment);
  const auto& call = source.items[1].statement;
  EXPECT_EQ(call.label, "10");
  // Item line numbers count from zero, so the call runs from index 1 to 3 with the comment at
  // index 2. The line given with a reader error counts from one.
  EXPECT_EQ(call.first_line, 1);
  EXPECT_EQ(call.last_line, 3);
  EXPECT_EQ(call.inner_comments, std::vector<int>{2});
  std::string compact;
  ASSERT_EQ(CompactStatementText(call.text, compact), 0);
  EXPECT_EQ(compact, "callf(a,b)");
}

TEST(FixedForm, CommentsAfterAStatementStayAfterIt) {
  const auto source = Read("      x = 1\nc one\n\n      y = 2\n");
  ASSERT_EQ(source.items.size(), 4u);
  EXPECT_FALSE(source.items[0].is_comment);
  EXPECT_TRUE(source.items[1].is_comment);
  EXPECT_TRUE(source.items[2].is_comment);
  EXPECT_EQ(source.items[3].statement.first_line, 3);
}

TEST(FixedForm, IgnoresColumnsPast72AndReadsLabelTabs) {
  // Six blanks, the five characters of the assignment and 61 blanks fill 72 columns, so junk
  // starts in column 73.
  const std::string long_line = "      x = 1" + std::string(61, ' ') + "junk";
  auto source = Read(long_line + "\n");
  std::string compact;
  CompactStatementText(source.items[0].statement.text, compact);
  EXPECT_EQ(compact, "x=1");
  // The digit right after the second tab marks a continuation, which is why two lines give one
  // item.
  source = Read("\tcall g(a,\n\t1b)\n");
  ASSERT_EQ(source.items.size(), 1u);
  CompactStatementText(source.items[0].statement.text, compact);
  EXPECT_EQ(compact, "callg(a,b)");
}

TEST(FixedForm, ACharacterConstantContinuedKeepsItsBlanks) {
  const auto source = Read("      s = 'ab\n     *cd'\n");
  std::string compact;
  ASSERT_EQ(CompactStatementText(source.items[0].statement.text, compact), 0);
  // The first line stops at column 13 inside the constant, so the 72 - 13 = 59 blanks up to the
  // margin belong to its value.
  EXPECT_EQ(compact, "s='ab" + std::string(59, ' ') + "cd'");
}

TEST(FixedForm, RejectsAContinuationWithoutAStatementAndNulCharacters) {
  FixedFormSource source;
  std::string error;
  int line = 0;
  EXPECT_EQ(ReadFixedForm("C c\n     *x = 1\n", source, error, line), -1);
  EXPECT_EQ(line, 2);
  EXPECT_NE(error.find("continuation"), std::string::npos);
  // The explicit length carries the NUL into the string, where a plain literal would end at it. 24
  // characters stop just before the last newline.
  EXPECT_EQ(ReadFixedForm(std::string("      x = 1\n      y\0 = 2\n", 24), source, error, line),
            -1);
  EXPECT_EQ(line, 2);
}

TEST(FixedForm, AnExclamationMarkEndsTheLineOutsideConstants) {
  const auto source = Read("      call f(a, ! first\n     *b, '!')  ! second\n");
  std::string compact;
  ASSERT_EQ(CompactStatementText(source.items[0].statement.text, compact), 0);
  EXPECT_EQ(compact, "callf(a,b,'!')");
}

TEST(FixedForm, CompactingFindsAnUnclosedConstant) {
  std::string compact;
  EXPECT_EQ(CompactStatementText("call f('it''s', \"a b\")", compact), 0);
  EXPECT_EQ(compact, "callf('it''s',\"a b\")");
  EXPECT_EQ(CompactStatementText("call f('open)", compact), -1);
}

TEST(FixedForm, CutsLongStatementsAtColumn72) {
  const std::string text(100, 'a');
  const auto lines = CutStatement("10", 2, text);
  ASSERT_EQ(lines.size(), 2u);
  // Label field and indent take 8 columns, which leaves 64 of the 100 characters; the other 36
  // follow the continuation mark without the indent.
  EXPECT_EQ(lines[0], "   10   " + std::string(64, 'a'));
  EXPECT_EQ(lines[0].size(), 72u);
  EXPECT_EQ(lines[1], "     *" + std::string(36, 'a'));
  EXPECT_EQ(CutStatement("", 0, "x = 1"), std::vector<std::string>{"      x = 1"});
}

}  // namespace
}  // namespace korvex
