// Whole fixture files parsed and compared with their golden tree dumps:
// every statement kind, expressions, loops sharing a terminal statement,
// block IF, the implicit main program, statement errors and the recovery
// from missing or mismatched closing statements.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "parser_test_support.h"

namespace korvex {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ParserGoldenTest : public testing::TestWithParam<const char*> {};

// Set KORVEX_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate
// change of the tree shapes (and read the differences before committing).
TEST_P(ParserGoldenTest, TreeMatchesGoldenDump) {
  ScopedTreeTable table;
  const std::string name = GetParam();
  testing::internal::CaptureStderr();
  const AST_INDEX root = ParseFortranFile(ParserFixture(name + ".f"));
  testing::internal::GetCapturedStderr();
  ASSERT_NE(root, ast_null_node);
  const std::string dump = DumpTree(root);
  const std::string golden_path = ParserFixture(name + ".tree");
  if (std::getenv("KORVEX_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden_path) << dump;
  }
  EXPECT_EQ(dump, ReadFile(golden_path));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParserGoldenTest,
                         testing::Values("implicit_main", "units", "declarations", "expressions",
                                         "io", "control", "loops", "block_if", "extensions",
                                         "statement_errors", "structure_errors"));

}  // namespace
}  // namespace korvex
