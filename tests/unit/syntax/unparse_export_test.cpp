// Writing lines as fixed-form output: the 72-column cut and continuation
// lines, the cap on leading blanks, comment handlers, and writer failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "syntax/export.h"
#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

// Checks how rendered lines become output cards. A test builds a small tree, unp2_Unparse turns it
// into lines, and unp_ExportLines cuts, continues or rewrites these and hands each finished card
// to a writer callback. Export wraps these steps for trees whose writer succeeds; tests of a
// single line, of the indentation or of a failing writer call the export functions themselves.
class UnparseExportTest : public UnparseTest {
 protected:
  // Exports the lines of `node` and returns the output lines.
  static std::vector<std::string> Export(AST_INDEX node, char continuation = '*',
                                         const CommentHandlers* handlers = nullptr) {
    std::vector<UnparseLine> lines;
    unp2_Unparse(node, 0, lines);
    std::vector<std::string> out;
    const int result = unp_ExportLines(lines, continuation, handlers, [&](std::string_view line) {
      out.emplace_back(line);
      return 0;
    });
    EXPECT_EQ(result, 0);
    return out;
  }
  // x = a + a + ... with `terms` terms.
  static AST_INDEX LongSum(int terms) {
    AST_INDEX sum = Id("a");
    // The sum grows on its left side, so it is written without parentheses and each further term
    // adds exactly the four characters " + a".
    for (int i = 1; i < terms; ++i) sum = Binary(BINARY_PLUS, sum, Id("a"));
    return Assign("x", sum);
  }
};

TEST_F(UnparseExportTest, LongStatementsContinueAfterColumn72) {
  const AST_INDEX stmt = LongSum(23);  // 6 + 4 + 1 + 22 * 4 = 99 characters
  const std::string full = unp_UnparseToStrings(stmt)[0];
  ASSERT_EQ(full.size(), 99u);
  const std::vector<std::string> out = Export(stmt);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], full.substr(0, 72));
  // A continuation card has five blanks and the mark before the text, which leaves 66 of its 72
  // columns for the statement.
  EXPECT_EQ(out[1], "     *" + full.substr(72));

  const std::vector<std::string> longer = Export(LongSum(80));
  // 80 terms give 6 + 4 + 1 + 79 * 4 = 327 characters. The first card takes 72, and the other 255
  // need four continuation cards of up to 66.
  ASSERT_EQ(longer.size(), 5u);
  for (std::size_t i = 1; i < longer.size(); ++i) {
    EXPECT_EQ(longer[i].substr(0, 6), "     *");
    // The last card holds only the rest, here 57 characters, so its length is left out of the
    // check.
    if (i + 1 < longer.size()) {
      EXPECT_EQ(longer[i].size(), 72u);
    }
  }
}

TEST_F(UnparseExportTest, ContinuationCharacterChoices) {
  const std::vector<std::string> numbered = Export(LongSum(80), kNumberedContinuation);
  ASSERT_EQ(numbered.size(), 5u);
  EXPECT_EQ(numbered[1].substr(0, 6), "     1");
  EXPECT_EQ(numbered[4].substr(0, 6), "     4");
  // A blank continuation character asks for no cut at all.
  const std::vector<std::string> uncut = Export(LongSum(80), ' ');
  ASSERT_EQ(uncut.size(), 1u);
  EXPECT_EQ(uncut[0].size(), 6u + 4u + 1u + 79u * 4u);

  // Digits run 1 ... 9, 0, 1 ...
  std::vector<std::string> out;
  // Exactly one full first card and eleven full continuations, enough for the digit to pass 9 and
  // start again. out[0] is the first card, so out[9] is the ninth continuation.
  const std::string long_line(72 + 66 * 11, 'x');
  unp_ExportLine(Id("x"), long_line, kNumberedContinuation, nullptr, [&](std::string_view line) {
    out.emplace_back(line);
    return 0;
  });
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[9].substr(0, 6), "     9");
  EXPECT_EQ(out[10].substr(0, 6), "     0");
  EXPECT_EQ(out[11].substr(0, 6), "     1");
}

TEST_F(UnparseExportTest, LongCharacterConstantsContinueWithTheirBlanks) {
  const std::string inside = "the quick brown fox jumps over the lazy dog  and runs far away";
  const std::string quoted = "'" + inside + "'";
  const AST_INDEX stmt =
      gen_node(CALL, ast_null_node, gen_node(INVOCATION, Id("msg"), List({Str(quoted.c_str())})));
  const std::vector<std::string> out = Export(stmt);
  ASSERT_EQ(out.size(), 2u);
  // The statement has 80 characters, so the cut falls inside the constant, after "fa" of "far",
  // and eight characters move to the second card. The first card must be full to column 72, or
  // reading it back would add blanks to the constant.
  EXPECT_EQ(out[0].size(), 72u);
  // Reading the card back (columns 1-72, then the continuation from column 7)
  // gives the constant unchanged.
  EXPECT_EQ(out[0] + out[1].substr(6), "      call msg(" + quoted + ")");
}

TEST_F(UnparseExportTest, DeeplyNestedLinesKeepThirtyLeadingBlanks) {
  std::vector<UnparseLine> lines;
  unp2_Unparse(Assign("y", Id("z")), 40, lines);
  const std::string rendered = unp1_UnparseText(lines[0]);
  // The 40 blanks of indentation come on top of the six columns of the label field.
  ASSERT_EQ(rendered, std::string(46, ' ') + "y = z");
  std::vector<std::string> out;
  ASSERT_EQ(unp_ExportLines(lines, '*', nullptr,
                            [&](std::string_view line) {
                              out.emplace_back(line);
                              return 0;
                            }),
            0);
  ASSERT_EQ(out.size(), 1u);
  // The cap applies on export only; the rendered line above still has its 46 blanks.
  EXPECT_EQ(out[0], std::string(30, ' ') + "y = z");
  // A labelled line does not begin with blanks and is left alone.
  lines.clear();
  unp2_Unparse(gen_node(CONTINUE, Label("10")), 40, lines);
  // The label takes two columns and 44 blanks follow, so the keyword starts in the same column as
  // without a label.
  EXPECT_EQ(unp1_UnparseText(lines[0]), "10" + std::string(44, ' ') + "continue");
}

TEST_F(UnparseExportTest, SignificantCommentsKeepTheirTextBehindThePrefix) {
  const CommentHandlers handlers = TranslationCommentHandlers();
  // A comment keeps its whole source line; "C" replaces the comment mark.
  const std::string long_text = "*" + std::string(200, 'w');
  const AST_INDEX comments = List({Comment("c  hello"), Comment(nullptr), Comment("! note"),
                                   Comment("c"), Comment(long_text.c_str())});
  const std::vector<std::string> out = Export(comments, '*', &handlers);
  // Five comments give seven lines: the 200 letters of the last one are split into 79, 79 and 42,
  // each piece behind its own "C". An empty comment still gives a line.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], "C  hello");
  EXPECT_EQ(out[1], "C");
  EXPECT_EQ(out[2], "C note");
  EXPECT_EQ(out[3], "C");
  EXPECT_EQ(out[4], "C" + std::string(79, 'w'));
  EXPECT_EQ(out[5], "C" + std::string(79, 'w'));
  EXPECT_EQ(out[6], "C" + std::string(42, 'w'));
}

TEST_F(UnparseExportTest, CommentHandlersDecideWhatIsKeptAndHowPiecesBegin) {
  CommentHandlers handlers;
  handlers.is_significant = [](std::string_view text) { return text.starts_with("$"); };
  handlers.prefix = [](std::string_view) { return std::string("c"); };
  // The size in the prefix shows which text the handler is given: what is left when the piece
  // begins. Of the 101 characters the first line uses 80, with "c" in place of "$", so 21 remain.
  handlers.wrap_prefix = [](std::string_view, std::string_view rest) {
    return "c+" + std::to_string(rest.size()) + ":";
  };
  const std::string keep = "$" + std::string(100, 'k');
  const std::vector<std::string> out =
      Export(List({Comment(keep.c_str()), Comment("plain")}), '*', &handlers);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "c" + keep.substr(1, 79));
  EXPECT_EQ(out[1], "c+21:" + keep.substr(80));
  // Not significant: the rendered line.
  EXPECT_EQ(out[2], "C     plain");
  // Without handlers no comment is significant.
  EXPECT_EQ(Export(Comment("  hi"))[0], "C       hi");
  // Without a prefix a significant comment keeps its own mark.
  CommentHandlers keep_all;
  // No prefix is set here, so the text must come through without any change to its first
  // character.
  keep_all.is_significant = [](std::string_view) { return true; };
  EXPECT_EQ(Export(Comment("c  as is"), '*', &keep_all)[0], "c  as is");
}

TEST_F(UnparseExportTest, WriterFailureStopsTheExport) {
  std::vector<UnparseLine> lines;
  // The sum of 30 terms has 127 characters and fills two cards, so the failure at the second call
  // falls on a continuation. The assignment to y must then never reach the writer.
  unp2_Unparse(List({LongSum(30), Assign("y", Id("z"))}), 0, lines);
  int calls = 0;
  const int result = unp_ExportLines(lines, '*', nullptr, [&](std::string_view) {
    ++calls;
    return calls == 2 ? -7 : 0;
  });
  EXPECT_EQ(result, -7);
  EXPECT_EQ(calls, 2);
}

TEST_F(UnparseExportTest, WritesAModuleToAFile) {
  const AST_INDEX root = gen_node(
      GLOBAL,
      List({Comment("c demo"), Subroutine("s", List({Id("x")}), List({Assign("x", Const("0"))}))}));
  // The body is indented by two blanks more than the subroutine line, and the comment mark comes
  // out as a capital "C".
  const std::string text = ExportTree(root);
  EXPECT_EQ(text,
            "C demo\n"
            "      subroutine s(x)\n"
            "        x = 0\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex
