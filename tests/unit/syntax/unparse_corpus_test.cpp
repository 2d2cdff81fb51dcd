// Real Fortran 77 written back: every file of MINPACK (with its test drivers)
// and of LAPACK's BLAS/SRC that parses without errors is written as the
// translation writes its output; parsing and writing that output again
// changes nothing, and gfortran (where it is installed) accepts it. The code is downloaded into the
// build tree when the test runs; the test is skipped when that is impossible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "fortran_corpus.h"
#include "syntax/ast.h"
#include "syntax/export.h"
#include "syntax/structure_parser.h"
#include "syntax/text_error_lines.h"
#include "unparse_test_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// The tree at `root` written back as the translation writes its output;
// empty when a line of it is in error.
std::string WrittenBack(AST_INDEX root) {
  std::vector<UnparseLine> lines;
  unp2_Unparse(root, 0, lines);
  ParseErrorLines errors;
  const bool erroneous = std::any_of(lines.begin(), lines.end(), [&](const UnparseLine& line) {
    return errors.IsErroneous(line.node, line.bracket);
  });
  std::string text;
  if (erroneous) return text;
  const CommentHandlers handlers = TranslationCommentHandlers();
  unp_ExportLines(lines, kTranslationContinuation, &handlers, [&text](std::string_view line) {
    text.append(line).push_back('\n');
    return 0;
  });
  return text;
}

// Writes `file` back to `out`, in a tree table of its own, and checks that
// the output parses into the same tree and is written back unchanged. False
// when the file has errors (later Fortran, left to the parser's own checks).
bool RoundTrip(const fs::path& file, const fs::path& out) {
  auto table = ast_create(&fortran_nodeinfo, 100, 100);
  Asttab* previous = ast_select(table.get());
  const AST_INDEX source = ParseFortranFile(file.string());
  const std::string first = WrittenBack(source);
  if (!first.empty()) {
    std::ofstream(out, std::ios::binary) << first;
    const AST_INDEX again = ParseFortranFile(out.string());
    EXPECT_TRUE(testing_support::SameProgram(source, again)) << file;
    EXPECT_EQ(WrittenBack(again), first) << file;
  }
  ast_restore_selection(previous);
  ast_destroy(std::move(table));
  return !first.empty();
}

TEST(UnparseCorpusTest, MinpackAndBlasWriteBackAsAFixpointThatGfortranAccepts) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  std::vector<fs::path> files;
  for (const fs::path& dir : {fs::path(corpus) / "minpack", fs::path(corpus) / "minpack" / "ex",
                              fs::path(corpus) / "lapack" / "BLAS" / "SRC"}) {
    const std::vector<fs::path> found = FortranFiles(dir, false);
    files.insert(files.end(), found.begin(), found.end());
  }
  ASSERT_GT(files.size(), 100u);

  const fs::path out_dir = fs::path(KORVEX_BIN_DIR).parent_path() / "unparse_corpus";
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  std::string written_list;
  int written = 0;
  for (const fs::path& file : files) {
    const fs::path out =
        out_dir / (file.parent_path().filename().string() + "_" + file.filename().string());
    if (!RoundTrip(file, out)) continue;
    written_list += " '" + out.string() + "'";
    ++written;
  }
  EXPECT_GT(written, 170);

  KORVEX_REQUIRE_TOOL("gfortran");
  const std::string command = "gfortran -w -fsyntax-only -ffixed-form" + written_list + " >'" +
                              (out_dir / "gfortran.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "see " << (out_dir / "gfortran.log").string();
}

}  // namespace
}  // namespace korvex
