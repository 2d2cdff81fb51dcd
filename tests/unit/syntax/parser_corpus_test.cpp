// Real Fortran 77: every file of MINPACK and of LAPACK's SRC, BLAS/SRC and
// INSTALL folders parses without an ERROR node or a parse error code. The
// code is downloaded into the build tree when the test runs; the test is
// skipped when that is impossible. Third-party code is never committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fortran_corpus.h"
#include "parser_test_support.h"
#include "syntax/ast_list.h"
#include "syntax/parse_errors.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// LAPACK files written in later Fortran, which this parser does not accept,
// by the first construct that puts them outside Fortran 77.
enum LaterFortran {
  kRecursive,        // RECURSIVE SUBROUTINE / FUNCTION
  kF90Declarations,  // "::" declarations, INTENT and other attributes, CHARACTER(n)
  kArraySections,    // array sections A(1:N) as operands, (/ ... /) constructors
  kExitCycle,        // EXIT and CYCLE in DO loops
};

struct LaterFortranFile {
  const char* path;  // below the LAPACK folder
  LaterFortran construct;
};

constexpr LaterFortranFile kLaterFortranFiles[] = {
    {"INSTALL/test_zminMax.f", kArraySections},
    {"SRC/dbdsvdx.f", kArraySections},
    {"SRC/sbdsvdx.f", kArraySections},
    {"SRC/cbbcsd.f", kExitCycle},
    {"SRC/claqr5.f", kExitCycle},
    {"SRC/clarft.f", kExitCycle},
    {"SRC/dbbcsd.f", kExitCycle},
    {"SRC/dlaqr5.f", kExitCycle},
    {"SRC/dlarft.f", kExitCycle},
    {"SRC/dtrsyl3.f", kExitCycle},
    {"SRC/sbbcsd.f", kExitCycle},
    {"SRC/slaqr5.f", kExitCycle},
    {"SRC/slarft.f", kExitCycle},
    {"SRC/strsyl3.f", kExitCycle},
    {"SRC/zbbcsd.f", kExitCycle},
    {"SRC/zlaqr5.f", kExitCycle},
    {"SRC/zlarft.f", kExitCycle},
    {"BLAS/SRC/xerbla_array.f", kF90Declarations},
    {"SRC/cgbrfsx.f", kF90Declarations},
    {"SRC/cgerfsx.f", kF90Declarations},
    {"SRC/cherfsx.f", kF90Declarations},
    {"SRC/claqz1.f", kF90Declarations},
    {"SRC/claqz3.f", kF90Declarations},
    {"SRC/cporfsx.f", kF90Declarations},
    {"SRC/csyrfsx.f", kF90Declarations},
    {"SRC/dgbrfsx.f", kF90Declarations},
    {"SRC/dgerfsx.f", kF90Declarations},
    {"SRC/disnan.f", kF90Declarations},
    {"SRC/dlaisnan.f", kF90Declarations},
    {"SRC/dlaqz1.f", kF90Declarations},
    {"SRC/dlaqz2.f", kF90Declarations},
    {"SRC/dlaqz4.f", kF90Declarations},
    {"SRC/dporfsx.f", kF90Declarations},
    {"SRC/dsyrfsx.f", kF90Declarations},
    {"SRC/sgbrfsx.f", kF90Declarations},
    {"SRC/sgerfsx.f", kF90Declarations},
    {"SRC/sisnan.f", kF90Declarations},
    {"SRC/slaisnan.f", kF90Declarations},
    {"SRC/slaqz1.f", kF90Declarations},
    {"SRC/slaqz2.f", kF90Declarations},
    {"SRC/slaqz4.f", kF90Declarations},
    {"SRC/sporfsx.f", kF90Declarations},
    {"SRC/ssyrfsx.f", kF90Declarations},
    {"SRC/xerbla_array.f", kF90Declarations},
    {"SRC/zgbrfsx.f", kF90Declarations},
    {"SRC/zgerfsx.f", kF90Declarations},
    {"SRC/zherfsx.f", kF90Declarations},
    {"SRC/zlaqz1.f", kF90Declarations},
    {"SRC/zlaqz3.f", kF90Declarations},
    {"SRC/zporfsx.f", kF90Declarations},
    {"SRC/zsyrfsx.f", kF90Declarations},
    {"SRC/cgelqt3.f", kRecursive},
    {"SRC/cgeqrt3.f", kRecursive},
    {"SRC/cgetrf2.f", kRecursive},
    {"SRC/claqz0.f", kRecursive},
    {"SRC/claqz2.f", kRecursive},
    {"SRC/claunhr_col_getrfnp2.f", kRecursive},
    {"SRC/cpotrf2.f", kRecursive},
    {"SRC/cuncsd.f", kRecursive},
    {"SRC/dgelqt3.f", kRecursive},
    {"SRC/dgeqrt3.f", kRecursive},
    {"SRC/dgetrf2.f", kRecursive},
    {"SRC/dlaorhr_col_getrfnp2.f", kRecursive},
    {"SRC/dlaqz0.f", kRecursive},
    {"SRC/dlaqz3.f", kRecursive},
    {"SRC/dorcsd.f", kRecursive},
    {"SRC/dpotrf2.f", kRecursive},
    {"SRC/sgelqt3.f", kRecursive},
    {"SRC/sgeqrt3.f", kRecursive},
    {"SRC/sgetrf2.f", kRecursive},
    {"SRC/slaorhr_col_getrfnp2.f", kRecursive},
    {"SRC/slaqz0.f", kRecursive},
    {"SRC/slaqz3.f", kRecursive},
    {"SRC/sorcsd.f", kRecursive},
    {"SRC/spotrf2.f", kRecursive},
    {"SRC/zgelqt3.f", kRecursive},
    {"SRC/zgeqrt3.f", kRecursive},
    {"SRC/zgetrf2.f", kRecursive},
    {"SRC/zlaqz0.f", kRecursive},
    {"SRC/zlaqz2.f", kRecursive},
    {"SRC/zlaunhr_col_getrfnp2.f", kRecursive},
    {"SRC/zpotrf2.f", kRecursive},
    {"SRC/zuncsd.f", kRecursive},
};

bool IsLaterFortran(const std::string& lapack_relative) {
  return std::any_of(std::begin(kLaterFortranFiles), std::end(kLaterFortranFiles),
                     [&](const LaterFortranFile& file) { return lapack_relative == file.path; });
}

// The first ERROR node or node with a parse error code, described; empty
// when the tree has none.
std::string FirstProblem(AST_INDEX root) {
  std::vector<AST_INDEX> pending{root};
  while (!pending.empty()) {
    const AST_INDEX node = pending.back();
    pending.pop_back();
    if (node == ast_null_node) continue;
    if (is_list(node)) {
      for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) {
        pending.push_back(e);
      }
      continue;
    }
    if (ast_get_node_type(node) == ERROR) {
      return std::string("ERROR ") + string_table_get_text(ast_get_symbol(ast_get_son_n(node, 1)));
    }
    if (GetParseErrorCode(node) != 0) return DumpNode(node);
    for (int i = 1; i <= ast_son_count(ast_get_node_type(node)); ++i) {
      pending.push_back(ast_get_son_n(node, i));
    }
  }
  return {};
}

TEST(ParserCorpusTest, MinpackAndLapackParseWithoutErrors) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const fs::path lapack = fs::path(corpus) / "lapack";
  const std::vector<fs::path> files = FortranCorpusFiles(corpus);
  int parsed = 0;
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, lapack).generic_string();
    if (IsLaterFortran(relative)) continue;
    ScopedTreeTable table;
    const AST_INDEX root = ParseFortranFile(file.string());
    ASSERT_NE(root, ast_null_node) << file;
    EXPECT_EQ(FirstProblem(root), "") << file;
    ++parsed;
  }
  EXPECT_GT(parsed, 2000);
}

}  // namespace
}  // namespace korvex
