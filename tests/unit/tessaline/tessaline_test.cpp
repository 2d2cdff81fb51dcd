// Tessaline through its Fortran-convention entry points: linear combinations,
// complex and conversion operations, seeding and reading back, statistics,
// bad handles, and a long random run checked against dense arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tessaline.h"
#include "tsl_internal.h"

namespace {

using Entries = std::vector<std::pair<int, double>>;
using ComplexEntries = std::vector<std::pair<int, std::complex<double>>>;

// Splits the pairs into the parallel arrays tsl_dsetv_ takes, keeping their order and any repeated
// index, so a test can pass unsorted input. The handle starts at 0, which makes the call supply a
// new vector.
tsl_handle MakeReal(const Entries& entries) {
  std::vector<int> idx;
  std::vector<double> val;
  for (const auto& [i, v] : entries) {
    idx.push_back(i);
    val.push_back(v);
  }
  tsl_handle g = 0;
  const int n = static_cast<int>(entries.size());
  tsl_dsetv_(&g, &n, idx.data(), val.data());
  return g;
}

// The complex counterpart of MakeReal; each value is repacked as the library's pair of real and
// imaginary part.
tsl_handle MakeComplex(const ComplexEntries& entries) {
  std::vector<int> idx;
  std::vector<tsl_dcomplex> val;
  for (const auto& [i, v] : entries) {
    idx.push_back(i);
    val.push_back({v.real(), v.imag()});
  }
  tsl_handle g = 0;
  const int n = static_cast<int>(entries.size());
  tsl_zsetv_(&g, &n, idx.data(), val.data());
  return g;
}

// Every entry of g, read through one of the getv routines.
template <typename Stored, typename Get, typename Convert>
auto ReadWith(tsl_handle g, Get get, Convert convert) {
  // The count is asked for first to size the buffers. A bad handle is therefore looked up twice,
  // here and in get, and is reported twice.
  int n = 0;
  tsl_nnz_(&g, &n);
  // The spare element keeps data() pointing at real storage when g has no entries; cap still
  // states the exact count.
  std::vector<int> idx(n + 1);
  std::vector<Stored> val(n + 1);
  const int cap = n;
  get(&g, &cap, &n, idx.data(), val.data());
  // The element type follows from convert: double for ReadReal, std::complex<double> for
  // ReadComplex.
  std::vector<std::pair<int, decltype(convert(val[0]))>> entries;
  for (int i = 0; i < n; ++i) entries.emplace_back(idx[i], convert(val[i]));
  return entries;
}

Entries ReadReal(tsl_handle g) {
  return ReadWith<double>(g, tsl_dgetv_, [](double v) { return v; });
}

// Also works on a vector with real values, whose entries come back with a zero imaginary part.
// Tests use this to compare real and complex results against one type of list.
ComplexEntries ReadComplex(tsl_handle g) {
  return ReadWith<tsl_dcomplex>(g, tsl_zgetv_,
                                [](tsl_dcomplex v) { return std::complex<double>(v.re, v.im); });
}

// The running count of reported errors. Tests compare it with a value taken beforehand, so reports
// made by earlier tests do not matter.
int Reports() {
  int n = 0;
  tsl_errors_(&n);
  return n;
}

// The vectors live in a table shared by the whole process. Freeing them after each test lets the
// tests drop their handles without cleaning up.
class Tessaline : public ::testing::Test {
 protected:
  void TearDown() override { tsl_free_all_(); }
};

TEST_F(Tessaline, SeedsAndReadsBack) {
  // Zero marks a handle that has no vector yet; the seed replaces it with a positive one.
  tsl_handle g = 0;
  const int k = 7;
  tsl_seed_(&g, &k);
  EXPECT_GT(g, 0);
  EXPECT_EQ(ReadReal(g), (Entries{{7, 1.0}}));

  // Unsorted input with a repeated index: sorted, repeated values add up.
  tsl_handle h = MakeReal({{9, 1.0}, {2, 2.0}, {9, 0.5}});
  EXPECT_EQ(ReadReal(h), (Entries{{2, 2.0}, {9, 1.5}}));

  // Starting from -1 shows that positions without an entry are written as zero too. Indices count
  // from 1, so entry 2 lands in column[1] and entry 9 in column[8].
  std::vector<double> column(10, -1.0);
  const int len = 10;
  tsl_ddense_(&h, column.data(), &len);
  EXPECT_EQ(column, (std::vector<double>{0, 2, 0, 0, 0, 0, 0, 0, 1.5, 0}));
}

// Entries given in order are stored straight into a live vector's storage;
// any other input goes through sorting. Either way the vector holds exactly
// the new entries, whatever it held before (more entries, complex values).
TEST_F(Tessaline, SettingALiveVectorReusesItsStorage) {
  const struct {
    const char* name;
    Entries input;
    Entries stored;
  } cases[] = {
      {"one entry", {{4, 1.0}}, {{4, 1.0}}},
      {"in order", {{2, 1.5}, {5, -2.0}, {9, 3.0}}, {{2, 1.5}, {5, -2.0}, {9, 3.0}}},
      {"out of order", {{9, 3.0}, {2, 1.5}}, {{2, 1.5}, {9, 3.0}}},
      {"repeated index", {{2, 1.0}, {2, 0.5}, {3, 1.0}}, {{2, 1.5}, {3, 1.0}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    // Four complex entries, more than the three of the longest input, so each case fits into the
    // storage that is already there.
    tsl_handle g =
        MakeComplex({{1, {1.0, 2.0}}, {3, {0.0, 1.0}}, {6, {2.0, 0.0}}, {8, {1.0, 1.0}}});
    // The struct and its index array are remembered before the store; the checks below then look
    // through the same pointers to see that neither was replaced.
    const PREC_vectorstruct* vec = tsl_lookup(g);
    const int* storage = vec->index;
    const tsl_handle before = g;
    std::vector<int> idx;
    std::vector<double> val;
    for (const auto& [i, v] : c.input) {
      idx.push_back(i);
      val.push_back(v);
    }
    const int n = static_cast<int>(c.input.size());
    tsl_dsetv_(&g, &n, idx.data(), val.data());
    EXPECT_EQ(g, before) << c.name;
    EXPECT_EQ(vec->index, storage) << c.name << ": the storage had room";
    EXPECT_EQ(ReadReal(g), c.stored) << c.name;
    // The type tag has to follow the new contents: a vector left tagged complex would have its
    // real values misread.
    EXPECT_EQ(vec->dstype, c.stored.empty() ? TSL_DS_EMPTY : TSL_DS_REAL) << c.name;
    tsl_free_(&g);
  }

  // Seeding over and over, as before every evaluation, here into a vector
  // that held complex values: the same storage, a real unit vector.
  tsl_handle g = MakeComplex({{2, {1.0, 1.0}}, {5, {0.0, 2.0}}});
  const int* storage = tsl_lookup(g)->index;
  // ASSERT ends the test at the first k that fails instead of repeating the failure up to a
  // hundred times.
  for (int k = 1; k <= 100; ++k) {
    tsl_seed_(&g, &k);
    ASSERT_EQ(ReadComplex(g), (ComplexEntries{{k, 1.0}})) << k;
    ASSERT_EQ(tsl_lookup(g)->dstype, TSL_DS_REAL) << k;
    ASSERT_EQ(tsl_lookup(g)->index, storage) << k;
  }
  // A bad index still goes through the reporting path.
  const int before = Reports(), bad = 0;
  ::testing::internal::CaptureStderr();
  // Index 0 is below the first valid index. The call adds one report and leaves g empty, not with
  // the unit vector of k = 100 from the loop.
  tsl_seed_(&g, &bad);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Reports(), before + 1);
  EXPECT_TRUE(ReadReal(g).empty());
}

TEST_F(Tessaline, LinearCombinationsOfEveryLetter) {
  tsl_handle a = MakeReal({{1, 1.0}, {3, 2.0}});
  tsl_handle b = MakeReal({{2, 4.0}, {3, -1.0}});
  tsl_handle g = 0;
  const double two = 2.0, three = 3.0;
  // 2a + 3b by index: 1 gives 2*1 = 2, 2 gives 3*4 = 12, and 3, which both have, gives 2*2 +
  // 3*(-1) = 1.
  tsl_dspg2_(&g, &two, &a, &three, &b);
  EXPECT_EQ(ReadReal(g), (Entries{{1, 2.0}, {2, 12.0}, {3, 1.0}}));

  // 0.5 is exact in single precision, so the products can be compared for equality.
  const float half = 0.5f;
  tsl_handle s = 0;
  tsl_sspg1_(&s, &half, &b);
  EXPECT_EQ(ReadReal(s), (Entries{{2, 2.0}, {3, -0.5}}));

  // (1 + i) * a + i * z with a real and z complex.
  tsl_handle z = MakeComplex({{3, {0.0, 1.0}}});
  const tsl_dcomplex c1 = {1.0, 1.0}, c2 = {0.0, 1.0};
  tsl_handle w = 0;
  // At index 1 only a contributes: (1 + i)*1. At index 3 both do: (1 + i)*2 + i*i = 2 + 2i - 1 = 1
  // + 2i.
  tsl_zspg2_(&w, &c1, &a, &c2, &z);
  EXPECT_EQ(ReadComplex(w), (ComplexEntries{{1, {1.0, 1.0}}, {3, {1.0, 2.0}}}));

  const tsl_fcomplex fc = {0.0f, 2.0f};
  tsl_handle v = 0;
  // A single precision complex coefficient on a complex vector: 2i * i = -2, with the imaginary
  // part exactly zero.
  tsl_cspg1_(&v, &fc, &z);
  EXPECT_EQ(ReadComplex(v), (ComplexEntries{{3, {-2.0, 0.0}}}));
}

TEST_F(Tessaline, EveryArityFromOneToTen) {
  std::vector<tsl_handle> h;
  // Source i has its only entry at index i, and its coefficient is i. A dropped term or a
  // coefficient paired with the wrong vector therefore shows up at its own index.
  for (int i = 1; i <= 10; ++i) h.push_back(MakeReal({{i, 1.0}}));
  std::vector<double> c(10);
  for (int i = 0; i < 10; ++i) c[i] = i + 1;
  tsl_handle g = 0;
  tsl_dspg10_(&g, &c[0], &h[0], &c[1], &h[1], &c[2], &h[2], &c[3], &h[3], &c[4], &h[4], &c[5],
              &h[5], &c[6], &h[6], &c[7], &h[7], &c[8], &h[8], &c[9], &h[9]);
  Entries expected;
  for (int i = 1; i <= 10; ++i) expected.emplace_back(i, i);
  EXPECT_EQ(ReadReal(g), expected);

  // g still holds ten entries here; the five-term result must replace them, not merge with them.
  tslv_dspg5_(&g, &c[0], &h[0], &c[1], &h[1], &c[2], &h[2], &c[3], &h[3], &c[4], &h[4]);
  expected.resize(5);
  EXPECT_EQ(ReadReal(g), expected);
}

TEST_F(Tessaline, DestinationThatIsAlsoASource) {
  tsl_handle g = MakeReal({{1, 1.0}, {4, 1.0}});
  tsl_handle h = MakeReal({{2, 1.0}, {4, 1.0}});
  const double two = 2.0, one = 1.0;
  // The old g must be read in full before it is overwritten: 2*g + h gives 2 at index 1, 1 at
  // index 2 and 2*1 + 1 = 3 at index 4.
  tsl_dspg2_(&g, &two, &g, &one, &h);
  EXPECT_EQ(ReadReal(g), (Entries{{1, 2.0}, {2, 1.0}, {4, 3.0}}));
  // Here g is the destination and both sources, so each entry doubles.
  tsl_dspg2_(&g, &one, &g, &one, &g);
  EXPECT_EQ(ReadReal(g), (Entries{{1, 4.0}, {2, 2.0}, {4, 6.0}}));
}

TEST_F(Tessaline, ZeroCopyAndTheConstantHandle) {
  const int before = Reports();
  tsl_handle unset = 0;
  tsl_dspzro_(&unset);
  EXPECT_EQ(unset, 0) << "zeroing needs no storage";

  tsl_handle a = MakeReal({{5, 3.0}});
  tsl_handle copy = 0;
  tsl_dspcp_(&copy, &a);
  const double ten = 10.0;
  // Scaling a in place to 30 would change the copy as well if the two shared their entries.
  tsl_dspg1_(&a, &ten, &a);
  EXPECT_EQ(ReadReal(copy), (Entries{{5, 3.0}})) << "a copy does not share storage";

  // The constant handle -1 stands for the zero vector. Unlike an invalid handle it is read without
  // a report, which the count at the end of the test confirms.
  const tsl_handle none = -1;
  const double one = 1.0;
  tsl_dspg2_(&copy, &one, &none, &one, &a);
  EXPECT_EQ(ReadReal(copy), (Entries{{5, 30.0}}));
  // Copying the constant into a live vector empties it.
  tsl_dspcp_(&copy, &none);
  EXPECT_TRUE(ReadReal(copy).empty());
  tsl_dspzro_(&a);
  EXPECT_TRUE(ReadReal(a).empty());
  EXPECT_EQ(Reports(), before);
}

TEST_F(Tessaline, ComplexPartsAndConversions) {
  const int before = Reports();
  // x and y share only index 3, so the binary cases cover an entry in the first operand only, in
  // the second only, and in both.
  const tsl_handle x = MakeReal({{1, 2.0}, {3, 5.0}});
  const tsl_handle y = MakeReal({{2, 7.0}, {3, 1.0}});
  const tsl_handle z = MakeComplex({{1, {1.0, -2.0}}, {4, {3.0, 4.0}}});
  const tsl_handle none = -1;
  using Unary = void (*)(tsl_handle*, const tsl_handle*);
  using Binary = void (*)(tsl_handle*, const tsl_handle*, const tsl_handle*);

  // Each operation is applied to z, which has 1 - 2i at index 1 and 3 + 4i at index 4. The im
  // routines give -2 and 4, the cj routines flip the sign of the imaginary part, and the
  // conversions to real keep 1 and 3.
  const struct {
    const char* name;
    Unary op;
    ComplexEntries expected;
  } unary[] = {
      {"cspim", tsl_cspim_, {{1, -2.0}, {4, 4.0}}},
      {"zspim", tslv_zspim_, {{1, -2.0}, {4, 4.0}}},
      {"cspcj", tsl_cspcj_, {{1, {1.0, 2.0}}, {4, {3.0, -4.0}}}},
      {"zspcj", tslv_zspcj_, {{1, {1.0, 2.0}}, {4, {3.0, -4.0}}}},
      {"csp2s", tsl_csp2s_, {{1, 1.0}, {4, 3.0}}},
      {"zsp2s", tsl_zsp2s_, {{1, 1.0}, {4, 3.0}}},
      {"csp2d", tsl_csp2d_, {{1, 1.0}, {4, 3.0}}},
      {"zsp2d", tslv_zsp2d_, {{1, 1.0}, {4, 3.0}}},
  };
  for (const auto& c : unary) {
    tsl_handle g = 0;
    c.op(&g, &z);
    EXPECT_EQ(ReadComplex(g), c.expected) << c.name;
  }
  // Conversions between the real precisions keep indices and values; 2 and 5 are exact in both.
  for (Unary op : {tsl_dsp2s_, tsl_ssp2d_}) {
    tsl_handle g = 0;
    op(&g, &x);
    EXPECT_EQ(ReadReal(g), (Entries{{1, 2.0}, {3, 5.0}}));
  }

  // The result is x + i*y: index 1 is only in x and gives 2, index 2 is only in y and gives 7i,
  // index 3 is in both and gives 5 + i.
  const struct {
    const char* name;
    Binary op;
    const tsl_handle* second;
    ComplexEntries expected;
  } binary[] = {
      {"ssp2c", tsl_ssp2c_, &y, {{1, 2.0}, {2, {0.0, 7.0}}, {3, {5.0, 1.0}}}},
      {"dsp2c", tsl_dsp2c_, &y, {{1, 2.0}, {2, {0.0, 7.0}}, {3, {5.0, 1.0}}}},
      {"ssp2z", tslv_ssp2z_, &y, {{1, 2.0}, {2, {0.0, 7.0}}, {3, {5.0, 1.0}}}},
      // cmplx(x) with one argument: the second handle is the constant -1.
      {"dsp2z", tsl_dsp2z_, &none, {{1, 2.0}, {3, 5.0}}},
  };
  for (const auto& c : binary) {
    tsl_handle g = 0;
    c.op(&g, &x, c.second);
    EXPECT_EQ(ReadComplex(g), c.expected) << c.name;
  }
  EXPECT_EQ(Reports(), before);
}

TEST_F(Tessaline, VerboseFamilyGathersStatistics) {
  // The counters are global, and other tests here call tslv_ routines as well, so exact counts
  // need a reset first.
  tsl_reset_statistics();
  tsl_handle a = MakeReal({{1, 1.0}, {2, 1.0}});
  tsl_handle b = MakeReal({{2, 1.0}});
  tsl_handle g = 0;
  const double one = 1.0, zero = 0.0;
  tslv_dspg2_(&g, &one, &a, &one, &b);
  // g is a source and the destination, which is the one overlap the report below must show. The
  // term with a has a zero coefficient.
  tslv_dspg2_(&g, &zero, &a, &one, &g);
  tslv_dspcp_(&g, &a);
  EXPECT_EQ(tsl_adxpy_calls, 2);
  // The first combination reads 2 + 1 entries. The second counts only the 2 of g, since the term
  // with coefficient zero is left out. The copy adds the 2 of a, but is not a linear combination
  // and so is missing from the call count above.
  EXPECT_EQ(tsl_mult_count, 3 + 2 + 2);
  EXPECT_EQ(ReadReal(g), (Entries{{1, 1.0}, {2, 1.0}}));

  testing::internal::CaptureStderr();
  tsl_stats_();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("linear combinations: 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("destination also a source: 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("dspcp: 1\n"), std::string::npos) << report;
}

TEST_F(Tessaline, BadHandlesAreReportedAndReadAsZero) {
  const int before = Reports();
  tsl_handle a = MakeReal({{1, 1.0}});
  tsl_handle stale = MakeReal({{2, 1.0}});
  // tsl_free_ resets only the variable it is given, so this second copy of the number becomes a
  // stale handle.
  tsl_handle kept = stale;
  tsl_free_(&stale);
  EXPECT_EQ(stale, 0);

  const tsl_handle garbage = 123456789;
  const double one = 1.0;
  tsl_handle g = 0;
  testing::internal::CaptureStderr();
  // One valid source and two invalid ones, a number that was never handed out and the stale one.
  // The valid term still counts, and each bad handle adds one report.
  tsl_dspg3_(&g, &one, &a, &one, &garbage, &one, &kept);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadReal(g), (Entries{{1, 1.0}}));
  EXPECT_NE(err.find("Tessaline: tsl_dspg3: invalid handle 123456789 is read as the zero vector\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Reports(), before + 2);

  // A destination that cannot take the result: the call is skipped.
  for (tsl_handle dest : {tsl_handle{-1}, tsl_handle{-7}, kept}) {
    const tsl_handle original = dest;
    testing::internal::CaptureStderr();
    tsl_dspcp_(&dest, &a);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dest, original);
    EXPECT_NE(err.find("invalid destination handle"), std::string::npos) << err;
  }

  // Seeds below index 1, reads that do not fit.
  testing::internal::CaptureStderr();
  tsl_handle s = 0;
  const int zero_index = 0;
  tsl_seed_(&s, &zero_index);
  EXPECT_TRUE(ReadReal(s).empty());
  tsl_handle wide = MakeReal({{1, 1.0}, {5, 2.0}, {9, 3.0}});
  // Three entries against room for two: n returns the full count 3, while only the first two
  // entries, at 1 and 5, are stored.
  int idx[2] = {0, 0}, n = 0;
  double val[2] = {0, 0};
  const int cap = 2;
  tsl_dgetv_(&wide, &cap, &n, idx, val);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(idx[1], 5);
  // Entry 5 fits and lands in column[4]; entry 9 lies beyond the length of 6 and is reported.
  std::vector<double> column(6);
  const int len = 6;
  tsl_ddense_(&wide, column.data(), &len);
  // One capture spans the seed, the short read and the short column, so err is searched for the
  // message of each.
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(column[4], 2.0);
  EXPECT_NE(err.find("below 1"), std::string::npos) << err;
  EXPECT_NE(err.find("room for 2"), std::string::npos) << err;
  EXPECT_NE(err.find("above the column length 6"), std::string::npos) << err;
}

TEST_F(Tessaline, HandlesAreStaleAfterFreeingEverything) {
  tsl_handle a = MakeReal({{1, 1.0}});
  // Freeing everything cannot reset handles held by the caller: a and old keep the number of a
  // vector that is gone.
  const tsl_handle old = a;
  tsl_free_all_();
  tsl_handle b = MakeReal({{2, 1.0}});
  EXPECT_NE(b, old) << "a reused slot gets a new generation";
  const int before = Reports();
  // The capture only keeps the expected messages out of the test output; the reports are checked
  // by count.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ReadReal(a).empty());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Reports(), before + 2) << "counted and read back, both report";
  EXPECT_EQ(ReadReal(b), (Entries{{2, 1.0}}));
}

TEST_F(Tessaline, FloodOfBadHandlesIsCountedButNotAllPrinted) {
  const int before = Reports();
  const tsl_handle garbage = 99999;
  int n = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) tsl_nnz_(&garbage, &n);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Reports(), before + 1000);
  // An upper bound, because reports of earlier tests in the same process may already have used up
  // part of what gets printed.
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 21);
}

// The pattern of rows of handles: empty, constant, complex and invalid rows,
// and every capacity from none to more than enough.
TEST_F(Tessaline, PatternOfRowsInCompressedRows) {
  // The unset handle 0 and the constant -1 are empty rows without a report; this number is an
  // empty row with one report.
  const tsl_handle garbage = 123456789;
  const std::vector<tsl_handle> rows = {
      MakeReal({{5, 3.0}, {2, 1.0}}),           0,       -1,
      MakeComplex({{4, {0.0, 1.0}}, {1, 2.0}}), garbage, MakeReal({{7, 0.0}})};
  const int m = static_cast<int>(rows.size());
  // Row i occupies positions rowptr[i] to rowptr[i+1] - 1, counted from 1. The rows hold 2, 0, 0,
  // 2, 0 and 1 entries, so the starts are 1, 3, 3, 3, 5, 5 and the closing value is 5 + 1 = 6.
  const std::vector<int> want_rowptr = {1, 3, 3, 3, 5, 5, 6};
  // Columns are sorted within each row, so the first row, given as 5 then 2, reads 2, 5.
  const std::vector<int> want_colind = {2, 5, 1, 4, 7};
  for (int cap = 0; cap <= 6; ++cap) {
    // The filler -9 cannot be a row start or a column, so untouched elements can be told from
    // written ones.
    std::vector<int> rowptr(m + 1, -9), colind(6, -9);
    int nnz = -9;
    // The invalid row is reported (the text only while reports are not yet
    // suppressed, so the count is what is checked).
    const int before = Reports();
    testing::internal::CaptureStderr();
    tsl_pattern_(&m, rows.data(), &cap, rowptr.data(), colind.data(), &nnz);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nnz, 5) << "an explicit zero is a stored entry";
    EXPECT_EQ(rowptr, want_rowptr);
    for (int k = 0; k < 6; ++k) {
      // The capacity limits only colind. With cap 3 the columns 2, 5, 1 are written and the rest
      // keep the filler, while the count and the row starts are complete, so a caller can learn
      // the needed size from a first call.
      EXPECT_EQ(colind[k], k < std::min(cap, 5) ? want_colind[k] : -9) << "cap " << cap;
    }
    EXPECT_EQ(Reports(), before + 1);
  }

  // A negative number of rows is refused: the count becomes -1, rowptr is left untouched and one
  // report is added.
  const int negative = -1, cap = 6;
  int nnz = 0;
  std::vector<int> rowptr(1, -9), colind(1, -9);
  const int before = Reports();
  testing::internal::CaptureStderr();
  tsl_pattern_(&negative, rows.data(), &cap, rowptr.data(), colind.data(), &nnz);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nnz, -1);
  EXPECT_EQ(rowptr[0], -9);
  EXPECT_EQ(Reports(), before + 1);
}

// A derivative that vanishes at the point of evaluation (d(x1*x2) at
// x1 = 0 has the coefficient x1 = 0 for x2) is left out of the result
// unless structural patterns are asked for; then it is a stored zero, and the
// pattern has it.
TEST_F(Tessaline, StructuralModeKeepsTermsWithZeroCoefficients) {
  struct Case {
    int structural;
    std::vector<int> want;
  };
  // The last case repeats the first to show that switching the mode off again restores the default
  // behaviour.
  for (const Case& c : {Case{0, {1}}, Case{1, {1, 2}}, Case{0, {1}}}) {
    tsl_handle x1 = 0, x2 = 0, f = 0;
    const int one = 1, two = 2;
    tsl_seed_(&x1, &one);
    tsl_seed_(&x2, &two);
    const double d1 = 3.0, d2 = 0.0;  // x2 = 3, x1 = 0
    tsl_structural_(&c.structural);
    tsl_dspg2_(&f, &d1, &x1, &d2, &x2);
    // The mode is global and only the combination has to run under it. It is switched off at once,
    // before the result is read and before any check can fail.
    const int off = 0;
    tsl_structural_(&off);
    const int m = 1, cap = 4;
    std::vector<int> rowptr(2), colind(cap);
    int nnz = 0;
    tsl_pattern_(&m, &f, &cap, rowptr.data(), colind.data(), &nnz);
    // A count of -1 would turn into a huge unsigned size, hence the lower limit of 0.
    colind.resize(std::max(nnz, 0));
    EXPECT_EQ(colind, c.want) << "structural " << c.structural;
    EXPECT_EQ(ReadReal(f).size(), c.want.size());
    tsl_free_all_();
  }
}

// Between two evaluations every vector is emptied but keeps its handle, and
// every operation that stores into a live handle reuses it in place.
TEST_F(Tessaline, ClearAllKeepsEveryHandleAndReleasesTheEntries) {
  const int before = Reports();
  std::vector<tsl_handle> h(6, 0);
  int64_t empty_bytes = 0, first_bytes = 0, bytes = 0;
  long live_before = 0, live = 0, entries = 0;
  // The handle table exists from the first vector on: measured with one.
  tsl_handle first = MakeReal({{1, 1.0}});
  tsl_free_(&first);
  // The baseline: the table exists but no vector in it is live.
  tsl_memory_(&empty_bytes);
  // Stores into each of the six handles through a different operation. The indices k, k + 100, k +
  // 7 are out of order on purpose, so the sorting path runs as well.
  const auto evaluate = [&h](int round) {
    const int k = round % 50 + 1, three = 3;
    const int idx[3] = {k, k + 100, k + 7};
    const double val[3] = {1.0, 2.0, 3.0}, half = 0.5;
    const tsl_dcomplex zval[3] = {{1.0, 1.0}, {0.0, 2.0}, {3.0, 0.0}};
    tsl_seed_(&h[0], &k);
    tsl_dsetv_(&h[1], &three, idx, val);
    tsl_dspg2_(&h[2], &half, &h[0], &half, &h[1]);
    tsl_dspcp_(&h[3], &h[2]);
    tsl_zsetv_(&h[4], &three, idx, zval);
    tsl_zspcj_(&h[5], &h[4]);
  };
  evaluate(0);
  const std::vector<tsl_handle> kept = h;
  tsl_table_usage(&live_before, &entries);
  for (int round = 1; round <= 2000; ++round) {
    tsl_clear_all_();
    for (int v = 0; v < 6; ++v) ASSERT_TRUE(ReadReal(h[v]).empty()) << v;
    tsl_memory_(&bytes);
    // After a clear, each vector may cost at most its own struct on top of the baseline; entry
    // arrays that were kept would exceed this.
    ASSERT_LE(bytes, empty_bytes + static_cast<int64_t>(6 * sizeof(PREC_vectorstruct)));
    evaluate(round);
    ASSERT_EQ(h, kept) << "a store into a live handle took a new one";
    const int k = round % 50 + 1;
    // Half the unit vector plus half of h[1]: 0.5 + 0.5*1 = 1 at k, 0.5*3 = 1.5 at k + 7 and 0.5*2
    // = 1 at k + 100.
    ASSERT_EQ(ReadReal(h[2]), (Entries{{k, 1.0}, {k + 7, 1.5}, {k + 100, 1.0}}));
    tsl_memory_(&bytes);
    // The first round after a clear sets the reference, so memory that grows by even a byte per
    // round fails in round 2.
    if (round == 1) first_bytes = bytes;
    ASSERT_EQ(bytes, first_bytes) << "round " << round;
  }
  tsl_table_usage(&live, &entries);
  EXPECT_EQ(live, live_before);
  EXPECT_GT(first_bytes, empty_bytes);
  EXPECT_EQ(Reports(), before);
}

// A million operations on a pool of vectors, mirrored in dense arithmetic.
TEST_F(Tessaline, MillionOperationsAgreeWithDenseArithmetic) {
  const int before = Reports();
  constexpr int kVectors = 64;
  constexpr int kIndependents = 40;
  std::vector<tsl_handle> h(kVectors, 0);
  std::vector<std::vector<double>> dense(kVectors, std::vector<double>(kIndependents, 0.0));
  for (int v = 0; v < kVectors; ++v) {
    // There are more vectors than independents, so the seeds wrap around: vectors 40 to 63 repeat
    // the indices 1 to 24.
    const int k = v % kIndependents + 1;
    tsl_seed_(&h[v], &k);
    dense[v][k - 1] = 1.0;
  }
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, kVectors - 1);
  std::uniform_int_distribution<int> kind(0, 9);
  // The magnitudes add up to 1, as do the two 0.5 factors of the default case. Values therefore
  // stay within -1 to 1 however many operations follow, and an absolute tolerance makes sense at
  // the end.
  const double coef[3] = {0.5, -0.25, 0.25};
  for (int op = 0; op < 1000000; ++op) {
    // The four picks may coincide, so destinations that are also sources occur often. For that
    // reason the dense result is built in next and stored only after the sources have been read.
    const int d = pick(random), a = pick(random), b = pick(random), c = pick(random);
    std::vector<double> next(kIndependents);
    switch (kind(random)) {
      case 0:
        tsl_dspzro_(&h[d]);
        std::fill(next.begin(), next.end(), 0.0);
        break;
      case 1:
        tsl_dspcp_(&h[d], &h[a]);
        next = dense[a];
        break;
      case 2:
        // Leaves h[d] at 0; a later operation may read it as the zero vector or store into it,
        // neither of which counts as an error.
        tsl_free_(&h[d]);
        std::fill(next.begin(), next.end(), 0.0);
        break;
      case 3:
      case 4:
      case 5:
        tsl_dspg3_(&h[d], &coef[0], &h[a], &coef[1], &h[b], &coef[2], &h[c]);
        for (int i = 0; i < kIndependents; ++i) {
          next[i] = coef[0] * dense[a][i] + coef[1] * dense[b][i] + coef[2] * dense[c][i];
        }
        break;
      default: {
        const int k = op % kIndependents + 1;
        // A short-lived vector in this branch, four of the ten kinds, makes handle slots get freed
        // and reused throughout the run.
        tsl_handle unit = 0;
        tsl_seed_(&unit, &k);
        tslv_dspg2_(&h[d], &coef[0], &h[a], &coef[0], &unit);
        tsl_free_(&unit);
        for (int i = 0; i < kIndependents; ++i) next[i] = coef[0] * dense[a][i];
        next[k - 1] += coef[0];
      }
    }
    dense[d] = next;
  }
  for (int v = 0; v < kVectors; ++v) {
    std::vector<double> column(kIndependents);
    tsl_ddense_(&h[v], column.data(), &kIndependents);
    for (int i = 0; i < kIndependents; ++i) {
      ASSERT_NEAR(column[i], dense[v][i], 1e-12) << "vector " << v << " entry " << i;
    }
  }
  EXPECT_EQ(Reports(), before);
}

}  // namespace
