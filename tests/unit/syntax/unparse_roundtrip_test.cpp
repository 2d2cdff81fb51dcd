// Parsed files written back: the output of each fixture is compared with its
// golden text, and parsing that output and writing it again changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ast_test_support.h"
#include "syntax/export.h"
#include "syntax/structure_parser.h"

namespace korvex {
namespace {

using testing_support::AstTest;

std::string FixturePath(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/unparse/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UnparseRoundTripTest : public AstTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Parses the file at `path` and writes it back as the translation would.
  static std::string RoundTrip(const std::string& path) {
    const AST_INDEX root = ParseFortranFile(path);
    EXPECT_NE(root, ast_null_node) << path;
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    const CommentHandlers handlers = TranslationCommentHandlers();
    EXPECT_EQ(unp_ExportTreeToFile(root, file, kTranslationContinuation, &handlers), 0);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
  }
};

TEST_P(UnparseRoundTripTest, OutputIsGoldenAndAFixpoint) {
  const std::string name = GetParam();
  const std::string first = RoundTrip(FixturePath(name + ".f"));
  EXPECT_EQ(first, ReadFile(FixturePath(name + ".out")));
  for (std::size_t start = 0, end; start < first.size(); start = end + 1) {
    end = first.find('\n', start);
    const std::size_t length = end - start;
    const bool comment = first[start] == 'C';
    EXPECT_LE(length, comment ? 80u : 72u) << first.substr(start, length);
  }
  EXPECT_EQ(RoundTrip(FixturePath(name + ".out")), first);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnparseRoundTripTest,
                         ::testing::Values("statements", "blocks", "long"));

}  // namespace
}  // namespace korvex
