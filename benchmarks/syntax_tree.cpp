// Cost per node of building, copying, exporting and importing a syntax tree
// of about a million nodes (lists of assignments x = a + b * c).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "syntax/ast.h"
#include "syntax/ast_export.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

// Each statement takes four leaves (x, a, b, c), the product, the sum, the assignment and one list
// cell, so 125000 * 8 gives 1,000,000 nodes.
constexpr int kStatements = 125000;  // 8 nodes each, list cells included

AST_INDEX Leaf(const char* name) { return gen_leaf(IDENTIFIER, name, 13); }

// No table is passed in, so the caller must have one selected with ast_select first.
AST_INDEX BuildTree() {
  const AST_INDEX body = list_create(ast_null_node);
  for (int i = 0; i < kStatements; ++i) {
    const AST_INDEX product = gen_node(BINARY_TIMES, Leaf("b"), Leaf("c"));
    const AST_INDEX sum = gen_node(BINARY_PLUS, Leaf("a"), product);
    list_insert_last(body, gen_node(ASSIGNMENT, ast_null_node, Leaf("x"), sum));
  }
  return body;
}

// Counts the nodes still live, so it must be read before the table is destroyed.
std::uint32_t NodeCount(const Asttab& table) {
  return table.stats.total_allocs - table.stats.total_frees;
}

void ReportPerNode(benchmark::State& state, std::uint32_t nodes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * nodes);
  state.counters["nodes"] = nodes;
  // The rate flag multiplies the nodes by the iterations and divides by the time; the invert flag
  // turns that into seconds per node. With 1,000,000 nodes, 10 iterations in 2 s give 200 ns.
  state.counters["time_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// A selected table holding the tree, released when the benchmark ends.
struct TreeFixture {
  // Members initialise in declaration order, and this order matters: the table must exist and be
  // selected before BuildTree runs.
  std::unique_ptr<Asttab> table = ast_create(&fortran_nodeinfo, 100, 100);
  Asttab* previous = ast_select(table.get());
  AST_INDEX root = BuildTree();
  ~TreeFixture() {
    ast_destroy(std::move(table));
    ast_restore_selection(previous);
  }
};

std::string TempFile() { return "/tmp/korvex_bench_syntax_tree.bin"; }

void BM_Build(benchmark::State& state) {
  std::uint32_t nodes = 0;
  for (auto _ : state) {
    auto table = ast_create(&fortran_nodeinfo, 100, 100);
    Asttab* previous = ast_select(table.get());
    benchmark::DoNotOptimize(BuildTree());
    // Counting and teardown stay off the clock, while creating and selecting the table is timed
    // along with the building.
    state.PauseTiming();
    nodes = NodeCount(*table);
    ast_destroy(std::move(table));
    ast_restore_selection(previous);
    state.ResumeTiming();
  }
  ReportPerNode(state, nodes);
}

void BM_Copy(benchmark::State& state) {
  TreeFixture tree;
  // Taken before the first copy, so the figure covers one tree only.
  const std::uint32_t nodes = NodeCount(*tree.table);
  for (auto _ : state) {
    const AST_INDEX copy = tree_copy(tree.root);
    state.PauseTiming();
    // Freeing each copy off the clock keeps copies from piling up across iterations.
    tree_free(copy);
    state.ResumeTiming();
  }
  ReportPerNode(state, nodes);
}

void BM_Export(benchmark::State& state) {
  TreeFixture tree;
  const std::uint32_t nodes = NodeCount(*tree.table);
  for (auto _ : state) {
    FormattedFile file;
    if (file.Open(TempFile().c_str(), "w") != 0 || ast_export2(file, tree.root) != 0) {
      state.SkipWithError("export failed");
      break;
    }
    file.Close();
  }
  ReportPerNode(state, nodes);
}

void BM_Import(benchmark::State& state) {
  std::uint32_t nodes = 0;
  {
    TreeFixture tree;
    nodes = NodeCount(*tree.table);
    FormattedFile file;
    if (file.Open(TempFile().c_str(), "w") != 0 || ast_export2(file, tree.root) != 0) {
      state.SkipWithError("export failed");
      return;
    }
  }
  for (auto _ : state) {
    FormattedFile file;
    std::unique_ptr<Asttab> table;
    if (file.Open(TempFile().c_str(), "r") != 0 ||
        ast_import2(&fortran_nodeinfo, file, table) == ast_null_node) {
      state.SkipWithError("import failed");
      break;
    }
    state.PauseTiming();
    // The imported table is released untimed; `file` is destroyed at the end of the body, after
    // timing resumes.
    table.reset();
    state.ResumeTiming();
  }
  // Also reached when an import fails, since that path breaks out of the loop instead of
  // returning.
  std::remove(TempFile().c_str());
  ReportPerNode(state, nodes);
}

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvex

BENCHMARK_MAIN();
