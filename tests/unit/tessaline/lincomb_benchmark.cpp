// Sparse linear combinations of 2 to 5 vectors of 10 to 1000 nonzeros each;
// the "per_nonzero" counter is the time per source nonzero.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tessaline.h"

namespace {

// A vector of `nonzeros` entries at random indices in 1 .. 4 * nonzeros.
tsl_handle RandomVector(int nonzeros, std::mt19937& random) {
  // Shuffling the whole range and taking a prefix gives distinct indices in random order: for 10
  // nonzeros, 10 of the numbers 1 to 40.
  std::vector<int> pool(4 * nonzeros);
  for (size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<int>(i) + 1;
  std::shuffle(pool.begin(), pool.end(), random);
  std::vector<int> idx(pool.begin(), pool.begin() + nonzeros);
  std::vector<double> val(nonzeros, 1.5);
  tsl_handle g = 0;
  tsl_dsetv_(&g, &nonzeros, idx.data(), val.data());
  return g;
}

// The default branch reads c[4] and h[4], so arity must be 2 to 5 and both arrays must hold at
// least arity elements.
void Combine(tsl_handle* g, int arity, const double* c, const tsl_handle* h) {
  switch (arity) {
    case 2:
      tsl_dspg2_(g, &c[0], &h[0], &c[1], &h[1]);
      break;
    case 3:
      tsl_dspg3_(g, &c[0], &h[0], &c[1], &h[1], &c[2], &h[2]);
      break;
    case 4:
      tsl_dspg4_(g, &c[0], &h[0], &c[1], &h[1], &c[2], &h[2], &c[3], &h[3]);
      break;
    default:
      tsl_dspg5_(g, &c[0], &h[0], &c[1], &h[1], &c[2], &h[2], &c[3], &h[3], &c[4], &h[4]);
      break;
  }
}

void BM_LinearCombination(benchmark::State& state) {
  const int arity = static_cast<int>(state.range(0));
  const int nonzeros = static_cast<int>(state.range(1));
  // The fixed seed gives the same index patterns on every run, so timings can be compared.
  std::mt19937 random(42);
  std::vector<tsl_handle> sources;
  for (int i = 0; i < arity; ++i) sources.push_back(RandomVector(nonzeros, random));
  const double coefficients[5] = {0.5, -1.0, 2.0, 0.25, 3.0};
  // Only the first iteration starts from handle 0; later ones store into the vector that is
  // already live.
  tsl_handle dest = 0;
  for (auto _ : state) {
    Combine(&dest, arity, coefficients, sources.data());
    benchmark::ClobberMemory();
  }
  // The value is multiplied by the iterations, divided by the time and inverted. With arity 3 and
  // 100 nonzeros, an iteration of 3 us gives 3 us / 300 = 10 ns.
  state.counters["per_nonzero"] = benchmark::Counter(
      static_cast<double>(arity) * nonzeros,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  tsl_free_all_();
}

BENCHMARK(BM_LinearCombination)->ArgsProduct({{2, 3, 4, 5}, {10, 100, 1000}});

}  // namespace
