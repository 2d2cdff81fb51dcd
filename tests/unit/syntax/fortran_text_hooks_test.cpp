// The module text over the real parser and unparser: import binds every
// source line to its node, a changed statement is unparsed in place, and the
// module is exported as fixed-form Fortran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/source_lines.h"
#include "syntax/string_table.h"

namespace korvex {
namespace {

using ::testing::ElementsAre;

const std::string kFixtures = std::string(KORVEX_TEST_FIXTURES) + "/syntax/";

// Gives each test an empty tree table, selected as the current one, and a module text bound to it.
// A test imports the fixture, edits the tree between ftt_TreeWillChange and ftt_TreeChanged, and
// then compares line shapes and texts with what it expects.
class FortranTextHooksTest : public testing::Test {
 protected:
  // The table must be selected before a test uses calls such as ast_get_son_n, which take no table
  // and so work on the selected one.
  void SetUp() override {
    table_ = ast_create(&fortran_nodeinfo, 100, 100);
    previous_ = ast_select(table_.get());
    ftt_ = ftt_Create(table_.get(), components_.Hooks());
  }
  // The module text goes first, while its table is still alive and selected. The selection is put
  // back before the table_ member is destroyed, so it does not stay on a dead table.
  void TearDown() override {
    ftt_.reset();
    ast_restore_selection(previous_);
  }
  // What a line is apart from its text. The defaulted comparison lets a test check in one step
  // that an edit left the number and layout of the lines alone.
  struct LineShape {
    int node_type;
    int bracket;
    int indent;
    bool operator==(const LineShape&) const = default;
  };
  std::vector<LineShape> Shapes() {
    std::vector<LineShape> out;
    for (int i = 0; i < ftt_NumLines(*ftt_); ++i)
      out.push_back({NodeType(i), Bracket(i), Indent(i)});
    return out;
  }
  AST_INDEX Node(int i) {
    AST_INDEX node = ast_null_node;
    int bracket = 0;
    ftt_GetLineInfo(*ftt_, i, node, bracket);
    return node;
  }
  int NodeType(int i) { return ast_get_node_type(Node(i)); }
  int Bracket(int i) {
    AST_INDEX node = ast_null_node;
    int bracket = 0;
    ftt_GetLineInfo(*ftt_, i, node, bracket);
    return bracket;
  }
  int Indent(int i) { return ftt_GetLineIndent(*ftt_, i); }
  // The rewind is needed because the file is written and read through one stream. An int holds
  // each character so that EOF stays distinct from all of them.
  std::string Export() {
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(ftt_ExportToFile(*ftt_, file, '*', nullptr), 0);
    std::rewind(file);
    std::string text;
    for (int c = 0; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
  }

  // Members are destroyed in reverse order, so the table and the components that supply the hooks
  // outlive ftt_, which is built from both.
  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
  FortranTextComponents components_;
  std::unique_ptr<FortTextTree> ftt_;
};

// The unit of the fixture, line by line: node type, bracket, indentation.
const std::vector<std::pair<int, int>> kUnitLines = {
    {SUBROUTINE, kOpeningLine}, {COMMENT, kSimpleLine},     {TYPE_STATEMENT, kSimpleLine},
    {DO, kOpeningLine},         {ASSIGNMENT, kSimpleLine},  {CONTINUE, kSimpleLine},
    {IF, kOpeningLine},         {ASSIGNMENT, kSimpleLine},  {IF, kClosingLine},
    {LOGICAL_IF, kSimpleLine},  {SUBROUTINE, kClosingLine},
};
const int kUnitIndents[] = {6, 8, 8, 8, 10, 8, 8, 10, 8, 8, 6};
constexpr int kUnitLineCount = 11;

TEST_F(FortranTextHooksTest, ImportBindsEverySourceLineToItsNode) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  ASSERT_EQ(ftt_NumLines(*ftt_), kUnitLineCount);
  for (int i = 0; i < kUnitLineCount; ++i) {
    EXPECT_EQ(NodeType(i), kUnitLines[i].first) << i;
    EXPECT_EQ(Bracket(i), kUnitLines[i].second) << i;
    EXPECT_EQ(Indent(i), kUnitIndents[i]) << i;
  }
  // Until the tree changes, the lines keep the source text.
  EXPECT_EQ(ftt_GetTextLine(*ftt_, 4).substr(0, 18), "         X = X + 1");
}

TEST_F(FortranTextHooksTest, AChangedStatementAloneIsUnparsedAgain) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  const std::vector<LineShape> before = Shapes();
  const std::string untouched = ftt_GetTextLine(*ftt_, 4);
  const AST_INDEX assignment = Node(7);
  // The first call names the old right side, which is about to leave the tree; the second names
  // the assignment, which stays in it.
  ftt_TreeWillChange(*ftt_, ast_get_son_n(assignment, 3));
  ast_put_son_n(assignment, 3, gen_leaf(CONSTANT, "5", 4));
  ftt_TreeChanged(*ftt_, assignment);
  EXPECT_EQ(Shapes(), before);
  EXPECT_EQ(ftt_GetTextLine(*ftt_, 4), untouched);
  EXPECT_NE(ftt_GetTextLine(*ftt_, 7).find("x = 5"), std::string::npos)
      << ftt_GetTextLine(*ftt_, 7);
}

// Source lines keep their text (statements end in an end mark, comments in a
// newline); the changed lines read as the unparser writes them.
std::vector<std::string> Regenerated(FortTextTree& ftt) {
  std::vector<std::string> out;
  for (int i = 0; i < ftt_NumLines(ftt); ++i) {
    const std::string text = ftt_GetTextLine(ftt, i);
    const bool source = text.ends_with(kEndOfLineMark) || text.ends_with('\n');
    if (!source) out.push_back(text);
  }
  return out;
}

TEST_F(FortranTextHooksTest, AChangedConditionRedoesItsWholeBlockIf) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  const std::vector<LineShape> before = Shapes();
  const AST_INDEX guard = list_first(ast_get_son_n(Node(6), 3));
  const AST_INDEX condition = ast_get_son_n(guard, 2);
  ftt_TreeWillChange(*ftt_, ast_get_son_n(condition, 2));
  // Changes the text behind the node's symbol; the node itself stays, unlike in the tests that put
  // in a new leaf.
  string_table_set_text(ast_get_symbol(ast_get_son_n(condition, 2)), "2");
  ftt_TreeChanged(*ftt_, condition);
  EXPECT_EQ(Shapes(), before);
  EXPECT_THAT(Regenerated(*ftt_),
              ElementsAre("        if (x .gt. 2) then", "          x = 0", "        endif"));
}

TEST_F(FortranTextHooksTest, AStatementInALogicalIfRedoesTheIf) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  const std::vector<LineShape> before = Shapes();
  const AST_INDEX inner = list_first(ast_get_son_n(Node(9), 3));
  ftt_TreeWillChange(*ftt_, inner);
  ast_put_son_n(inner, 3, gen_leaf(CONSTANT, "7", 4));
  ftt_TreeChanged(*ftt_, inner);
  EXPECT_EQ(Shapes(), before);
  EXPECT_THAT(Regenerated(*ftt_), ElementsAre("        if (x .lt. 0) x = 7"));
}

TEST_F(FortranTextHooksTest, AWholeModuleChangeRegeneratesAndExportsIt) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  const std::vector<LineShape> before = Shapes();
  ftt_TreeWillChange(*ftt_, table_->root);
  ftt_TreeChanged(*ftt_, table_->root);
  EXPECT_EQ(Shapes(), before);
  const std::string text = Export();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kUnitLineCount) << text;
  EXPECT_EQ(text.find('\x02'), std::string::npos) << text;
  EXPECT_NE(text.find("subroutine s(x)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("x = x + 1\n"), std::string::npos) << text;
}

// Texts live in the module's own string table: an export made while another
// tree is selected must still write this module's comments and names, and
// leave the caller's selection as it was.
TEST_F(FortranTextHooksTest, ExportReadsTheModulesOwnTreeWhateverIsSelected) {
  ASSERT_EQ(ftt_ImportFromTextFile(kFixtures + "module/unit.f", *ftt_), 0);
  const std::string expected = Export();
  std::unique_ptr<Asttab> other = ast_create(&fortran_nodeinfo, 100, 100);
  ast_select(other.get());
  // Gives the other tree a comment text of its own, so an export that looked texts up in the
  // selected tree could pick up the wrong one.
  gen_leaf(COMMENT, "c  a comment of another tree", 0);
  EXPECT_EQ(Export(), expected);
  EXPECT_EQ(ast_current(), other.get());
  // The other tree is destroyed when this body ends, before TearDown runs, so the module's own
  // table has to be selected again here.
  ast_select(table_.get());
}

}  // namespace
}  // namespace korvex
