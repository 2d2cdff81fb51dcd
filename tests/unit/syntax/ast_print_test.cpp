// The debug print of a subtree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ast_test_support.h"
#include "syntax/ast_print.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Collects what a printer writes to a FILE* by handing it a temporary file. The rewind is needed
// because reading would otherwise start where the printing ended, and fclose also deletes the
// file.
std::string Printed(void (*print)(AST_INDEX, std::FILE*), AST_INDEX tree) {
  std::FILE* file = std::tmpfile();
  print(tree, file);
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST_F(AstTest, TreePrintShowsOneIndentedLinePerNode) {
  const AST_INDEX x = Id("x");
  const AST_INDEX one = Const("1");
  const AST_INDEX sum = Binary(BINARY_PLUS, x, one);
  // The two types come out as the names RREAL and CDBLP, the real type first.
  ast_put_real_type(sum, 2);
  ast_put_converted_type(sum, 3);
  const AST_INDEX list = List({sum});
  const std::string expected = Format("LIST_OF_NODES [%u] \n", list) +
                               Format("  BINARY_PLUS [%u,0] RREAL CDBLP \n", sum) +
                               Format("    IDENTIFIER [%u,33] %u:\"x\" \n", x, ast_get_symbol(x)) +
                               Format("    CONSTANT [%u,33] %u:\"1\" \n", one, ast_get_symbol(one));
  EXPECT_EQ(Printed(tree_print_to_file, list), expected);

  const int init[2] = {4, 5};
  const int base = ast_attach_side_array(table_.get(), 2, init);
  // The side array starts from init, {4, 5}; overwriting slot 1 of x with 9 gives "sides: 4 9".
  ast_put_side_array(base, x, 1, 9);
  EXPECT_EQ(Printed(tree_print_with_side_arrays, x),
            Format("IDENTIFIER [%u,33] %u:\"x\" sides: 4 9 \n", x, ast_get_symbol(x)));
}

}  // namespace
}  // namespace korvex
