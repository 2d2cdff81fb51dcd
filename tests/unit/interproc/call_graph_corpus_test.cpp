// MINPACK as one program: the library checks clean, its call graph has no
// root (no top procedure is named), no recursion, and every procedure in a
// topological order; a second opening reads the same graph from the cache.
// The code is downloaded into the build tree when the test runs; the test is
// skipped when that is impossible.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interproc/call_graph_comp_attr.h"
#include "program/composition.h"
#include "program/program_checks.h"
#include "unit/program/program_fixture.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

class MinpackCallGraph : public testing::ProgramTest {};

struct GraphShape {
  unsigned nodes = 0;
  unsigned edges = 0;
  int sorted = 0;
};

GraphShape ShapeOfProgram(const std::string& compositionPath) {
  Composition composition;
  EXPECT_EQ(composition.Open(compositionPath, nullptr), 0);
  EXPECT_EQ(composition.errors().Size(), 0);
  EXPECT_EQ(composition.warnings().Size(), 0);
  CallGraphCompAttr* attribute = AttachCallGraphCompAttr(composition);
  if (attribute == nullptr) {
    ADD_FAILURE() << "no call graph";
    return {};
  }
  const CallGraph& graph = attribute->Graph();
  EXPECT_EQ(graph.Root(), nullptr);
  EXPECT_FALSE(RecursiveCallGraph(graph).has_value());
  EXPECT_NE(graph.LookupNode("lmder"), nullptr);
  EXPECT_NE(graph.LookupNode("enorm"), nullptr);
  const GraphShape shape{graph.nodeCount(), graph.edgeCount(), TopoSortCallGraph(graph).Size()};
  composition.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  composition.Close();
  return shape;
}

TEST_F(MinpackCallGraph, WholeLibraryChecksAndItsGraphComesBackFromTheCache) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  LinkProgramChecks();
  const std::string listing = Src("minpack.cmp");
  {
    std::ofstream out(listing);
    for (const auto& file : FortranFiles(std::filesystem::path(corpus) / "minpack", false)) {
      out << file.string() << "\n";
    }
  }
  const GraphShape first = ShapeOfProgram(listing);
  EXPECT_GT(first.nodes, 20u);
  EXPECT_GT(first.edges, 20u);
  EXPECT_EQ(first.sorted, static_cast<int>(first.nodes));
  const GraphShape cached = ShapeOfProgram(listing);
  EXPECT_EQ(cached.nodes, first.nodes);
  EXPECT_EQ(cached.edges, first.edges);
  EXPECT_EQ(cached.sorted, first.sorted);
}

}  // namespace
}  // namespace korvex
