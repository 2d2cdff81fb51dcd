// Vantrix's transposition of a Jacobian from the dense derivative layout
// (g_fvec(n, m): one row per direction, packed at the start of FJAC) into
// FJAC(LDFJAC, N) (one row per function), for square and tall Jacobians,
// leading dimensions larger than m, and both the buffered and the in-place
// way (the one used when no buffer can be had).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "vx_jacobian.h"

namespace {

struct Shape {
  int m;       // functions
  int n;       // variables
  int ldfjac;  // FJAC's leading dimension
};

// dF_i/dx_k, distinct for every entry.
double Entry(int i, int k) { return 100.0 * (i + 1) + (k + 1); }

// FJAC's storage as the derivative code leaves it: g_fvec(k, i) at k + i*n,
// the rest of FJAC holding what was there before (here: marks).
template <class T>
std::vector<T> DerivativeLayout(const Shape& s) {
  std::vector<T> fjac(static_cast<std::size_t>(s.ldfjac) * s.n, T(-7));
  for (int i = 0; i < s.m; ++i) {
    for (int k = 0; k < s.n; ++k) fjac[k + i * s.n] = T(Entry(i, k));
  }
  return fjac;
}

template <class T>
std::string Mismatch(const std::vector<T>& fjac, const Shape& s) {
  for (int k = 0; k < s.n; ++k) {
    for (int i = 0; i < s.ldfjac; ++i) {
      const T want = i < s.m ? T(Entry(i, k)) : T(0);
      if (fjac[i + k * s.ldfjac] != want) {
        return "FJAC(" + std::to_string(i + 1) + "," + std::to_string(k + 1) + ") is " +
               std::to_string(fjac[i + k * s.ldfjac]) + ", not " + std::to_string(want);
      }
    }
  }
  return {};
}

const Shape kShapes[] = {
    {1, 1, 1}, {2, 2, 2}, {4, 4, 4},  {4, 4, 9},    {5, 3, 5}, {10, 3, 12},
    {3, 5, 3}, {7, 1, 7}, {1, 6, 40}, {65, 40, 65}, {0, 3, 1}, {3, 0, 3},
};

TEST(VantrixJacobian, TransposesIntoTheSolversLayoutBothWays) {
  for (const Shape& s : kShapes) {
    for (int buffered : {1, 0}) {
      std::vector<double> fjac = DerivativeLayout<double>(s);
      ASSERT_EQ(vx_jacobian_transpose(fjac.data(), sizeof(double), s.m, s.n, s.ldfjac, buffered),
                0);
      EXPECT_EQ(Mismatch(fjac, s), "") << "m " << s.m << " n " << s.n << " ldfjac " << s.ldfjac
                                       << (buffered ? " buffered" : " in place");
    }
  }
}

TEST(VantrixJacobian, FortranEntryPointsForBothPrecisions) {
  for (const Shape& s : kShapes) {
    if (s.n == 0 || s.m == 0) continue;
    std::vector<double> d = DerivativeLayout<double>(s);
    vxjtrn_(&s.m, &s.n, d.data(), &s.ldfjac);
    EXPECT_EQ(Mismatch(d, s), "") << "vxjtrn m " << s.m << " n " << s.n;
    std::vector<float> r = DerivativeLayout<float>(s);
    vxjtrs_(&s.m, &s.n, r.data(), &s.ldfjac);
    EXPECT_EQ(Mismatch(r, s), "") << "vxjtrs m " << s.m << " n " << s.n;
  }
}

TEST(VantrixJacobian, RefusesImpossibleDimensionsWithoutTouchingFjac) {
  const Shape bad[] = {{5, 2, 4}, {-1, 2, 2}, {2, -1, 2}, {0, 2, 0}};
  for (const Shape& s : bad) {
    std::vector<double> fjac(8, 3.0);
    EXPECT_EQ(vx_jacobian_transpose(fjac.data(), sizeof(double), s.m, s.n, s.ldfjac, 1), -1);
    EXPECT_EQ(fjac, std::vector<double>(8, 3.0));
  }
  const int m = 5, n = 2, ld = 4;
  std::vector<double> fjac(8, 0.0);
  EXPECT_EXIT(vxjtrn_(&m, &n, fjac.data(), &ld), ::testing::ExitedWithCode(EXIT_FAILURE),
              "vantrix: vxjtrn: cannot make the Jacobian with M = 5, N = 2, LDFJAC = 4");
}

}  // namespace
