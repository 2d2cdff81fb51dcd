// Tree tables, node handles and fields, misuse messages, error codes and side
// arrays.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "ast_test_support.h"
#include "syntax/ast.h"
#include "syntax/ast_list.h"

namespace korvex {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using testing_support::AstTest;

// Reads of the null node give neutral values and writes to it are ignored, so callers can chain
// calls without testing each result.
TEST_F(AstTest, NullNodeIsNeutral) {
  EXPECT_EQ(ast_get_node_type(ast_null_node), NULL_NODE);
  EXPECT_EQ(ast_get_father(ast_null_node), ast_null_node);
  EXPECT_EQ(list_first(ast_null_node), ast_null_node);
  EXPECT_EQ(list_next(ast_null_node), ast_null_node);
  EXPECT_EQ(ast_get_symbol(ast_null_node), 0u);
  ast_free(ast_null_node);
  ast_put_converted_type(ast_null_node, 3);
  // The free above must not be counted, or allocations and frees would no longer balance.
  EXPECT_EQ(table_->stats.total_frees, 0u);
}

TEST_F(AstTest, FreshNodeHasNeutralFieldsAndCountsAllocations) {
  const AST_INDEX node = ast_alloc(ASSIGNMENT);
  EXPECT_NE(node, ast_null_node);
  EXPECT_EQ(ast_get_node_type(node), ASSIGNMENT);
  // Sons are numbered from 1, and an assignment has three.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ast_get_son_n(node, i), ast_null_node);
  EXPECT_EQ(ast_get_father(node), ast_null_node);
  EXPECT_EQ(ast_get_meta_type(node), 0);
  EXPECT_EQ(ast_get_status(node), 0);
  EXPECT_EQ(ast_get_scratch(node), 0u);
  EXPECT_EQ(ast_get_display(node), 0);
  EXPECT_EQ(table_->stats.total_allocs, 1u);
  ast_free(node);
  EXPECT_EQ(table_->stats.total_frees, 1u);
  // A freed node can still be asked for its type and reports FREED_NODE, which makes a stale
  // handle recognisable while its slot is not reused.
  EXPECT_EQ(ast_get_node_type(node), FREED_NODE);
}

TEST_F(AstTest, HandlesAreUniqueAcrossTablesAndStable) {
  auto other = ast_create(&fortran_nodeinfo, 10, 10);
  // The set drops duplicates, so 200 entries prove that the two tables never gave out the same
  // handle.
  std::set<AST_INDEX> seen;
  std::vector<AST_INDEX> mine;
  for (int i = 0; i < 100; ++i) {
    mine.push_back(ast_alloc(CONTINUE));
    seen.insert(mine.back());
  }
  // Selecting a table decides where ast_alloc takes its nodes from.
  ast_select(other.get());
  for (int i = 0; i < 100; ++i) seen.insert(ast_alloc(IDENTIFIER));
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(seen.count(ast_null_node), 0u);
  ast_select(table_.get());
  ast_put_scratch(mine[0], 77);
  for (int i = 0; i < 5000; ++i) ast_alloc(CONTINUE);  // storage grows; handles stay valid
  EXPECT_EQ(ast_get_scratch(mine[0]), 77u);
  ast_destroy(std::move(other));
  // Destroying a table that is not selected leaves the selection alone.
  EXPECT_EQ(ast_current(), table_.get());
}

TEST_F(AstTest, DestroyingCurrentTableClearsSelection) {
  auto other = ast_create(&fortran_nodeinfo, 10, 10);
  ast_select(other.get());
  const AST_INDEX node = ast_alloc(CONTINUE);
  ast_destroy(std::move(other));
  // Destroying the selected table leaves none selected; there is no fallback to the one used
  // before. Handles from the destroyed table are no longer live.
  EXPECT_EQ(ast_current(), nullptr);
  EXPECT_FALSE(ast_is_live(node));
  EXPECT_EQ(ast_select(nullptr), nullptr);  // null changes nothing
  // Selects the fixture's table again, because the destroy above left no current table.
  ast_select(table_.get());
}

TEST_F(AstTest, TypeByteHoldsRealAndConvertedNibbles) {
  const AST_INDEX node = Id("x");
  ast_put_real_type(node, 3);
  ast_put_converted_type(node, 5);
  EXPECT_EQ(ast_get_real_type(node), 3);
  EXPECT_EQ(ast_get_converted_type(node), 5);
  // Writing one half must leave the other as it was, so the real type is changed after the
  // converted type is set.
  ast_put_real_type(node, 2);
  EXPECT_EQ(ast_get_converted_type(node), 5);
  // The converted type sits in the high four bits and the real type in the low four: 5 * 16 + 2 is
  // 0x52.
  EXPECT_EQ(ast_get_type_byte(node), 0x52);
}

TEST_F(AstTest, ParensIsBit15OfDisplay) {
  const AST_INDEX node = Id("x");
  ast_put_display(node, 0x3);
  ast_put_parens(node, true);
  // Bit 15 is 0x8000, and together with the stored 0x3 this reads 0x8003. The flag shares the
  // display field, so code reading the display value sees it too.
  EXPECT_EQ(ast_get_display(node), 0x8003);
  EXPECT_TRUE(ast_get_parens(node));
  ast_put_parens(node, false);
  EXPECT_EQ(ast_get_display(node), 0x3);
}

TEST_F(AstTest, SymbolsOnlyOnLeavesAndStoringCountsAReference) {
  const AST_INDEX leaf = ast_alloc(IDENTIFIER);
  const STR_INDEX text = string_table_put_text("abc", 13);
  // Putting a text into the table does not count as a reference; only storing it in a node does.
  EXPECT_EQ(str_get_count(text), 0);
  ast_put_symbol(leaf, text);
  EXPECT_EQ(ast_get_symbol(leaf), text);
  EXPECT_EQ(str_get_count(text), 1);

  const AST_INDEX interior = ast_alloc(BINARY_PLUS);
  CaptureStderr();
  ast_put_symbol(interior, text);
  EXPECT_EQ(GetCapturedStderr(), "Error in ast_put_symbol() -- node is not a leaf node\n");
  // The refused store leaves the node untouched, and reading the symbol of an interior node gives
  // 0.
  EXPECT_EQ(ast_get_symbol(interior), 0u);
}

TEST_F(AstTest, ListNodesRejectNodeFields) {
  const AST_INDEX list = list_create(ast_null_node);
  // The call is wrapped in a function so that it runs only once the capture has begun. Getter
  // cases also check the neutral value returned along with the message.
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { EXPECT_EQ(ast_get_meta_type(list), 0); },
       "Error in ast_get_meta_type() -- Listnodes have no meta_type field\n"},
      {[&] { ast_put_status(list, 1); },
       "Error in ast_put_status() -- Listnodes have no status field\n"},
      {[&] { EXPECT_EQ(ast_get_real_type(list), 0); },
       "Error in ast_get_real_type() -- Listnodes have no real_type field\n"},
      {[&] { ast_put_converted_type(list, 1); },
       "Error in ast_put_converted_type() -- Listnodes have no converted_type field\n"},
      {[&] { EXPECT_EQ(ast_get_scratch(list), 0u); },
       "Error in ast_get_scratch() -- Listnodes have no scratch field\n"},
      {[&] { ast_put_display(list, 1); },
       "Error in ast_put_display() -- Listnodes have no display field\n"},
      {[&] { EXPECT_FALSE(ast_get_parens(list)); },
       "Error in ast_get_parens() -- Listnodes have no parens field\n"},
  };
  for (const Case& c : cases) {
    // Capture starts afresh for each case, so the exact comparison also shows that nothing else
    // was printed.
    CaptureStderr();
    c.call();
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

TEST_F(AstTest, ListFieldAccessorsRejectOtherNodes) {
  const AST_INDEX node = Id("x");
  const AST_INDEX list = list_create(ast_null_node);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Setters that link two nodes check both arguments. In ast_put_next(list, node) the second is
  // wrong, while in ast_put_prev(node, list) it is the first. ast_put_length refuses even a real
  // list, because the length is not a field that can be stored.
  const Case cases[] = {
      {[&] { ast_put_head(node, list); },
       "Error in ast_put_head() -- the node is not an AST_LIST_OF_NODES\n"},
      {[&] { ast_put_next(list, node); },
       "Error in ast_put_next() -- either node or next is not an AST_LIST_OF_NODES\n"},
      {[&] { EXPECT_EQ(ast_get_prev(node), ast_null_node); },
       "Error in ast_get_prev() -- node is not an AST_LIST_OF_NODES\n"},
      {[&] { ast_put_prev(node, list); },
       "Error in ast_put_prev() -- either node or prev is not an AST_LIST_OF_NODES\n"},
      {[&] { EXPECT_EQ(ast_get_length(node), 0); },
       "Error in ast_get_length() -- node is not part of a list\n"},
      {[&] { ast_put_length(list, 3); }, "Error in ast_put_length() -- there is no length field\n"},
      {[&] { EXPECT_EQ(ast_get_last(node), ast_null_node); },
       "Error in ast_get_last() -- node is not part of a list\n"},
      {[&] { ast_put_last(node, list); },
       "Error in ast_put_last() -- either node or last is not part of a list\n"},
      {[&] { EXPECT_EQ(ast_get_first(node), ast_null_node); },
       "Error in ast_get_first() -- node is not part of a list\n"},
      {[&] { ast_put_first(list, node); },
       "Error in ast_put_first() -- either node or first is not part of a list\n"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    c.call();
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

TEST_F(AstTest, ListFieldsOfHeadsAndCells) {
  const AST_INDEX a = Id("a");
  const AST_INDEX b = Id("b");
  const AST_INDEX list = List({a, b});
  // At this level first and last are cells, and the element is the son of the cell. list_first and
  // list_last give the element directly.
  const AST_INDEX first_cell = ast_get_first(list);
  const AST_INDEX last_cell = ast_get_last(list);
  EXPECT_EQ(ast_get_son(first_cell), a);
  EXPECT_EQ(ast_get_son(last_cell), b);
  EXPECT_EQ(ast_get_next(first_cell), last_cell);
  EXPECT_EQ(ast_get_prev(last_cell), first_cell);
  EXPECT_EQ(ast_get_head(first_cell), list);
  EXPECT_EQ(ast_get_length(list), 2);
  // Asking a cell for the length gives that of the whole list, not a count from the cell onwards.
  EXPECT_EQ(ast_get_length(first_cell), 2);
}

TEST_F(AstTest, SonNumbersOutOfRangeAreReported) {
  const AST_INDEX node = ast_alloc(BINARY_PLUS);
  // One capture covers both calls, so the messages must come in call order. BINARY_PLUS has sons 1
  // and 2, which puts both 3 and 0 out of range.
  CaptureStderr();
  EXPECT_EQ(ast_get_son_n(node, 3), ast_null_node);
  ast_put_son_n(node, 0, Id("x"));
  EXPECT_EQ(GetCapturedStderr(),
            "Error in ast_get_son_n() -- tried to access son number 3, only 2 sons available\n"
            "Error in ast_put_son_n() -- tried to access son number 0, only 2 sons available\n");
}

TEST_F(AstTest, StoringASonMovesFathers) {
  const AST_INDEX node = ast_alloc(BINARY_PLUS);
  const AST_INDEX x = Id("x");
  const AST_INDEX y = Id("y");
  ast_put_son_n(node, 1, x);
  EXPECT_EQ(ast_get_father(x), node);
  EXPECT_EQ(ast_which_son(node, x), 1);
  ast_put_son_n(node, 1, y);
  EXPECT_EQ(ast_get_father(x), ast_null_node);  // the displaced son is free again
  // 0 means that x is not a son of node at all, since real son numbers start at 1.
  EXPECT_EQ(ast_which_son(node, x), 0);

  const AST_INDEX other = ast_alloc(UNARY_MINUS);
  CaptureStderr();
  ast_put_son_n(other, 1, y);  // y still has a father: linked anyway
  // The message is a warning here, not a refusal: the father of y moves to the new node
  // regardless.
  EXPECT_EQ(GetCapturedStderr(), "node not root of subtree\n");
  EXPECT_EQ(ast_get_father(y), other);
}

TEST_F(AstTest, UnknownNodeTypesAreNotAllocated) {
  CaptureStderr();
  // 200 lies within the table's capacity of 332 but has no row, while 5000 is beyond the table.
  // Both must be reported and give the null node.
  EXPECT_EQ(ast_alloc(200), ast_null_node);
  EXPECT_EQ(ast_alloc(5000), ast_null_node);
  EXPECT_EQ(GetCapturedStderr(),
            "Error in ast_alloc() -- unknown node_type, 200\n"
            "Error in ast_alloc() -- unknown node_type, 5000\n");
}

TEST_F(AstTest, ZeroScratchClearsTheWholeSubtree) {
  const AST_INDEX x = Id("x");
  const AST_INDEX sum = Binary(BINARY_PLUS, x, Const("1"));
  const AST_INDEX stmt = gen_node(ASSIGNMENT, ast_null_node, Id("y"), sum);
  const AST_INDEX list = List({stmt});
  // Marks a leaf, an expression and a statement, so that every depth of the tree is checked.
  for (AST_INDEX n : {x, sum, stmt}) ast_put_scratch(n, 9);
  // The call starts at a list head, which has no scratch field of its own, so clearing has to pass
  // through the list to reach the statements.
  ast_zero_scratch(list);
  for (AST_INDEX n : {x, sum, stmt}) EXPECT_EQ(ast_get_scratch(n), 0u);
}

TEST_F(AstTest, ErrorCodesSetAndClearBit15) {
  const AST_INDEX node = ast_alloc(DO);
  // The code needs more than 16 bits, so this also shows that its upper half is kept.
  ast_put_error_code(node, 0x00020005);
  EXPECT_EQ(ast_get_error_code(node), 0x00020005u);
  EXPECT_EQ(ast_get_node_type(node), DO);
  // The raw node_type field carries a flag bit while a code is set, and ast_get_node_type masks it
  // out. Code that reads the raw field must do the same.
  EXPECT_NE(ast_node(node)->node_type & kNodeHasErrorCode, 0);
  ast_put_error_code(node, 7);
  EXPECT_EQ(ast_get_error_code(node), 7u);
  // Storing 0 removes the code and clears the flag, so the raw field equals DO again.
  ast_put_error_code(node, 0);
  EXPECT_EQ(ast_get_error_code(node), 0u);
  EXPECT_EQ(ast_node(node)->node_type, DO);
}

TEST_F(AstTest, ErrorCodesAreNotLimitedToATableOf1024) {
  // The count takes no table argument, so the test measures differences and does not assume that
  // it starts from zero.
  const std::size_t before = ast_error_code_count();
  std::vector<AST_INDEX> nodes;
  for (int i = 0; i < 5000; ++i) {
    nodes.push_back(ast_alloc(CONTINUE));
    // The codes start at 1 because storing 0 would remove the entry instead of adding one.
    ast_put_error_code(nodes.back(), static_cast<std::uint32_t>(i + 1));
  }
  EXPECT_EQ(ast_error_code_count(), before + 5000);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(ast_get_error_code(nodes[i]), i + 1u);
  for (int i = 0; i < 5000; i += 2) ast_put_error_code(nodes[i], 0);
  // Half of the entries were just removed, and the others must still be found under their own
  // nodes.
  for (int i = 1; i < 5000; i += 2) EXPECT_EQ(ast_get_error_code(nodes[i]), i + 1u);
  ast_free(nodes[1]);  // a freed node takes its entry with it
  // Of the 5000 entries, 2500 were cleared and one went with its node, which leaves 2499.
  EXPECT_EQ(ast_error_code_count(), before + 2499);
}

TEST_F(AstTest, SideArrayBlocksAreTakenFromSlotZero) {
  const int init[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A block of 12 takes up the full width, so no other block fits until it is detached.
  EXPECT_EQ(ast_attach_side_array(table_.get(), 12, init), 0);
  CaptureStderr();
  // Failure returns 0, which is also the base of a valid first block. Only the message tells the
  // two apart.
  EXPECT_EQ(ast_attach_side_array(table_.get(), 1, init), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Error in ast_attach_side_array() -- Unable to find a block that is 1 wide\n");
  // Detaching is done by base slot and makes the block available again.
  ast_detach_side_array(table_.get(), 0);
  EXPECT_EQ(ast_attach_side_array(table_.get(), 4, init), 0);
  // Blocks are placed one after the other: the first takes slots 0 to 3, so this one starts at 4.
  EXPECT_EQ(ast_attach_side_array(table_.get(), 3, init), 4);
  CaptureStderr();
  EXPECT_EQ(ast_attach_side_array(table_.get(), 13, init), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Error in ast_attach_side_array() -- the width requested, 13, is greater that the "
            "maximum width, 12\n");
}

TEST_F(AstTest, SideArraysReadInitialValuesUntilStoredInto) {
  const AST_INDEX stored = Id("a");
  const AST_INDEX untouched = Id("b");
  const int first[2] = {-1, 5};
  const int base = ast_attach_side_array(table_.get(), 2, first);
  // Only this node gets an array of its own. The slot not written here still reads its initial
  // value, -1.
  ast_put_side_array(base, stored, 1, 42);
  EXPECT_EQ(ast_get_side_array(base, stored, 0), -1);
  EXPECT_EQ(ast_get_side_array(base, stored, 1), 42);
  EXPECT_EQ(ast_get_side_array(base, untouched, 1), 5);
  // Even the null node reads the initial values, like any node without an array.
  EXPECT_EQ(ast_get_side_array(base, ast_null_node, 0), -1);

  // A later attach sets its initial values in existing arrays and for
  // nodes that never had one.
  const int later[3] = {7, 8, 9};
  const int second = ast_attach_side_array(table_.get(), 3, later);
  // The first block occupies slots 0 and 1, so the new one begins at 2.
  EXPECT_EQ(second, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ast_get_side_array(second, stored, i), later[i]);
    EXPECT_EQ(ast_get_side_array(second, untouched, i), later[i]);
  }
  // Filling in the later block must not disturb values already stored in the earlier one.
  EXPECT_EQ(ast_get_side_array(base, stored, 1), 42);
  // Reads do not create arrays: after all the reads of untouched, stored is still the only node
  // with one.
  EXPECT_EQ(table_->stats.SideArrayTableHWM, 1u);

  const AST_INDEX copy = ast_copy(stored);  // the copy gets its own array
  ast_put_side_array(base, copy, 1, 1);
  EXPECT_EQ(ast_get_side_array(base, stored, 1), 42);
  ast_free(copy);
  // Freeing the copy gives up its array, so the figure is back at 1 for the one that remains.
  EXPECT_EQ(table_->stats.SideArrayTableHWM, 1u);
}

TEST_F(AstTest, SideArraySlotsBeyondTheWidthAreReported) {
  const AST_INDEX node = Id("a");
  CaptureStderr();
  // The slot is the base plus the index: 10 + 2 and 11 + 1 both give 12, one past the last valid
  // slot, 11.
  EXPECT_EQ(ast_get_side_array(10, node, 2), 0);
  ast_put_side_array(11, node, 1, 5);
  EXPECT_EQ(GetCapturedStderr(),
            "Error in ast_get_side_array() -- Trying to access slot 12, the width of the "
            "side_array is 12\n"
            "Error in ast_put_side_array() -- Trying to access slot 12, the width of the "
            "side_array is 12\n");
  // The check comes before any array is made, so the refused store leaves the node without one.
  EXPECT_EQ(ast_node(node)->side_array, 0u);
}

TEST_F(AstTest, SideArrayTableGrowsByDoubling) {
  // Initial values are optional; null is accepted for a block that has none to set.
  ast_attach_side_array(table_.get(), 1, nullptr);
  // Each store goes to a new node and so needs a new array, 300 in all.
  for (int i = 0; i < 300; ++i) ast_put_side_array(0, ast_alloc(CONTINUE), 0, i);
  EXPECT_EQ(table_->stats.SideArrayTableHWM, 300u);
  // A table of 256 would be too small for 300 arrays, so doubling takes it to 512.
  EXPECT_EQ(table_->stats.SideArrayTableSize, 512u);
}

}  // namespace
}  // namespace korvex
