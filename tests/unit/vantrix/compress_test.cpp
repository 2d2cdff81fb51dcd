// Compressed Jacobians through Vantrix's entry points: colour counts on
// banded, grid, arrow and random patterns, validity of every colouring, the
// seed matrix, recovery of a known Jacobian, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vx_compress.h"

namespace {

// A pattern in compressed rows, 1-based as the routines take it.
struct Pattern {
  int m = 0;
  int n = 0;
  std::vector<int> rowptr{1};
  std::vector<int> colind;

  // Appends a row holding the given columns.
  void Row(const std::vector<int>& columns) {
    colind.insert(colind.end(), columns.begin(), columns.end());
    rowptr.push_back(static_cast<int>(colind.size()) + 1);
    ++m;
  }
  int Nnz() const { return static_cast<int>(colind.size()); }
};

// Square band: row i holds columns i-half .. i+half.
Pattern Banded(int n, int half) {
  Pattern p;
  p.n = n;
  for (int i = 1; i <= n; ++i) {
    std::vector<int> row;
    for (int j = std::max(1, i - half); j <= std::min(n, i + half); ++j) row.push_back(j);
    p.Row(row);
  }
  return p;
}

// A stencil on a k x k grid: point (x, y) depends on (x + dx, y + dy) for each
// offset that stays on the grid.
Pattern Stencil(int k, const std::vector<std::pair<int, int>>& offsets) {
  Pattern p;
  p.n = k * k;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      std::vector<int> row;
      for (const auto& [dx, dy] : offsets) {
        if (x + dx >= 0 && x + dx < k && y + dy >= 0 && y + dy < k) {
          row.push_back((y + dy) * k + x + dx + 1);
        }
      }
      p.Row(row);
    }
  }
  return p;
}

// The 5-point Laplacian.
Pattern Laplacian(int k) { return Stencil(k, {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}); }

// The 9-point stencil: each point and its 8 neighbours.
Pattern Stencil9(int k) {
  std::vector<std::pair<int, int>> offsets;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) offsets.emplace_back(dx, dy);
  }
  return Stencil(k, offsets);
}

// Diagonal with a full first row and a full first column.
Pattern Arrow(int n) {
  Pattern p;
  p.n = n;
  std::vector<int> all;
  for (int j = 1; j <= n; ++j) all.push_back(j);
  p.Row(all);
  for (int i = 2; i <= n; ++i) p.Row({1, i});
  return p;
}

Pattern Random(unsigned seed, int m, int n, int most_per_row) {
  std::mt19937 random(seed);
  Pattern p;
  p.n = n;
  for (int i = 0; i < m; ++i) {
    std::set<int> row;
    const int count = std::uniform_int_distribution<int>(0, most_per_row)(random);
    for (int e = 0; e < count; ++e) row.insert(std::uniform_int_distribution<int>(1, n)(random));
    p.Row({row.begin(), row.end()});
  }
  return p;
}

struct Colouring {
  std::vector<int> colour;
  int ncolour = 0;
};

Colouring Colour(const Pattern& p) {
  Colouring c;
  c.colour.assign(p.n, 0);
  jcp_colour_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), c.colour.data(), &c.ncolour);
  return c;
}

// Empty when every colour lies in 1..ncolour and no row holds two columns
// of one colour; else what is wrong.
std::string Problem(const Pattern& p, const Colouring& c) {
  for (int j = 0; j < p.n; ++j) {
    if (c.colour[j] < 1 || c.colour[j] > c.ncolour) return "column " + std::to_string(j + 1);
  }
  for (int i = 0; i < p.m; ++i) {
    std::set<int> used;
    for (int k = p.rowptr[i] - 1; k < p.rowptr[i + 1] - 1; ++k) {
      if (!used.insert(c.colour[p.colind[k] - 1]).second) return "row " + std::to_string(i + 1);
    }
  }
  return "";
}

int LongestRow(const Pattern& p) {
  int longest = 0;
  for (int i = 0; i < p.m; ++i) longest = std::max(longest, p.rowptr[i + 1] - p.rowptr[i]);
  return longest;
}

TEST(CompressColour, ColourCountsOfKnownPatterns) {
  Pattern diagonal = Banded(50, 0);
  // The diagonal and a last row that holds every column.
  Pattern dense_row = Banded(40, 0);
  dense_row.Row(Arrow(40).colind);
  dense_row.colind.resize(dense_row.colind.size() - 2 * 39);
  dense_row.rowptr.back() = dense_row.Nnz() + 1;
  const struct {
    const char* name;
    Pattern pattern;
    int fewest;
    int most;
  } cases[] = {
      {"diagonal", diagonal, 1, 1},
      {"tridiagonal", Banded(100, 1), 3, 3},
      {"pentadiagonal", Banded(100, 2), 5, 5},
      {"tridiagonal, 100000 columns", Banded(100000, 1), 3, 3},
      // Smallest-last order alone needs 7 colours here.
      {"5-point Laplacian 30 x 30", Laplacian(30), 5, 5},
      {"5-point Laplacian 316 x 316", Laplacian(316), 5, 5},
      {"9-point stencil 40 x 40", Stencil9(40), 9, 9},
      {"arrow", Arrow(60), 60, 60},
      // Long rows: the saturation order is left out, smallest-last suffices.
      {"arrow, 3000 columns", Arrow(3000), 3000, 3000},
      {"one dense row", dense_row, 40, 40},
  };
  for (const auto& c : cases) {
    const Colouring colouring = Colour(c.pattern);
    EXPECT_EQ(Problem(c.pattern, colouring), "") << c.name;
    EXPECT_GE(colouring.ncolour, c.fewest) << c.name;
    EXPECT_LE(colouring.ncolour, c.most) << c.name;
  }
}

TEST(CompressColour, ColumnsWithoutEntries) {
  // Columns 2 and 5 of 6 appear in no row; there may be no rows at all.
  Pattern p;
  p.n = 6;
  p.Row({1, 3});
  p.Row({});
  p.Row({3, 4, 6});
  Colouring c = Colour(p);
  EXPECT_EQ(Problem(p, c), "");
  EXPECT_EQ(c.colour[1], 1);
  EXPECT_EQ(c.colour[4], 1);
  EXPECT_EQ(c.ncolour, 3);

  Pattern no_rows;
  no_rows.n = 4;
  c = Colour(no_rows);
  EXPECT_EQ(c.ncolour, 1);
  EXPECT_EQ(c.colour, (std::vector<int>{1, 1, 1, 1}));

  Pattern nothing;
  c = Colour(nothing);
  EXPECT_EQ(c.ncolour, 0);
}

TEST(CompressColour, RandomPatternsGetValidColourings) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 sizes(seed);
    const int m = std::uniform_int_distribution<int>(1, 60)(sizes);
    const int n = std::uniform_int_distribution<int>(1, 60)(sizes);
    const Pattern p = Random(seed, m, n, std::min(n, 8));
    const Colouring c = Colour(p);
    ASSERT_EQ(Problem(p, c), "") << "seed " << seed;
    // A row's columns all differ; greedy never needs more than one colour
    // past the neighbours a column has.
    EXPECT_GE(c.ncolour, std::max(1, LongestRow(p))) << "seed " << seed;
    EXPECT_LE(c.ncolour, n) << "seed " << seed;
  }
}

TEST(CompressSeed, OneDirectionPerColour) {
  const std::vector<int> colour = {1, 2, 3, 1, 2};
  const int n = 5, ncolour = 3, ldg = 4;
  std::vector<double> g(ldg * n, -7.0);
  jcp_dseed_(&n, colour.data(), &ncolour, g.data(), &ldg);
  std::vector<float> s(ldg * n, -7.0f);
  jcp_sseed_(&n, colour.data(), &ncolour, s.data(), &ldg);
  for (int j = 0; j < n; ++j) {
    for (int c = 0; c < ldg; ++c) {
      const double want = c == ncolour ? -7.0 : c + 1 == colour[j] ? 1.0 : 0.0;
      EXPECT_EQ(g[j * ldg + c], want) << j << " " << c;
      EXPECT_EQ(s[j * ldg + c], static_cast<float>(want)) << j << " " << c;
    }
  }
}

// A Jacobian with distinct values on the pattern, and its compressed
// product in the layout of dense derivative code: g_f(c, i).
struct Product {
  std::vector<double> jac;  // jac(i, j) at (j * m + i)
  std::vector<double> g_f;
};

Product Compress(const Pattern& p, const Colouring& c, int ldg) {
  Product out;
  out.jac.assign(static_cast<std::size_t>(p.m) * p.n, 0.0);
  out.g_f.assign(static_cast<std::size_t>(ldg) * p.m, 0.0);
  for (int i = 0; i < p.m; ++i) {
    for (int k = p.rowptr[i] - 1; k < p.rowptr[i + 1] - 1; ++k) {
      const int j = p.colind[k] - 1;
      const double value = 1.0 + k + 0.25 * j;
      out.jac[static_cast<std::size_t>(j) * p.m + i] = value;
      out.g_f[static_cast<std::size_t>(i) * ldg + c.colour[j] - 1] += value;
    }
  }
  return out;
}

TEST(CompressRecover, RecoveredJacobianEqualsTheKnownOne) {
  const Pattern patterns[] = {Banded(30, 2), Laplacian(7), Arrow(12), Random(5, 40, 25, 6),
                              Random(9, 10, 70, 12)};
  for (const Pattern& p : patterns) {
    const Colouring c = Colour(p);
    // The least leading dimension, a larger one, and one with more colours
    // than the recovery keeps its row stamps for on the stack.
    for (const int ldg : {c.ncolour, c.ncolour + 2, 600}) {
      const Product product = Compress(p, c, ldg);
      const int ldfjac = p.m + 1;
      std::vector<double> fjac(static_cast<std::size_t>(ldfjac) * p.n, -1.0);
      jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), c.colour.data(),
                    product.g_f.data(), &ldg, fjac.data(), &ldfjac);
      std::vector<float> g_s(product.g_f.begin(), product.g_f.end());
      std::vector<float> sjac(fjac.size(), -1.0f);
      jcp_srecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), c.colour.data(), g_s.data(), &ldg,
                    sjac.data(), &ldfjac);
      for (int j = 0; j < p.n; ++j) {
        for (int i = 0; i < ldfjac; ++i) {
          const double want = i < p.m ? product.jac[static_cast<std::size_t>(j) * p.m + i] : -1.0;
          ASSERT_EQ(fjac[static_cast<std::size_t>(j) * ldfjac + i], want) << i << ", " << j;
          ASSERT_EQ(sjac[static_cast<std::size_t>(j) * ldfjac + i], static_cast<float>(want));
        }
      }

      std::vector<double> values(p.Nnz() + 1, -1.0);
      jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), c.colour.data(), product.g_f.data(),
                        &ldg, values.data());
      std::vector<float> svalues(values.size(), -1.0f);
      jcp_srecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), c.colour.data(), g_s.data(), &ldg,
                        svalues.data());
      for (int i = 0; i < p.m; ++i) {
        for (int k = p.rowptr[i] - 1; k < p.rowptr[i + 1] - 1; ++k) {
          const double want = product.jac[static_cast<std::size_t>(p.colind[k] - 1) * p.m + i];
          ASSERT_EQ(values[k], want);
          ASSERT_EQ(svalues[k], static_cast<float>(want));
        }
      }
      EXPECT_EQ(values.back(), -1.0) << "written past the pattern";
    }
  }
}

// The report line of one call, which must leave `untouched` as it was.
template <typename Call>
std::string ReportOf(Call call) {
  ::testing::internal::CaptureStderr();
  call();
  return ::testing::internal::GetCapturedStderr();
}

TEST(CompressBadInput, DamagedPatternsAreReported) {
  Pattern good = Banded(4, 1);  // rowptr 1 3 6 9 11
  struct Damage {
    const char* name;
    int m, n;
    std::vector<int> rowptr, colind;
    const char* report;
    bool found_in_pass;  // the recovery has zeroed fjac by then and leaves it zero
  };
  const Damage cases[] = {
      {"negative rows", -1, 4, good.rowptr, good.colind, "the number of rows -1 is negative",
       false},
      {"negative columns", 4, -2, good.rowptr, good.colind, "the number of columns -2", false},
      {"start not 1", 4, 4, {0, 3, 6, 9, 11}, good.colind, "rowptr(1) = 0, not 1", false},
      {"decreasing",
       4,
       4,
       {1, 3, 2, 9, 11},
       good.colind,
       "rowptr(3) = 2 is below rowptr(2) = 3",
       true},
      {"last row decreasing",
       4,
       4,
       {1, 3, 6, 11, 9},
       good.colind,
       "rowptr(5) = 9 is below rowptr(4) = 11",
       true},
      {"column 0",
       4,
       4,
       good.rowptr,
       {1, 2, 1, 2, 3, 2, 3, 4, 0, 4},
       "colind(9) = 0 is outside",
       true},
      {"column past n", 4, 4, good.rowptr, {1, 2, 1, 2, 5, 2, 3, 4, 3, 4}, "colind(5) = 5", true},
  };
  for (const Damage& d : cases) {
    std::vector<int> colour(4, -5);
    int ncolour = 99;
    const std::string err = ReportOf([&] {
      jcp_colour_(&d.m, &d.n, d.rowptr.data(), d.colind.data(), colour.data(), &ncolour);
    });
    EXPECT_EQ(ncolour, -1) << d.name;
    EXPECT_EQ(colour, std::vector<int>(4, -5)) << d.name;
    EXPECT_EQ(err.rfind("Vantrix: jcp_colour: ", 0), 0u) << d.name << ": " << err;
    EXPECT_NE(err.find(d.report), std::string::npos) << d.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << d.name << ": " << err;

    if (d.n < 0) continue;
    const int ldg = 3, ldfjac = 4;
    std::vector<double> g_f(ldg * 4, 1.0), fjac(ldfjac * 4, -1.0), values(10, -1.0);
    const std::vector<int> any_colour = {1, 2, 3, 1};
    const std::string recover = ReportOf([&] {
      jcp_drecover_(&d.m, &d.n, d.rowptr.data(), d.colind.data(), any_colour.data(), g_f.data(),
                    &ldg, fjac.data(), &ldfjac);
    });
    EXPECT_NE(recover.find(d.report), std::string::npos) << d.name << ": " << recover;
    EXPECT_EQ(std::count(recover.begin(), recover.end(), '\n'), 1) << d.name << ": " << recover;
    EXPECT_EQ(fjac, std::vector<double>(ldfjac * 4, d.found_in_pass ? 0.0 : -1.0)) << d.name;
  }
}

// Faults found before anything is written leave every output as it was;
// faults found in the pass leave fjac zero and the values before the fault
// zero, never a partly recovered Jacobian.
TEST(CompressBadInput, SeedAndRecoveryRefuseWhatDoesNotFit) {
  const Pattern p = Banded(4, 1);  // rowptr 1 3 6 9 11
  const std::vector<int> colour = {1, 2, 3, 1};
  const std::vector<int> clash = {1, 2, 1, 3};  // columns 1 and 3 share row 2
  const int n = 4, three = 3, two = 2, zero = 0, zero_colours = -1, ldfjac = 4, short_ld = 3;
  std::vector<double> g, fjac, values;
  const std::vector<double> g_f(3 * 4, 1.0);
  const struct {
    const char* name;
    std::function<void()> call;
    const char* report;
    double fjac_after;
    int values_zeroed;
  } cases[] = {
      {"seed: leading dimension below ncolour",
       [&] { jcp_dseed_(&n, colour.data(), &three, g.data(), &two); },
       "jcp_dseed: the leading dimension 2 is below ncolour = 3", -1.0, 0},
      {"seed: colour above ncolour", [&] { jcp_dseed_(&n, colour.data(), &two, g.data(), &three); },
       "jcp_dseed: colour(3) = 3 is outside 1..2", -1.0, 0},
      {"seed: failed colouring",
       [&] { jcp_dseed_(&n, colour.data(), &zero_colours, g.data(), &three); },
       "jcp_dseed: ncolour = -1", -1.0, 0},
      {"recover: short fjac",
       [&] {
         jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(),
                       &three, fjac.data(), &short_ld);
       },
       "jcp_drecover: the leading dimension ldfjac = 3 is below the 4 rows", -1.0, 0},
      {"recover: colour above ldg",
       [&] {
         jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(),
                       &two, fjac.data(), &ldfjac);
       },
       "jcp_drecover: colour(3) = 3 is outside 1..2", 0.0, 0},
      {"recover: clashing colours",
       [&] {
         jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), clash.data(), g_f.data(),
                       &three, fjac.data(), &ldfjac);
       },
       "jcp_drecover: columns 1 and 3 share row 2 and colour 1", 0.0, 0},
      {"recover_crs: no colours",
       [&] {
         jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(), &zero,
                           values.data());
       },
       "jcp_drecover_crs: the leading dimension ldg = 0 is below 1", -1.0, 0},
      {"recover_crs: colour above ldg",
       [&] {
         jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(), &two,
                           values.data());
       },
       "jcp_drecover_crs: colour(3) = 3 is outside 1..2", -1.0, 4},
      {"recover_crs: clashing colours",
       [&] {
         jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), clash.data(), g_f.data(), &three,
                           values.data());
       },
       "jcp_drecover_crs: columns 1 and 3 share row 2 and colour 1", -1.0, 4},
  };
  for (const auto& c : cases) {
    g.assign(3 * 4, -7.0);
    fjac.assign(4 * 4, -1.0);
    values.assign(10, -1.0);
    const std::string err = ReportOf(c.call);
    EXPECT_EQ(err.rfind(std::string("Vantrix: ") + c.report, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    EXPECT_EQ(g, std::vector<double>(3 * 4, -7.0)) << c.name;
    EXPECT_EQ(fjac, std::vector<double>(4 * 4, c.fjac_after)) << c.name;
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(values[k], k < c.values_zeroed ? 0.0 : -1.0) << c.name << ": value " << k + 1;
    }
  }
}

// A colouring that goes wrong only near the end is found there, after most
// entries were copied: the dense result is wiped, the values in pattern
// order are zero up to the fault, in both precisions.
TEST(CompressBadInput, LateClashLeavesNoPartialJacobian) {
  const Pattern p = Banded(30, 2);
  Colouring c = Colour(p);
  c.colour[29] = c.colour[27];  // columns 28 and 30 share rows 28 to 30
  const int ldg = c.ncolour, ldfjac = p.m;
  // Row 28 holds columns 26..30 and is the first to meet both.
  const int fault = p.rowptr[27] - 1 + 4;
  const Product product = Compress(p, Colour(p), ldg);
  const std::vector<float> g_s(product.g_f.begin(), product.g_f.end());
  std::vector<double> fjac(static_cast<std::size_t>(ldfjac) * p.n, -1.0), values(p.Nnz(), -1.0);
  std::vector<float> sjac(fjac.size(), -1.0f), svalues(values.size(), -1.0f);
  const std::string err = ReportOf([&] {
    jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), c.colour.data(), product.g_f.data(),
                  &ldg, fjac.data(), &ldfjac);
    jcp_srecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), c.colour.data(), g_s.data(), &ldg,
                  sjac.data(), &ldfjac);
    jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), c.colour.data(), product.g_f.data(),
                      &ldg, values.data());
    jcp_srecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), c.colour.data(), g_s.data(), &ldg,
                      svalues.data());
  });
  const std::string clash = "columns 28 and 30 share row 28 and colour " +
                            std::to_string(c.colour[29]) + ": the colouring does not fit";
  for (const char* routine :
       {"jcp_drecover: ", "jcp_srecover: ", "jcp_drecover_crs: ", "jcp_srecover_crs: "}) {
    EXPECT_NE(err.find(std::string("Vantrix: ") + routine + clash), std::string::npos) << err;
  }
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
  EXPECT_EQ(fjac, std::vector<double>(fjac.size(), 0.0));
  EXPECT_EQ(sjac, std::vector<float>(sjac.size(), 0.0f));
  for (int k = 0; k < p.Nnz(); ++k) {
    ASSERT_EQ(values[k], k < fault ? 0.0 : -1.0) << "value " << k + 1;
    ASSERT_EQ(svalues[k], k < fault ? 0.0f : -1.0f) << "value " << k + 1;
  }
}

// The same column twice in a row is one column, not a clash: both entries
// get its derivative.
TEST(CompressRecover, RepeatedColumnInARow) {
  Pattern p;
  p.n = 3;
  p.Row({1, 2, 1});
  p.Row({3, 2});
  const std::vector<int> colour = {1, 2, 1};
  const int ldg = 2, ldfjac = 2;
  const std::vector<double> g_f = {10.0, 20.0, 30.0, 40.0};  // g_f(c, i)
  std::vector<double> values(p.Nnz(), -1.0), fjac(6, -1.0);
  const std::string err = ReportOf([&] {
    jcp_drecover_crs_(&p.m, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(), &ldg,
                      values.data());
    jcp_drecover_(&p.m, &p.n, p.rowptr.data(), p.colind.data(), colour.data(), g_f.data(), &ldg,
                  fjac.data(), &ldfjac);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(values, (std::vector<double>{10.0, 20.0, 10.0, 30.0, 40.0}));
  EXPECT_EQ(fjac, (std::vector<double>{10.0, 0.0, 20.0, 40.0, 0.0, 30.0}));
}

}  // namespace
