// Parsed files written back: the output of each fixture is compared with its
// golden text, and parsing that output and writing it again changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "syntax/structure_parser.h"
#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

std::string FixturePath(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/unparse/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UnparseRoundTripTest : public UnparseTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static AST_INDEX Parse(const std::string& path) {
    const AST_INDEX root = ParseFortranFile(path);
    EXPECT_NE(root, ast_null_node) << path;
    return root;
  }
};

// Written back, the fixture is its golden text; that text parses into the
// same tree and is written back unchanged, with no line beyond its columns.
TEST_P(UnparseRoundTripTest, OutputIsGoldenAndAFixpoint) {
  const std::string name = GetParam();
  const AST_INDEX source = Parse(FixturePath(name + ".f"));
  const std::string first = ExportTree(source);
  EXPECT_EQ(first, ReadFile(FixturePath(name + ".out")));
  for (std::size_t start = 0, end; start < first.size(); start = end + 1) {
    end = first.find('\n', start);
    const std::size_t length = end - start;
    const bool comment = first[start] == 'C';
    EXPECT_LE(length, comment ? 80u : 72u) << first.substr(start, length);
  }
  const AST_INDEX again = Parse(FixturePath(name + ".out"));
  EXPECT_TRUE(testing_support::SameProgram(source, again));
  EXPECT_EQ(ExportTree(again), first);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnparseRoundTripTest,
                         ::testing::Values("statements", "blocks", "long"));

}  // namespace
}  // namespace korvex
