// Closing dependence matrices: the transitive closure of the bit matrices
// that variable summaries build per procedure, at sizes from a small
// routine to a procedure with thousands of floating variables in COMMON.
// The shapes are the ones assignments make: mostly short chains (each
// variable feeding a few later ones), plus many variables no statement
// touches, which the closure must skip.
//
// Run (configured with -DKORVEX_BENCHMARKS=ON):
//   cmake --build BUILD --target bench_dependence_closure
//   BUILD/bin/bench_dependence_closure
#include <benchmark/benchmark.h>

#include <cstdint>

#include "activity/square_matrix.h"

namespace korvex {
namespace {

// n variables, of which every `stride`-th takes part; each participant
// feeds `fanout` later participants chosen by a fixed pseudo-random walk.
SquareMatrix Assignments(int n, int stride, int fanout) {
  SquareMatrix m(n);
  std::uint32_t state = 12345;
  for (int i = 1; i <= n; i += stride) {
    for (int k = 0; k < fanout; ++k) {
      state = state * 1664525u + 1013904223u;
      const int later = i + stride * (1 + static_cast<int>((state >> 8) % 8));
      if (later <= n) m.SetElementOn(i, later);
    }
  }
  return m;
}

void BM_ClosureDense(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const SquareMatrix input = Assignments(n, 1, 2);
  for (auto _ : state) {
    SquareMatrix m = input;
    m.Closure();
    benchmark::DoNotOptimize(m);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ClosureDense)->RangeMultiplier(4)->Range(64, 4096)->Complexity();

// One variable in sixteen is assigned: the closure works on n/16 indices.
void BM_ClosureMostlyIsolated(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const SquareMatrix input = Assignments(n, 16, 2);
  for (auto _ : state) {
    SquareMatrix m = input;
    m.Closure();
    benchmark::DoNotOptimize(m);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ClosureMostlyIsolated)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

}  // namespace
}  // namespace korvex

BENCHMARK_MAIN();
