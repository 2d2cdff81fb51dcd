// The module text: import with include markers and the split advice, binding
// of lines to nodes, the tree-change notifications, the error listing and the
// saved form. A small stand-in parser and unparser drive the hooks: every line
// becomes a COMMENT node holding the line's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/fort_text_tree.h"
#include "syntax/source_lines.h"
#include "syntax/string_table.h"

namespace korvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kFixtures = std::string(KORVEX_TEST_FIXTURES) + "/syntax/";
// The mark as a string, to be appended to card lines. In the expected texts below, statement lines
// end with this mark and comment lines with a newline.
const std::string kEol(1, kEndOfLineMark);

// Gives a statement line the form it has after import: filled with blanks to kCardColumns and
// closed by the mark. A longer line would be cut at that column.
std::string Pad72(std::string line) {
  line.resize(kCardColumns, ' ');
  return line + kEol;
}

// Keeps the low byte of each unit, which is enough for the plain characters of these tests.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

// Works in two steps, as the hook interface asks: ParseStatement makes a node for one line and
// leaves it in the line's token, and ParseModule later collects those nodes into one tree and
// binds the lines to them.
class StandInParser : public FortTextParser {
 public:
  bool ParseStatement(FortTextTree&, std::u16string_view text, StatementToken& token) override {
    // Counted so that the import test can tell one parse of the text from several.
    ++statements;
    const std::string plain = Narrow(text);
    token.parts[0] = gen_node(COMMENT, gen_leaf(TEXT, plain.c_str(), 2));
    return true;
  }
  AST_INDEX ParseModule(FortTextTree& ftt, int first, int count) override {
    AST_INDEX list = list_create(ast_null_node);
    for (int i = first; i < first + count; ++i) {
      // Relies on ParseStatement having filled parts[0] for this line before the module is parsed.
      const AST_INDEX node = ftt_GetLineToken(ftt, i)->parts[0];
      list = list_insert_last(list, node);
      // This binding is what later lets a line be traced to its node, and with it the tags, the
      // error lookup and the unparsing of single statements.
      ftt_SetLineNode(ftt, i, node, kSimpleLine);
    }
    return gen_node(GLOBAL, list);
  }
  int statements = 0;
};

// Renders a COMMENT line as "R:" and its text.
class StandInUnparser : public FortTextUnparser {
 public:
  // For the GLOBAL root this gives one line per element of its list, and for any other node a
  // single line. The text tree can thus ask for the whole module or for one changed statement.
  std::vector<TT_Line> UnparseLines(FortTextTree&, AST_INDEX node, int indent) override {
    std::vector<TT_Line> lines;
    auto add = [&](AST_INDEX n) {
      TT_Line line;
      // A line carries just its node and indent here; the text is made in RenderLine.
      line.lineNode = n;
      line.indent = indent;
      lines.push_back(line);
    };
    if (ast_get_node_type(node) == GLOBAL) {
      for (AST_INDEX e = list_first(ast_get_son_n(node, 1)); e; e = list_next(e)) add(e);
    } else {
      add(node);
    }
    return lines;
  }
  // The prefix tells the two sources of text apart in the tests: a line with "R:" went through the
  // unparser, one without it still has its imported text. The node needs a text leaf as son 1.
  std::u16string RenderLine(FortTextTree&, const TT_Line& line) override {
    const std::string text =
        std::string("R:") + string_table_get_text(ast_get_symbol(ast_get_son_n(line.lineNode, 1)));
    return std::u16string(text.begin(), text.end());
  }
};

// Lines whose node's text contains "BAD" are erroneous.
class StandInErrors : public FortTextErrors {
 public:
  bool IsErroneous(AST_INDEX node, int) override {
    return std::string(string_table_get_text(ast_get_symbol(ast_get_son_n(node, 1)))).find("BAD") !=
           std::string::npos;
  }
  std::string ErrorMessage(AST_INDEX, int) override { return ">>> bad line"; }
};

// Owns the table, the text tree built on it and the three hooks. A test picks the hooks by calling
// Make or MakeFull before it imports anything, since ftt_ is empty until then.
class FortTextTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    table_ = ast_create(&fortran_nodeinfo, 100, 100);
    previous_ = ast_select(table_.get());
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::path(testing::TempDir()) / ("korvex_ftt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The text tree goes first, while its table is still alive and selected. It also has to go
    // before the hooks it points to, which are declared after it and would be destroyed earlier.
    // The table itself is released with the fixture.
    ftt_.reset();
    ast_restore_selection(previous_);
    std::filesystem::remove_all(dir_);
  }
  // A second call replaces the text tree of the first, so references returned earlier become
  // invalid.
  FortTextTree& Make(FortTextTreeHooks hooks) {
    ftt_ = ftt_Create(table_.get(), hooks);
    return *ftt_;
  }
  FortTextTree& MakeFull() { return Make({&parser_, &unparser_, &errors_}); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete when the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < ftt_NumLines(*ftt_); ++i) lines.push_back(ftt_GetTextLine(*ftt_, i));
    return lines;
  }
  // Gives ast_null_node for a line that is not bound to a node, because node starts out as null.
  AST_INDEX NodeOfLine(int i) {
    AST_INDEX node = ast_null_node;
    int bracket = 0;
    ftt_GetLineInfo(*ftt_, i, node, bracket);
    return node;
  }
  std::string ImportSmall() {
    const std::string path = Write("small.f", "C one\n      X = 1\n      Y = BAD\n      END\n");
    ftt_ImportFromTextFile(path, *ftt_);
    return path;
  }

  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
  std::filesystem::path dir_;
  std::unique_ptr<FortTextTree> ftt_;
  StandInParser parser_;
  StandInUnparser unparser_;
  StandInErrors errors_;
};

TEST_F(FortTextTreeTest, ImportMarksIncludeFilesAndBindsEveryLine) {
  FortTextTree& ftt = MakeFull();
  const std::string dir = kFixtures + "include/";
  EXPECT_EQ(ftt_ImportFromTextFile(dir + "main.f", ftt), 0);
  // Included files are put into the text in place, between two comment lines that name the file.
  // They nest: defs.inc contains sub/inner.inc, which contains sub/more.inc, and the end markers
  // come in the opposite order.
  EXPECT_THAT(Lines(), ElementsAreArray({
                           Pad72("      PROGRAM P"),
                           "C       Start of include file " + dir + "defs.inc\n",
                           std::string("C defs\n"),
                           Pad72("      INTEGER N"),
                           "C       Start of include file " + dir + "sub/inner.inc\n",
                           Pad72("      INTEGER M"),
                           "C       Start of include file " + dir + "sub/more.inc\n",
                           Pad72("      PARAMETER (M = 3)"),
                           "C       End of include file " + dir + "sub/more.inc\n",
                           "C       End of include file " + dir + "sub/inner.inc\n",
                           Pad72("      PARAMETER (N = M)"),
                           "C       End of include file " + dir + "defs.inc\n",
                           Pad72("      X = N"),
                           Pad72("      END"),
                       }));
  // Parsed once, at the end of the import's edit.
  EXPECT_EQ(parser_.statements, ftt_NumLines(ftt));
  ASSERT_EQ(ast_get_node_type(table_->root), GLOBAL);
  EXPECT_EQ(list_length(ast_get_son_n(table_->root, 1)), ftt_NumLines(ftt));
  // A set drops duplicates, so its size equals the number of lines just when no two nodes share a
  // tag.
  std::set<std::uint32_t> tags;
  for (int i = 0; i < ftt_NumLines(ftt); ++i) {
    EXPECT_EQ(ast_get_node_type(NodeOfLine(i)), COMMENT);
    tags.insert(ftt_TagOfNode(ftt, NodeOfLine(i)));
    EXPECT_EQ(ftt_GetLineIndent(ftt, i), 6);
  }
  EXPECT_EQ(tags.size(), static_cast<std::size_t>(ftt_NumLines(ftt)));
  // The tags live in the block the checked tree saves with the tree.
  const int slot = ftt_SideArraySlot(ftt);
  ASSERT_GE(slot, 0);
  // The in-use figure of the slot is the width of the block, so the text tree holds one block of
  // kTextSideArrayWidth entries per node.
  EXPECT_EQ(table_->stats.side_array_in_use[slot], static_cast<std::uint32_t>(kTextSideArrayWidth));
  EXPECT_EQ(static_cast<std::uint32_t>(ast_get_side_array(slot, NodeOfLine(0), kTagSlot)),
            ftt_TagOfNode(ftt, NodeOfLine(0)));
  // Tag 0 is not given to a node, so it can stand for a node without a tag.
  EXPECT_EQ(tags.count(0), 0u);
}

TEST_F(FortTextTreeTest, ClosingReleasesItsPerNodeBlock) {
  // The slot number is read while the text tree exists, since it cannot be asked for after the
  // closing.
  const int slot = ftt_SideArraySlot(Make({}));
  ASSERT_GE(slot, 0);
  ftt_Close(std::move(ftt_));
  EXPECT_EQ(table_->stats.side_array_in_use[slot], 0u);
}

// Without a parser the text can still be imported and read line by line, but the lines have no
// nodes. Questions that need a node then get a harmless answer: null for the node, false for the
// error state.
TEST_F(FortTextTreeTest, ImportWithoutParserKeepsUnboundLines) {
  FortTextTree& ftt = Make({});
  ImportSmall();
  EXPECT_EQ(ftt_NumLines(ftt), 4);
  EXPECT_EQ(NodeOfLine(1), ast_null_node);
  EXPECT_FALSE(ftt_IsErroneous(ftt, 2));
  // A line number past the end gives an empty text, not a failure.
  EXPECT_EQ(ftt_GetTextLine(ftt, 99), "");
}

// The import reports failure in two ways, by the result -1 and by a message on stderr, and the
// text stays without lines.
TEST_F(FortTextTreeTest, MissingSourceFileLeavesTheTextEmpty) {
  FortTextTree& ftt = MakeFull();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ftt_ImportFromTextFile((dir_ / "absent.f").string(), ftt), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fortran source file " + (dir_ / "absent.f").string() + " cannot be opened.\n");
  EXPECT_EQ(ftt_NumLines(ftt), 0);
}

TEST_F(FortTextTreeTest, LargeFilesOfSeveralUnitsGetTheSplitAdvice) {
  // The END lines are part of the statement count, so source(2001, 2) has 1999 assignments and 2
  // ENDs. The odd spelling with blanks, mixed case and a trailing comment has to be recognized as
  // END.
  auto source = [](int statements, int ends) {
    std::string text;
    for (int i = 0; i < statements - ends; ++i) text += "      X = 1\n";
    for (int i = 0; i < ends; ++i) text += "      E N d   ! unit end\n";
    return text;
  };
  const struct {
    int statements;
    int ends;
    bool advice;
  } cases[] = {{2001, 2, true}, {2000, 2, false}, {2001, 1, false}};
  // The cases sit on both limits: 2001 statements with 2 ENDs bring the advice, while 2000
  // statements or a single END do not. No hooks are given, so the advice does not depend on
  // parsing.
  for (const auto& c : cases) {
    Make({});
    const std::string path = Write("big.f", source(c.statements, c.ends));
    testing::internal::CaptureStderr();
    ftt_ImportFromTextFile(path, *ftt_);
    const std::string expected =
        "We strongly recommend that you use 'fsplit' to break the\n"
        "         " +
        path +
        "\n"
        "into multiple source files in order to reduce the memory\n"
        "required to process your program.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.advice ? expected : "")
        << c.statements << " " << c.ends;
  }
}

TEST(FortTextTreeEndTest, EndStatements) {
  const struct {
    std::string text;
    bool end;
  } cases[] = {
      {"      END" + kEol, true},      {"      e N d  ! done" + kEol, true},
      {"10    END   " + kEol, true},   {"      E" + kEol + "ND" + kEol, true},
      {"      ENDIF" + kEol, false},   {"      END DO" + kEol, false},
      {"      END = 1" + kEol, false}, {"      ENDX" + kEol, false},
      {"C     END\n", false},          {"      EN" + kEol, false},
  };
  // Blanks and case do not matter, a label or trailing comment is allowed, and the word may be
  // split over two card lines. More letters after END, an assignment to END or a comment line make
  // it something else.
  for (const auto& c : cases) EXPECT_EQ(ftt_IsEndStatement(c.text), c.end) << c.text;
}

// A change is announced before and reported after it is made. The statement then gets new text,
// while the lines around it keep what was imported, as the missing "R:" on them shows.
TEST_F(FortTextTreeTest, AChangedStatementIsUnparsedAgainInPlace) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  const AST_INDEX second = NodeOfLine(1);
  const std::uint32_t tag = ftt_TagOfNode(ftt, second);
  ftt_TreeWillChange(ftt, ast_get_son_n(second, 1));  // climbs to the statement
  // The text is changed in the string table, so the node itself stays the same; that is why its
  // line binding and its tag can be checked afterwards.
  string_table_set_text(ast_get_symbol(ast_get_son_n(second, 1)), "X = 2");
  ftt_TreeChanged(ftt, second);
  EXPECT_THAT(Lines(),
              ElementsAre("C one\n", "R:X = 2", Pad72("      Y = BAD"), Pad72("      END")));
  EXPECT_EQ(NodeOfLine(1), second);
  EXPECT_EQ(ftt_TagOfNode(ftt, second), tag);
}

// Between BeginEdit and EndEdit the notifications are noted but not acted on, so the line still
// has its old text when it is read inside the edit. Code that needs the new text has to end the
// edit first.
TEST_F(FortTextTreeTest, ChangesInsideAnEditWaitForItsEnd) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  const AST_INDEX second = NodeOfLine(1);
  ftt_BeginEdit(ftt);
  ftt_TreeWillChange(ftt, second);
  string_table_set_text(ast_get_symbol(ast_get_son_n(second, 1)), "X = 3");
  ftt_TreeChanged(ftt, second);
  EXPECT_EQ(ftt_GetTextLine(ftt, 1), Pad72("      X = 1"));
  ftt_EndEdit(ftt);
  EXPECT_EQ(ftt_GetTextLine(ftt, 1), "R:X = 3");
}

TEST_F(FortTextTreeTest, AReplacedSubtreeRegeneratesEveryLine) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  const AST_INDEX second = NodeOfLine(1);
  // This has to come while the old statement is still in the tree, because it is freed a few lines
  // below.
  ftt_TreeWillChange(ftt, second);
  const AST_INDEX fresh = gen_node(COMMENT, gen_leaf(TEXT, "new", 2));
  list_insert_after(second, fresh);
  // Both new nodes are put in before second is removed, since second marks the place for them.
  list_insert_after(fresh, gen_node(COMMENT, gen_leaf(TEXT, "newer", 2)));
  // The statement is taken out of the list before it is freed, and the later notification names
  // fresh, as second no longer exists by then.
  tree_free(list_remove_node(second));
  ftt_TreeChanged(ftt, fresh);
  EXPECT_THAT(Lines(), ElementsAre("R:C one\n", "R:new", "R:newer", "R:" + Pad72("      Y = BAD"),
                                   "R:" + Pad72("      END")));
  EXPECT_EQ(NodeOfLine(1), fresh);
  // A node that came in after the import is given a tag as well when the lines are regenerated.
  EXPECT_NE(ftt_TagOfNode(ftt, fresh), 0u);
}

TEST_F(FortTextTreeTest, ListingReportsErroneousLinesWithTheirMessages) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  std::vector<std::string> events;
  ListingHandlers handlers;
  // Each handler gets one kind of output. Writing them all to one list lets the test check that a
  // message comes right after the line it belongs to.
  handlers.correct = [&](const std::string& line) { events.push_back("ok " + line); };
  handlers.erroneous = [&](const std::string& line) { events.push_back("bad " + line); };
  handlers.message = [&](const std::string& message) { events.push_back(message); };
  ftt_Listing(ftt, handlers);
  EXPECT_THAT(events, ElementsAre("ok C one\n", "ok " + Pad72("      X = 1"),
                                  "bad " + Pad72("      Y = BAD"), ">>> bad line",
                                  "ok " + Pad72("      END")));
  std::string message;
  // A correct line has no message and gives -1; the erroneous line gives 0 and fills in the
  // string.
  EXPECT_EQ(ftt_GetErrorMessage(ftt, 0, message), -1);
  EXPECT_EQ(ftt_GetErrorMessage(ftt, 2, message), 0);
  EXPECT_EQ(message, ">>> bad line");
}

// The saved form is read into a new text tree over the same table, whose syntax tree is still
// there. The lines come from the unparser, not from the imported text, so all of them start with
// "R:".
TEST_F(FortTextTreeTest, SavedFormRestoresTagsAndRegeneratesLines) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  std::vector<std::uint32_t> tags;
  // The tags are noted now because the text tree that gave them is gone before the comparison.
  for (int i = 0; i < ftt_NumLines(ftt); ++i) tags.push_back(ftt_TagOfNode(ftt, NodeOfLine(i)));
  const std::string path = (dir_ / "ftt.dat").string();
  {
    FormattedFile out;
    ASSERT_EQ(out.Open(path.c_str(), "w"), 0);
    ASSERT_EQ(ftt_Write(ftt, out), 0);
    out.Close();
  }
  // The old text tree is gone before the new one is made, so the lines checked below can only come
  // from reading the file.
  ftt_.reset();
  FortTextTree& again = Make({&parser_, &unparser_, &errors_});
  FormattedFile in;
  ASSERT_EQ(in.Open(path.c_str(), "r"), 0);
  ASSERT_EQ(ftt_Read(again, in), 0);
  EXPECT_THAT(Lines(), ElementsAre("R:C one\n", "R:" + Pad72("      X = 1"),
                                   "R:" + Pad72("      Y = BAD"), "R:" + Pad72("      END")));
  // A newly tagged node does not reuse a saved tag.
  const AST_INDEX extra = gen_node(COMMENT, gen_leaf(TEXT, "extra", 2));
  list_insert_last(ast_get_son_n(table_->root, 1), extra);
  ftt_TreeWillChange(again, table_->root);
  ftt_TreeChanged(again, table_->root);
  // Being larger than all saved tags means that the numbering went on from the saved state. Had it
  // started again, the new node could have received a tag that another node already has.
  EXPECT_GT(ftt_TagOfNode(again, extra), *std::max_element(tags.begin(), tags.end()));
}

TEST_F(FortTextTreeTest, ATruncatedSavedFormIsRefused) {
  FortTextTree& ftt = MakeFull();
  ImportSmall();
  const std::string path = (dir_ / "ftt.dat").string();
  {
    FormattedFile out;
    ASSERT_EQ(out.Open(path.c_str(), "w"), 0);
    ASSERT_EQ(ftt_Write(ftt, out), 0);
    out.Close();
  }
  // Ten bytes cannot hold the saved form of four lines, so reading runs out of data partway.
  std::filesystem::resize_file(path, 10);
  FormattedFile in;
  ASSERT_EQ(in.Open(path.c_str(), "r"), 0);
  EXPECT_EQ(ftt_Read(ftt, in), -1);
  // A failed read leaves the text that was there before, so the caller can go on using it after
  // the -1.
  EXPECT_EQ(ftt_NumLines(ftt), 4);
}

}  // namespace
}  // namespace korvex
