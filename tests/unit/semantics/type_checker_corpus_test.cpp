// Real Fortran 77: every MINPACK file and the Fortran 77 files of LAPACK's
// SRC, BLAS/SRC and INSTALL folders type-check without a semantic error. The
// code is downloaded into the build tree when the test runs; the test is
// skipped when that is impossible. Third-party code is never committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/parse_errors.h"
#include "type_checker_test_support.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing_support::CheckedModule;

// LAPACK files that parse but go beyond Fortran 77, and rightly get
// semantic errors, by the first construct that puts them outside it.
enum BeyondFortran77 {
  kLaterIntrinsics,     // EPSILON, HUGE, MAXLOC, CEILING, ... (error 6)
  kArraySections,       // WORK(1:7) = 0 on a non-character array (error 8)
  kDoubleComplexAimag,  // AIMAG of a COMPLEX*16 value (error 77)
};

struct BeyondFortran77File {
  const char* path;  // below the LAPACK folder
  BeyondFortran77 construct;
};

constexpr BeyondFortran77File kBeyondFortran77Files[] = {
    {"INSTALL/dlamch.f", kLaterIntrinsics},
    {"INSTALL/droundup_lwork.f", kLaterIntrinsics},
    {"INSTALL/dsecnd_INT_CPU_TIME.f", kLaterIntrinsics},
    {"INSTALL/dsecnd_INT_ETIME.f", kLaterIntrinsics},
    {"INSTALL/second_INT_CPU_TIME.f", kLaterIntrinsics},
    {"INSTALL/second_INT_ETIME.f", kLaterIntrinsics},
    {"INSTALL/slamch.f", kLaterIntrinsics},
    {"INSTALL/sroundup_lwork.f", kLaterIntrinsics},
    {"INSTALL/test_zcomplexabs.f", kLaterIntrinsics},
    {"INSTALL/test_zcomplexdiv.f", kLaterIntrinsics},
    {"INSTALL/test_zcomplexmult.f", kLaterIntrinsics},
    {"SRC/ctgsja.f", kLaterIntrinsics},
    {"SRC/dtgsja.f", kLaterIntrinsics},
    {"SRC/stgsja.f", kLaterIntrinsics},
    {"SRC/ztgsja.f", kLaterIntrinsics},
    {"SRC/cgetsqrhrt.f", kLaterIntrinsics},
    {"SRC/dgetsqrhrt.f", kLaterIntrinsics},
    {"SRC/sgetsqrhrt.f", kLaterIntrinsics},
    {"SRC/zgetsqrhrt.f", kLaterIntrinsics},
    {"SRC/ctrsyl3.f", kLaterIntrinsics},
    {"SRC/ztrsyl3.f", kLaterIntrinsics},
    {"SRC/dpstf2.f", kLaterIntrinsics},
    {"SRC/dpstrf.f", kLaterIntrinsics},
    {"SRC/spstf2.f", kLaterIntrinsics},
    {"SRC/spstrf.f", kLaterIntrinsics},
    {"SRC/cpstrf.f", kLaterIntrinsics},
    {"SRC/zpstrf.f", kLaterIntrinsics},
    {"SRC/cpstf2.f", kArraySections},
    {"SRC/zpstf2.f", kArraySections},
    {"SRC/cgejsv.f", kArraySections},
    {"SRC/dgejsv.f", kArraySections},
    {"SRC/sgejsv.f", kArraySections},
    {"SRC/zgejsv.f", kArraySections},
    {"SRC/zgeev.f", kDoubleComplexAimag},
    {"SRC/zgeevx.f", kDoubleComplexAimag},
};

bool IsBeyondFortran77(const std::string& lapack_relative) {
  return std::any_of(std::begin(kBeyondFortran77Files), std::end(kBeyondFortran77Files),
                     [&](const BeyondFortran77File& file) { return lapack_relative == file.path; });
}

// Whether the parser rejected part of the file (the files of later Fortran
// that the parser's own corpus test lists): nothing to type-check there.
bool HasParseProblem(AST_INDEX root) {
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
    if (ast_get_node_type(node) == ERROR || GetParseErrorCode(node) != 0) return true;
    for (int i = 1; i <= ast_son_count(ast_get_node_type(node)); ++i) {
      pending.push_back(ast_get_son_n(node, i));
    }
  }
  return false;
}

std::string Describe(const CheckedModule& module) {
  std::ostringstream text;
  for (const auto& error : module.Errors()) {
    text << ast_node_type_name(error.node_type) << ":" << error.code << " ";
  }
  return text.str();
}

TEST(TypeCheckerCorpusTest, MinpackAndLapackCheckWithoutErrors) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const fs::path lapack = fs::path(corpus) / "lapack";
  const std::vector<fs::path> files = FortranCorpusFiles(corpus);
  int checked = 0;
  for (const fs::path& file : files) {
    if (IsBeyondFortran77(fs::relative(file, lapack).generic_string())) continue;
    CheckedModule module(file.string().c_str());
    ASSERT_NE(module.root(), ast_null_node) << file;
    if (HasParseProblem(module.root())) continue;
    EXPECT_EQ(Describe(module), "") << file;
    ++checked;
  }
  EXPECT_GT(checked, 2000);
}

// Whatever a strict Fortran 77 compiler accepts of MINPACK (with its test
// drivers), LAPACK's SRC and BLAS/SRC must parse and check clean, however
// the file spells its relational operators.
TEST(TypeCheckerCorpusTest, EveryFileF2cAcceptsParsesAndChecksClean) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const std::vector<fs::path> files = F2cAcceptedFiles(corpus);
  if (files.empty()) {
    if (CorpusIsRequired()) FAIL() << "f2c is not installed (scripts/setup-machine installs it)";
    GTEST_SKIP() << "f2c is not installed";
  }
  for (const fs::path& file : files) {
    CheckedModule module(file.string().c_str());
    ASSERT_NE(module.root(), ast_null_node) << file;
    EXPECT_FALSE(HasParseProblem(module.root())) << file;
    EXPECT_EQ(Describe(module), "") << file;
  }
  EXPECT_GT(files.size(), 2000u);
}

}  // namespace
}  // namespace korvex
