// Real Fortran 77: every statement of MINPACK and LAPACK is read and lexed
// without an error message. The code is downloaded into the build tree when
// the test runs; the test is skipped when that is impossible.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fortran_corpus.h"
#include "syntax/lexer.h"
#include "syntax/statement_reader.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::string Printable(std::string text) {
  for (char& c : text) {
    if (c == kEndOfLineMark) c = '|';
  }
  return text;
}

TEST(LexerCorpusTest, MinpackAndLapackLexWithoutMessages) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  int files = 0;
  int statements = 0;
  StatementLexer lexer;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".f") continue;
    ++files;
    TextTraversalHandlers handlers;
    handlers.line = [&](const std::string& text) {
      ++statements;
      lx1_SetScan(lexer, text);
      while (lx1_NextToken(lexer) != TOK_EOF) {
      }
      EXPECT_EQ(lexer.ErrorMessage(), "") << entry.path() << ": " << Printable(text);
    };
    testing::internal::CaptureStderr();
    const int result = ftt_TraverseText(entry.path().string(), handlers);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << entry.path();
    EXPECT_EQ(result, 0) << entry.path();
  }
  EXPECT_GT(files, 1000);
  EXPECT_GT(statements, 100000);
}

}  // namespace
}  // namespace korvex
