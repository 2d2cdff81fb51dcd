// The checked tree without a type checker: states, the structural check and
// its error codes, the error listing of the module text, node numbering,
// side arrays, display flags, and the tree written and read back.
#include "semantics/fort_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "fort_tree_test_support.h"
#include "language/semantic_errors.h"
#include "semantics/fort_tree_internal.h"
#include "syntax/parse_errors.h"

namespace korvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::SourceModule;
using testing_support::TempStream;

// Both units have the same form: a loop closed by its labelled CONTINUE, then a call. The CONTINUE
// belongs to the loop, so Statement(1, 1) is the DO and Statement(1, 2) is the CALL.
constexpr const char* kTwoSubroutines =
    "      SUBROUTINE A(X)\n"
    "      DO 10 I = 1, 3\n"
    "   10 CONTINUE\n"
    "      CALL B(X)\n"
    "      END\n"
    "      SUBROUTINE B(Y)\n"
    "      DO 20 J = 1, 2\n"
    "   20 CONTINUE\n"
    "      CALL C(Y, 1)\n"
    "      END\n";

// The node types of the tree in walk order.
std::vector<int> Shape(AST_INDEX root) {
  // Node types are collected rather than node indexes, so trees held in different tables can be
  // compared.
  std::vector<int> types;
  ft_WalkPreorder(root, [&types](AST_INDEX node) {
    types.push_back(ast_get_node_type(node));
    return true;
  });
  return types;
}

// Without a type checker the needs are an empty set and not null; null is kept for trees that are
// empty or erroneous.
TEST(FortTreeState, CorrectModuleWithoutChecker) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  EXPECT_EQ(ft_GetState(tree), ft_INITIALIZED);
  EXPECT_EQ(ft_Check(tree), ft_CORRECT);
  ASSERT_NE(ft_GetNeeds(tree), nullptr);
  EXPECT_EQ(ft_GetNeeds(tree)->NumberOfEntries(), 0);
  EXPECT_THAT(module.Listing(), IsEmpty());
}

// Asking an empty tree for its interfaces gives null, whereas ft_Check on the same tree ends the
// process.
TEST(FortTreeState, EmptyTreeHasNoInterfaces) {
  auto tree = ft_Create();
  EXPECT_EQ(ft_GetState(*tree), ft_UNINITIALIZED);
  EXPECT_EQ(ft_GetNeeds(*tree), nullptr);
  EXPECT_EQ(ft_GetProvs(*tree), nullptr);
  ft_Close(std::move(tree));
}

// The block runs in a child process, so the exit does not end the test program. GoogleTest runs
// suites whose names end in DeathTest before the others.
TEST(FortTreeStateDeathTest, CheckingAnEmptyTreeIsAnAssertion) {
  EXPECT_EXIT(
      {
        auto tree = ft_Create();
        ft_Check(*tree);
      },
      ::testing::ExitedWithCode(1), "Assertion failed");
}

TEST(FortTreeCheck, UnparsedStatementIsAnErrorWithItsMessage) {
  SourceModule module(
      "      SUBROUTINE S(X)\n"
      "      X = = 1\n"
      "      END\n");
  FortTree& tree = module.tree();
  EXPECT_EQ(ft_Check(tree), ft_ERRONEOUS);
  // The code lands on the statement that failed to parse, the assignment, and not on the unit
  // around it.
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, module.Statement(1, 1)), SEM_CANNOT_PARSE);
  EXPECT_EQ(ft_GetNeeds(tree), nullptr);
  EXPECT_EQ(ft_GetProvs(tree), nullptr);
  // The statement is echoed as it was written, and the message line holds the parser's own text.
  EXPECT_THAT(module.Listing(), ElementsAre("      X = = 1", ">>> syntax error"));
}

TEST(FortTreeCheck, UnclosedConstructMakesTheTreeErroneous) {
  SourceModule module(
      "      SUBROUTINE S(X)\n"
      "      IF (X .GT. 0) THEN\n"
      "         X = 0\n"
      "      END\n");
  EXPECT_EQ(ft_Check(module.tree()), ft_ERRONEOUS);
  const std::vector<std::string> listing = module.Listing();
  // The listing may hold more lines than these two, so the test asks for a minimum; the assertion
  // also guards the index below.
  ASSERT_GE(listing.size(), 2u);
  EXPECT_EQ(listing[1], ">>> No matching end statement for IF");
}

TEST(FortTreeCheck, RecheckClearsOldSemanticCodes) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  const AST_INDEX call = module.Statement(1, 2);
  // Setting a code is enough to make the tree erroneous and to show the statement in the listing,
  // with no check in between.
  ft_SetSemanticErrorForStatement(tree, call, SEM_DUPLICATE_DECLARATION);
  EXPECT_EQ(ft_GetState(tree), ft_ERRONEOUS);
  EXPECT_THAT(module.Listing(), ElementsAre("      CALL B(X)", ">>> Duplicate declaration"));
  // Takes the tree out of the erroneous state before it is checked again; afterwards the planted
  // code must be 0, or an error already repaired would still be listed.
  ft_ResetStateToInitialized(tree);
  EXPECT_EQ(ft_Check(tree), ft_CORRECT);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, call), 0);
}

// A node holds a parse code and a semantic code at the same time. The codes are cleared one after
// the other to show that writing one half, even with 0, leaves the other alone.
TEST(FortTreeErrorCodes, ParseAndSemanticHalvesAreIndependent) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  const AST_INDEX node = module.Statement(1, 2);
  ft_SetParseErrorCode(tree, node, kParseErrorUnclosed);
  ft_SetSemanticErrorCode(tree, node, 92);
  EXPECT_EQ(ft_GetState(tree), ft_ERRONEOUS);
  EXPECT_EQ(ft_GetParseErrorCode(tree, node), kParseErrorUnclosed);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, node), 92);
  ft_SetParseErrorCode(tree, node, 0);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, node), 92);
  ft_SetSemanticErrorCode(tree, node, 0);
  EXPECT_EQ(ft_GetParseErrorCode(tree, node), 0);
}

TEST(FortTreeErrorCodes, ErrorInAnExpressionMarksItsStatementAndLogicalIf) {
  SourceModule module(
      "      SUBROUTINE S(X)\n"
      "      IF (X .GT. 0) X = 2\n"
      "      END\n");
  FortTree& tree = module.tree();
  const AST_INDEX logical_if = module.Statement(1, 1);
  ASSERT_EQ(ast_get_node_type(logical_if), LOGICAL_IF);
  // Son 3 of a logical IF is a list, and the guarded statement is its first element.
  const AST_INDEX assignment = list_first(ast_get_son_n(logical_if, 3));
  ASSERT_EQ(ast_get_node_type(assignment), ASSIGNMENT);
  const AST_INDEX target = ast_get_son_n(assignment, 2);
  // The error is set on the left side of the assignment, two levels below the IF. It is copied up
  // to the assignment and from there to the logical IF, so that the whole source line counts as
  // wrong.
  ft_SetSemanticErrorForStatement(tree, target, 12);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, target), 12);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, assignment), 12);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, logical_if), 12);
  // An error already on the statement is kept.
  ft_SetSemanticErrorForStatement(tree, target, 15);
  EXPECT_EQ(ft_GetSemanticErrorCode(tree, assignment), 12);
}

TEST(FortTreeErrorMessages, LinesWithoutError) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  // Starts with text in it to show that the call empties the string even when it finds no error.
  std::string message = "old";
  ::testing::internal::CaptureStderr();
  // The loop has no error, so asking for the message of its opening line prints a complaint on
  // stderr and gives an empty string.
  ft_GetErrorMessage(tree, module.Statement(1, 1), kOpeningLine, message);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ft_GetErrorMessage: failed to find error.\n");
  EXPECT_EQ(message, "");
  // The last statement of a unit always has a message line.
  ft_GetErrorMessage(tree, module.Statement(1, 2), kSimpleLine, message);
  // The call is the last statement of its unit, so it gets the bare prefix without text, although
  // ft_IsErroneous says that there is no error.
  EXPECT_EQ(message, ">>> ");
  EXPECT_FALSE(ft_IsErroneous(tree, module.Statement(1, 2), kSimpleLine));
}

// The same parse code on one loop reads differently for each kind of line, so callers have to pass
// the kind they are printing.
TEST(FortTreeErrorMessages, ParseErrorByLineKind) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  const AST_INDEX loop = module.Statement(1, 1);
  ASSERT_EQ(ast_get_node_type(loop), DO);
  ft_SetParseErrorCode(tree, loop, kParseErrorUnclosed);
  struct Case {
    int kind;
    bool erroneous;
    const char* message;
  };
  // The two answers are independent. The simple line is erroneous but has the bare prefix as its
  // message, while the closing line has a full message though it does not count as erroneous.
  const Case cases[] = {{kSimpleLine, true, ">>> "},
                        {kOpeningLine, true, ">>> No matching end statement for DO"},
                        {kClosingLine, false, ">>> Missing end statement for DO"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ft_IsErroneous(tree, loop, c.kind), c.erroneous) << c.kind;
    std::string message;
    ft_GetErrorMessage(tree, loop, c.kind, message);
    EXPECT_EQ(message, c.message) << c.kind;
  }
  // A unit with a parse error shows it on its closing line and on its last
  // statement.
  ft_SetParseErrorCode(tree, module.Unit(2), kParseErrorUnclosed);
  EXPECT_TRUE(ft_IsErroneous(tree, module.Unit(2), kClosingLine));
  // The call has no code of its own; it answers for the unit because it is the unit's last
  // statement.
  EXPECT_TRUE(ft_IsErroneous(tree, module.Statement(2, 2), kSimpleLine));
  std::string message;
  ft_GetErrorMessage(tree, module.Statement(2, 2), kSimpleLine, message);
  // The message names the kind of the unit, SUBROUTINE, and not the call it is shown on.
  EXPECT_EQ(message, ">>> Missing end statement for SUBROUTINE");
}

TEST(FortTreeNumbering, UnitsLoopsAndCallsInSourceOrder) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  const AST_INDEX call_a = ast_get_son_n(module.Statement(1, 2), 2);
  const AST_INDEX call_b = ast_get_son_n(module.Statement(2, 2), 2);
  ASSERT_EQ(ast_get_node_type(call_a), INVOCATION);
  // Numbers follow the walk: unit 0, its loop 1, its call 2, then 3, 4 and 5 for the second unit.
  // The number of a call belongs to the INVOCATION node below the CALL statement.
  const AST_INDEX expected[] = {module.Unit(1), module.Statement(1, 1), call_a,
                                module.Unit(2), module.Statement(2, 1), call_b};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ft_NumberToNode(tree, i), expected[i]) << i;
    EXPECT_EQ(ft_NodeToNumber(tree, expected[i]), i);
  }
  // Six nodes have numbers 0 to 5, so 6 is the first number past the end. Callers such as a
  // counting loop can stop at the null node.
  EXPECT_EQ(ft_NumberToNode(tree, 6), ast_null_node);
  EXPECT_EQ(ft_NumberToNode(tree, -1), ast_null_node);
  // A node without a number gives -1, so it cannot be mistaken for number 0, the first unit.
  EXPECT_EQ(ft_NodeToNumber(tree, module.Statement(1, 2)), -1);  // CONTINUE
}

TEST(FortTreeNumbering, MapsAreRebuiltOnlyOnRequest) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  // Asked before the tree is changed, so that the maps are known to hold the second unit as number
  // 3.
  EXPECT_EQ(ft_NodeToNumber(tree, module.Unit(2)), 3);
  // Remove the first unit: the old numbers stay until recomputed.
  const AST_INDEX first = module.Unit(1);
  list_remove_node(first);
  // After the removal Unit(1) is the former second unit, and it still has its old number 3.
  EXPECT_EQ(ft_NodeToNumber(tree, module.Unit(1)), 3);
  ft_RecomputeNodeNumbers(tree);
  EXPECT_EQ(ft_NodeToNumber(tree, module.Unit(1)), 0);
  // The removed unit is no longer reached from the root, so the new maps do not contain it.
  EXPECT_EQ(ft_NodeToNumber(tree, first), -1);
}

TEST(FortTreeSideArrays, WrittenAndReadInWalkOrder) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  // One initial value for each of the two columns: a node nobody has written to reads 7 in column
  // 0 and -1 in column 1.
  const int initial[] = {7, -1};
  const int slot = ft_AttachSideArray(tree, 2, initial);
  const AST_INDEX unit = module.Unit(2);
  const AST_INDEX loop = module.Statement(1, 1);
  EXPECT_EQ(ft_GetFromSideArray(tree, slot, unit, 1), -1);
  ft_PutToSideArray(tree, slot, unit, 0, 40);
  ft_PutToSideArray(tree, slot, loop, 1, 41);
  TempStream stream;
  ASSERT_EQ(ft_WriteSideArray(tree, slot, stream.file()), 0);
  // The file holds a 32-bit value per column for each node of the walk, whether or not the node
  // was written to.
  EXPECT_EQ(stream.Size(), static_cast<long>(Shape(tree.root).size() * 2 * sizeof(std::int32_t)));
  // Puts the two changed entries back to their initial values, so that 40 and 41 can come from
  // nowhere but the file.
  ft_PutToSideArray(tree, slot, unit, 0, 7);
  ft_PutToSideArray(tree, slot, loop, 1, -1);
  ft_PutToSideArray(tree, slot, module.Unit(1), 0, 99);  // not on file: left alone
  stream.Rewind();
  ASSERT_EQ(ft_ReadSideArray(tree, slot, stream.file()), 0);
  EXPECT_EQ(ft_GetFromSideArray(tree, slot, unit, 0), 40);
  EXPECT_EQ(ft_GetFromSideArray(tree, slot, unit, 1), -1);
  EXPECT_EQ(ft_GetFromSideArray(tree, slot, loop, 1), 41);
  // This entry held the initial 7 when the array was written. The read leaves the later 99
  // standing instead of putting 7 back, so reading does not reset a side array that is already in
  // use.
  EXPECT_EQ(ft_GetFromSideArray(tree, slot, module.Unit(1), 0), 99);
  ft_DetachSideArray(tree, slot);
}

// With a width of 12, slot 12 is already out of range. Both calls must return an error instead of
// touching the array or the stream.
TEST(FortTreeSideArrays, SlotOutOfRangeIsReported) {
  SourceModule module(kTwoSubroutines);
  TempStream stream;
  ::testing::internal::CaptureStderr();
  EXPECT_NE(ft_WriteSideArray(module.tree(), 12, stream.file()), 0);
  EXPECT_NE(ft_ReadSideArray(module.tree(), 13, stream.file()), 0);
  // The write message ends without a newline and the read message has one, so the two run together
  // in the captured text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error in ft_WriteSideArray() -- trying to access slot 12, max width is 12"
            "Error in ft_ReadSideArray() -- tried to access slot 13, max width is 12\n");
  EXPECT_EQ(stream.Size(), 0);
}

TEST(FortTreeDisplay, FlagsShareTheDisplayWord) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  const AST_INDEX node = module.Statement(1, 2);
  // These are the values of a node that nobody has changed: comma and show are on, emphasis is
  // off.
  EXPECT_TRUE(ft_GetComma(node));
  EXPECT_TRUE(ft_GetShow(node));
  EXPECT_FALSE(ft_GetEmphasis(node));
  ft_SetComma(node, false);
  ft_SetShow(node, false);
  ft_SetEmphasis(node, true);
  // Bit patterns other than 0 and 1 would reveal a conceal value that is cut short or spills into
  // a neighbouring flag.
  ft_SetConceal(tree, node, kSimpleLine, 0xAB);
  ft_SetConceal(tree, node, kClosingLine, 0xFF);
  ast_put_parens(node, true);
  EXPECT_FALSE(ft_GetComma(node));
  EXPECT_FALSE(ft_GetShow(node));
  EXPECT_TRUE(ft_GetEmphasis(node));
  EXPECT_EQ(ft_GetConceal(tree, node, kSimpleLine), 0xAB);
  // Simple and opening lines share one conceal value, so what was set for the first is read back
  // for the second; closing lines have their own.
  EXPECT_EQ(ft_GetConceal(tree, node, kOpeningLine), 0xAB);
  EXPECT_EQ(ft_GetConceal(tree, node, kClosingLine), 0xFF);
  EXPECT_TRUE(ast_get_parens(node));
  // Clearing the shared value and turning the comma on again must leave the closing value,
  // emphasis and show as they were.
  ft_SetConceal(tree, node, kOpeningLine, 0);
  ft_SetComma(node, true);
  EXPECT_EQ(ft_GetConceal(tree, node, kClosingLine), 0xFF);
  EXPECT_TRUE(ft_GetEmphasis(node));
  EXPECT_TRUE(ft_GetComma(node));
  EXPECT_FALSE(ft_GetShow(node));
}

TEST(FortTreePersistence, TreeAndStateReadBack) {
  struct Case {
    ft_States written;
    ft_States read;
  };
  // Three states survive the round trip, but a tree with warnings only is read back as erroneous.
  const Case cases[] = {{ft_INITIALIZED, ft_INITIALIZED},
                        {ft_CORRECT, ft_CORRECT},
                        {ft_WARNINGS_ONLY, ft_ERRONEOUS},
                        {ft_ERRONEOUS, ft_ERRONEOUS}};
  for (const Case& c : cases) {
    SourceModule module(kTwoSubroutines);
    FortTree& tree = module.tree();
    ASSERT_EQ(ft_Check(tree), ft_CORRECT);
    // Sets the field directly, because this module checks correct and would not reach the other
    // states by itself.
    tree.state = c.written;
    // Taken before the copy is read, because reading makes the table of the copy the current one.
    const std::vector<int> shape = Shape(tree.root);
    TempStream stream;
    ASSERT_EQ(ft_Write(tree, stream.file()), 0);
    stream.Rewind();
    auto copy = ft_Create();
    ASSERT_EQ(ft_Read(*copy, stream.file()), 0);
    EXPECT_EQ(ft_GetState(*copy), c.read) << c.written;
    EXPECT_EQ(Shape(ft_Root(*copy)), shape);
    EXPECT_EQ(ast_current(), copy->asttab.get());
    // The interface sets are not restored by reading, whatever the state; they stay null until
    // somebody asks for them.
    EXPECT_EQ(copy->needs, nullptr);
    EXPECT_EQ(copy->provs, nullptr);
    ft_Close(std::move(copy));
    // The current table was that of the copy, which is now closed, so the written tree has to be
    // selected again.
    ft_AstSelect(tree);
  }
}

TEST(FortTreePersistence, ReadCorrectTreeIsCheckedAgainOnFirstUse) {
  SourceModule module(kTwoSubroutines);
  ASSERT_EQ(ft_Check(module.tree()), ft_CORRECT);
  TempStream stream;
  ASSERT_EQ(ft_Write(module.tree(), stream.file()), 0);
  stream.Rewind();
  auto copy = ft_Create();
  ASSERT_EQ(ft_Read(*copy, stream.file()), 0);
  EXPECT_EQ(copy->needs, nullptr);
  // The first request runs the check on the tree just read, which creates the set although there
  // is no type checker.
  EXPECT_NE(ft_GetNeeds(*copy), nullptr);
  EXPECT_EQ(ft_GetState(*copy), ft_CORRECT);
  // Numbers of the read tree match those of the written one.
  EXPECT_EQ(ast_get_node_type(ft_NumberToNode(*copy, 2)), INVOCATION);
  ft_Close(std::move(copy));
}

TEST(FortTreePersistence, DamagedFileLeavesTheTreeAsItWas) {
  SourceModule module(kTwoSubroutines);
  FortTree& tree = module.tree();
  ASSERT_EQ(ft_Check(tree), ft_CORRECT);
  TempStream whole;
  ASSERT_EQ(ft_Write(tree, whole.file()), 0);
  const long size = whole.Size();
  // The same bytes without the cookie at the end.
  whole.Rewind();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ASSERT_EQ(whole.file().db_buffered_read(bytes.data(), bytes.size()), 0);
  TempStream cut;
  // Leaves out the last 4 bytes, so the tree data is complete and just the end mark is missing.
  // The damage therefore shows at the very end of the read, when a careless reader would already
  // have replaced the old tree.
  ASSERT_EQ(cut.file().db_buffered_write(bytes.data(), bytes.size() - 4), 0);
  cut.Rewind();
  auto other = ft_Create();
  const std::vector<int> before = Shape(module.tree().root);
  ft_AstSelect(tree);
  // Reads into a tree that already has contents; a failed read must keep both its state and its
  // nodes.
  EXPECT_NE(ft_Read(tree, cut.file()), 0);
  EXPECT_EQ(ft_GetState(tree), ft_CORRECT);
  EXPECT_EQ(Shape(tree.root), before);
  TempStream empty;
  // An empty stream fails as well, and a tree that was never filled stays uninitialized instead of
  // ending up half built.
  EXPECT_NE(ft_Read(*other, empty.file()), 0);
  EXPECT_EQ(ft_GetState(*other), ft_UNINITIALIZED);
  ft_Close(std::move(other));
}

}  // namespace
}  // namespace korvex
