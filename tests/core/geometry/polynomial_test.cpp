/*
 * Exercises a solver for a t^3 + b t^2 + c t + d = target that fills a RootSet: a count, and three
 * slots of which the first count hold roots. Tiny leading coefficients push the equation down to
 * the quadratic or linear case, and the table probes the cubic threshold from both sides. Another
 * overload takes several targets and must agree with separate calls. The complex helpers, cube
 * root included, are checked on their own.
 */
#include "geometry/polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv {
namespace {

std::vector<double> Roots(const RootSet& s) { return {s.r, s.r + s.count}; }

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Case {
  const char* name;
  double a, b, c, d, target;
  int count;
  std::vector<double> roots;  // in the solver's order when `ordered`, else as a set
  bool ordered;
  double tolerance = 1e-9;  // relative
};

TEST(SolvePolynomialTest, RootCountsAndValues) {
  // A cubic coefficient of 1e-6 is dropped while 2e-6 is kept, and a slope of 1e-6 counts as none,
  // so 1e-6 t + 1 = 5 has no root rather than 4000000. The discriminant has slack as well: t^2 +
  // 1e-9 gives -4e-9 and still yields a double root at 0.
  const Case cases[] = {
      {"linear", 0, 0, 2, 1, 5, 1, {2}, true},
      {"constant", 0, 0, 0, 1, 5, 0, {}, true},
      {"constant with tiny slope", 0, 0, 1e-6, 1, 5, 0, {}, true},
      {"linear below the cubic threshold", 1e-6, -1e-6, 4, 0, 2, 1, {0.5}, true},
      {"quadratic (t-1)(t-3), larger root first", 0, 1, -4, 3, 0, 2, {3, 1}, true},
      {"quadratic against a target", 0, 2, 0, 0, 8, 2, {2, -2}, true},
      {"quadratic double root, reported twice", 0, 1, -2, 1, 0, 2, {1, 1}, true},
      {"quadratic without real roots", 0, 1, 0, 1, 0, 0, {}, true},
      {"quadratic just short of a double root", 0, 1, 0, 1e-9, 0, 2, {0, 0}, true},
      {"quadratic below the cubic threshold", 1e-6, 1, -4, 3, 0, 2, {3, 1}, true},
      {"cubic (t-1)(t-2)(t-3)", 1, -6, 11, -6, 0, 3, {1, 2, 3}, false},
      {"cubic of three roots, scaled and shifted", -2, 0, 8, 0, 0, 3, {-2, 0, 2}, false},
      {"cubic t^2(t-3): double root", 1, -3, 0, 0, 0, 3, {0, 0, 3}, false},
      {"triple root", 1, 0, 0, 0, 0, 3, {0, 0, 0}, false},
      {"one real root, t^3 = 8", 1, 0, 0, 0, 8, 1, {2}, true},
      {"one real root, negative", 1, 0, 1, 10, 0, 1, {-2}, true},
      {"cubic just above the threshold",
       2e-6,
       1,
       -3,
       2,
       0,
       3,
       {-500002.999986, 1.000002000016, 1.999984000128},
       false,
       1e-5},  // the shift by b / 3a costs digits
  };
  for (const Case& c : cases) {
    const RootSet s = SolvePolynomial(c.a, c.b, c.c, c.d, c.target);
    ASSERT_EQ(s.count, c.count) << c.name;
    std::vector<double> got = Roots(s), want = c.roots;
    if (!c.ordered) {
      got = Sorted(got);
      want = Sorted(want);
    }
    // The bound scales with the root but not below 1: at 1e-5 the root near -500003 may be off by
    // 5, the one near 1 by 1e-5.
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i], want[i], c.tolerance * std::max(1.0, std::fabs(want[i])))
          << c.name << " root " << i;
    for (int i = c.count; i < 3; ++i) EXPECT_EQ(s.r[i], 0.0) << c.name << ": unused root " << i;
  }
}

TEST(SolvePolynomialTest, ThreeRootsComeInCardanosOrderUnfiltered) {
  // (t+1)(t-0.5)(t-4): roots outside [0, 1] are kept, the order is the
  // formulas' own.
  const RootSet s = SolvePolynomial(1, -3.5, -2.5, 2, 0);
  ASSERT_EQ(s.count, 3);
  EXPECT_NEAR(s.r[0], 4, 1e-9);
  EXPECT_NEAR(s.r[1], -1, 1e-9);
  EXPECT_NEAR(s.r[2], 0.5, 1e-9);
}

TEST(SolvePolynomialTest, SolvesEveryTargetAsASeparateCall) {
  const double targets[] = {0, 6, -4, 1e6};
  RootSet out[4];
  SolvePolynomial(1, -6, 11, 0, targets, out);
  for (int i = 0; i < 4; ++i) {
    const RootSet one = SolvePolynomial(1, -6, 11, 0, targets[i]);
    ASSERT_EQ(out[i].count, one.count) << targets[i];
    // Exact equality, unused slots included, requires both overloads to arrive at the same bits.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[i].r[k], one.r[k]) << targets[i];
  }
  EXPECT_EQ(out[1].count, 3);  // t^3 - 6t^2 + 11t = 6 at 1, 2 and 3
  // The cubic factors into t (t^2 - 6t + 11), whose quadratic has the discriminant 36 - 44 = -8.
  EXPECT_EQ(out[0].count, 1);  // = 0 only at 0
}

TEST(SolvePolynomialTest, ComplexHelpers) {
  const Complex z{1, 2}, w{-3, 0.5};
  EXPECT_EQ(ComplexAdd(z, w).re, -2);
  EXPECT_EQ(ComplexAdd(z, w).im, 2.5);
  EXPECT_EQ(ComplexSub(z, w).re, 4);
  EXPECT_EQ(ComplexSub(z, w).im, 1.5);
  EXPECT_EQ(ComplexMul(z, w).re, -4);    // -3 - 1
  EXPECT_EQ(ComplexMul(z, w).im, -5.5);  // 0.5 - 6

  struct CbrtCase {
    Complex z, want;
  };
  // On the real axis the real root is wanted, -3 for -27, although the principal root there is
  // complex. An imaginary part of 1e-3 is already off the axis, so -8 + 0.001i gives the principal
  // root, within about 8e-5 of the table's value.
  const CbrtCase cases[] = {
      {{-27, 0}, {-3, 0}},
      {{8, 5e-7}, {2, 0}},  // within 1e-6 of the real axis: the real root
      {{0, 0}, {0, 0}},
      {{0, 8}, {std::sqrt(3.0), 1}},  // principal root of 8i
      {{-8, 1e-3}, {1, std::sqrt(3.0)}},
  };
  for (const CbrtCase& c : cases) {
    const Complex r = ComplexCbrt(c.z);
    EXPECT_NEAR(r.re, c.want.re, 1e-4) << c.z.re << " " << c.z.im;
    EXPECT_NEAR(r.im, c.want.im, 1e-4) << c.z.re << " " << c.z.im;
  }
}

}  // namespace
}  // namespace orv
