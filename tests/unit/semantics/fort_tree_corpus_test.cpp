// Real Fortran 77 (MINPACK and the reference BLAS, downloaded into the build tree when the test
// runs; skipped when that is impossible): every file checks correct, defines
// at least one procedure, and its tree written and read back checks to the
// same interfaces and the same node numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fort_tree_test_support.h"
#include "semantics/fort_tree_internal.h"
#include "semantics/fort_tree_type_check.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing_support::SourceModule;
using testing_support::TempStream;

// The BLAS error handler for arrays declares CHARACTER(1), beyond Fortran 77.
bool BeyondFortran77(const fs::path& file) { return file.filename() == "xerbla_array.f"; }

std::vector<fs::path> CorpusFiles(const std::string& corpus) {
  std::vector<fs::path> files;
  for (const char* folder : {"minpack", "lapack/BLAS/SRC"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(corpus) / folder)) {
      if (entry.path().extension() == ".f" && !BeyondFortran77(entry.path())) {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Name, kind, result and argument count of every interface, in table order.
std::vector<std::string> Describe(const NeedProvSet* set) {
  std::vector<std::string> rows;
  if (set == nullptr) return rows;
  for (NeedProvSetIterator it(*set); it.Current() != nullptr; ++it) {
    const ProcInterface& proc = *it.Current();
    std::string row = proc.name() + " " + std::to_string(proc.procType) + " " +
                      std::to_string(proc.returnType) + " " + std::to_string(proc.maxArgs);
    for (const ProcInterfaceArg& arg : proc.args) {
      row += " " + std::to_string(arg.usage) + ":" + std::to_string(arg.type);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> NumberedTypes(FortTree& tree) {
  std::vector<int> types;
  for (int i = 0; ft_NumberToNode(tree, i) != ast_null_node; ++i) {
    types.push_back(ast_get_node_type(ft_NumberToNode(tree, i)));
  }
  return types;
}

TEST(FortTreeCorpusTest, MinpackAndBlasCheckAndReadBackToTheSameInterfaces) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  const std::vector<fs::path> files = CorpusFiles(corpus);
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    SourceModule module(Slurp(file), ft_TypeCheckerFactory());
    FortTree& tree = module.tree();
    ASSERT_EQ(ft_Check(tree), ft_CORRECT) << ::testing::PrintToString(module.Listing());
    const std::vector<std::string> provs = Describe(ft_GetProvs(tree));
    const std::vector<std::string> needs = Describe(ft_GetNeeds(tree));
    EXPECT_FALSE(provs.empty());
    const std::vector<int> numbered = NumberedTypes(tree);

    TempStream stream;
    ASSERT_EQ(ft_Write(tree, stream.file()), 0);
    stream.Rewind();
    auto copy = ft_Create(ft_TypeCheckerFactory());
    ASSERT_EQ(ft_Read(*copy, stream.file()), 0);
    EXPECT_EQ(ft_GetState(*copy), ft_CORRECT);
    EXPECT_EQ(Describe(ft_GetProvs(*copy)), provs);
    EXPECT_EQ(Describe(ft_GetNeeds(*copy)), needs);
    EXPECT_EQ(NumberedTypes(*copy), numbered);
    ft_Close(std::move(copy));
    ft_AstSelect(tree);
  }
}

}  // namespace
}  // namespace korvex
