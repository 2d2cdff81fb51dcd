// Which lines of a parsed module are in error, and their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/text_error_lines.h"
#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

TEST_F(UnparseTest, ErrorLinesOfAParsedModule) {
  const AST_INDEX bad =
      gen_node(ERROR, TextLeaf("syntax error"), TextLeaf("      x = = 1"), 0, 0, 0, 0);
  const AST_INDEX inner = Assign("y", Const("2"));
  const AST_INDEX open_if =
      gen_node(IF, ast_null_node, ast_null_node,
               List({gen_node(GUARD, ast_null_node, Id("a"), List({inner}))}));
  SetParseError(open_if, 1);
  const AST_INDEX last = Assign("z", Const("3"));
  const AST_INDEX unit = Subroutine("s", ast_null_node, List({bad, open_if, last}));
  SetParseError(unit, 1);
  const AST_INDEX root = gen_node(GLOBAL, List({unit}));

  // Each line with its state and message, as a listing shows them.
  std::vector<UnparseLine> lines;
  unp2_Unparse(root, 0, lines);
  ParseErrorLines errors;
  std::vector<std::string> listing;
  for (const UnparseLine& line : lines) {
    const bool erroneous = errors.IsErroneous(line.node, line.bracket);
    listing.push_back((erroneous ? "! " : "  ") + unp1_UnparseText(line));
    if (erroneous) listing.push_back(errors.ErrorMessage(line.node, line.bracket));
  }
  EXPECT_EQ(listing, (std::vector<std::string>{
                         "!       subroutine s",
                         ">>> No matching end statement for SUBROUTINE",
                         "!       x = = 1",
                         ">>> syntax error",
                         "!         if (a) then",
                         ">>> No matching end statement for IF",
                         "            y = 2",
                         "!         z = 3",
                         ">>> Missing end statement for SUBROUTINE",
                     }));

  // A closing line shows a construct's code only for a program unit.
  EXPECT_FALSE(errors.IsErroneous(open_if, kClosingLine));
  EXPECT_TRUE(errors.IsErroneous(unit, kClosingLine));
  EXPECT_EQ(errors.ErrorMessage(unit, kClosingLine), ">>> Missing end statement for SUBROUTINE");
  // A semantic code already recorded shows its message.
  ast_put_error_code(inner, 7);
  EXPECT_TRUE(errors.IsErroneous(inner, kSimpleLine));
  EXPECT_EQ(errors.ErrorMessage(inner, kSimpleLine), ">>> Duplicate declaration");
}

}  // namespace
}  // namespace korvex
