/*
 * Flattening is stepped by the caller: BezierFlattenBegin chooses a step count for a tolerance and
 * puts the cursor on p0, then BezierFlattenNext advances one step per call and leaves the point in
 * out. A zero return marks the step that reached p3, so Intermediate stops there and p3 is read
 * from out. Stepping changes the flattener itself, so the tests step copies of their shared
 * curves. Expected points come from direct evaluation, expected counts from known deviations.
 */
#include "geometry/bezier_flattener.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace orv {
namespace {

BezierFlattener Curve(PointXY p0, PointXY p1, PointXY p2, PointXY p3) {
  BezierFlattener f;
  f.p0 = p0;
  f.p1 = p1;
  f.p2 = p2;
  f.p3 = p3;
  return f;
}

PointXY Bezier(const BezierFlattener& f, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * f.p0.x + b1 * f.p1.x + b2 * f.p2.x + b3 * f.p3.x,
          b0 * f.p0.y + b1 * f.p1.y + b2 * f.p2.y + b3 * f.p3.y};
}

// Runs the calling pattern: the points delivered while Next returns nonzero.
std::vector<PointXY> Intermediate(BezierFlattener& f) {
  // The point of the call that returns zero is not collected, so n steps fill n - 1 entries.
  std::vector<PointXY> pts;
  while (BezierFlattenNext(f) != 0) pts.push_back(f.out);
  return pts;
}

// An arch 100 wide and 75 high: x(t) = 300t^2 - 200t^3, y(t) = 300t - 300t^2.
// Along the worse halves its levels stray 75, 15.14, 4.47, 1.16 and 0.29
// from their chords, which fixes the counts below.
const BezierFlattener kArch = Curve({0, 0}, {0, 100}, {100, 100}, {100, 0});

TEST(BezierFlattenerTest, StepCountStopsAfterTwoSuccessiveLevelsWithinTolerance) {
  struct Case {
    double tolerance;
    int16_t steps;
  };
  // A level passes when its deviation is within the tolerance, and the first of two passing levels
  // sets the count. At 15, the deviations 75 and 15.14 fail while 4.47 and 1.16 pass, giving 4
  // steps.
  const Case cases[] = {{100, 1}, {76, 1},  {74, 2}, {20, 2},  {15.2, 2},
                        {15, 4},  {4.5, 4}, {4, 8},  {1.2, 8}, {1, 16}};
  for (const Case& c : cases) {
    BezierFlattener f = kArch;
    EXPECT_EQ(BezierFlattenBegin(f, c.tolerance), c.steps) << "tolerance " << c.tolerance;
    EXPECT_EQ(f.remaining, c.steps);
    EXPECT_EQ(f.cur, f.p0);
  }
}

TEST(BezierFlattenerTest, DeliversNMinusOnePointsOnTheCurveThenExactlyTheEndPoint) {
  BezierFlattener f = Curve({-3.25, 7}, {40, 90.5}, {120, -60}, {151.75, 12.125});
  const int16_t n = BezierFlattenBegin(f, 0.01);
  ASSERT_GT(n, 8);
  const std::vector<PointXY> pts = Intermediate(f);
  ASSERT_EQ(pts.size(), static_cast<size_t>(n - 1));
  for (size_t k = 0; k < pts.size(); ++k) {
    // p0 is not delivered, so entry 0 lies one step along: 16 steps would run from t = 1/16 to
    // 15/16.
    const PointXY want = Bezier(f, static_cast<double>(k + 1) / n);
    EXPECT_NEAR(pts[k].x, want.x, 1e-9) << "point " << k;
    EXPECT_NEAR(pts[k].y, want.y, 1e-9) << "point " << k;
  }
  // The last call lands on p3 itself, not on an accumulated approximation.
  EXPECT_EQ(std::bit_cast<uint64_t>(f.out.x), std::bit_cast<uint64_t>(f.p3.x));
  // Bit patterns are stricter than ==, which takes 0.0 and -0.0 as equal.
  EXPECT_EQ(std::bit_cast<uint64_t>(f.out.y), std::bit_cast<uint64_t>(f.p3.y));
  EXPECT_EQ(f.remaining, 0);
  EXPECT_EQ(BezierFlattenNext(f), 0);  // further calls stay at the end
  EXPECT_EQ(f.out, f.p3);
}

TEST(BezierFlattenerTest, CurvesWithoutIntermediatePoints) {
  struct Case {
    const char* name;
    BezierFlattener curve;
    int16_t steps;
  };
  // Coinciding ends give 0 steps here even when the controls reach far out, whereas the straight
  // curves give 1.
  const Case cases[] = {
      {"controls on the chord", Curve({0, 0}, {10, 5}, {20, 10}, {30, 15}), 1},
      {"controls at the ends", Curve({5, 5}, {5, 5}, {105, -20}, {105, -20}), 1},
      {"closed loop", Curve({10, 10}, {200, 300}, {-150, 80}, {10, 10}), 0},
      {"a point", Curve({1, 2}, {1, 2}, {1, 2}, {1, 2}), 0},
  };
  for (const Case& c : cases) {
    BezierFlattener f = c.curve;
    EXPECT_EQ(BezierFlattenBegin(f, 0.5), c.steps) << c.name;
    EXPECT_TRUE(Intermediate(f).empty()) << c.name;
    EXPECT_EQ(f.out, f.p3) << c.name;
  }
}

TEST(BezierFlattenerTest, CountsArePowersOfTwoThatNeverDropAsTheToleranceTightens) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-5000, 5000);
  for (int i = 0; i < 300; ++i) {
    const BezierFlattener curve = Curve({coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                        {coord(rng), coord(rng)}, {coord(rng), coord(rng)});
    int16_t previous = 0;
    for (double tol = 2000; tol > 1e-9; tol *= 0.7) {
      BezierFlattener f = curve;
      const int16_t n = BezierFlattenBegin(f, tol);
      ASSERT_GE(n, 1);
      // 8 & 7 is 0 while 12 & 11 is 8. Zero would pass too, which is why n >= 1 is asserted first.
      ASSERT_EQ(n & (n - 1), 0) << n << " steps at tolerance " << tol;
      ASSERT_GE(n, previous) << "tolerance " << tol;
      previous = n;
    }
  }
}

TEST(BezierFlattenerTest, TheSearchDepthIsBoundedForAnyTolerance) {
  // Comparisons such as < and <= are false for NaN, so a search waiting only for a small enough
  // deviation would not end; the step cap has to stop it.
  const double tolerances[] = {1e-300, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()};
  for (double tol : tolerances) {
    BezierFlattener f = kArch;
    EXPECT_EQ(BezierFlattenBegin(f, tol), kMaxFlattenSteps) << tol;
    EXPECT_EQ(Intermediate(f).size(), static_cast<size_t>(kMaxFlattenSteps - 1)) << tol;
    EXPECT_EQ(f.out, f.p3);
  }
}

TEST(BezierFlattenerTest, MidpointDeviationIsTheMaximumNormOfTheOffsetFromTheLine) {
  struct Case {
    PointXY a, m, b;
    double want;
  };
  // (3, 4) projects onto the diagonal at (3.5, 3.5); the result is the larger offset component,
  // 0.5, not the length 0.71.
  const Case cases[] = {
      {{0, 0}, {5, 3}, {10, 0}, 3},  {{0, 0}, {3, 4}, {10, 10}, 0.5},  // offset (-0.5, 0.5)
      {{0, 0}, {20, 4}, {10, 0}, 4},                                   // projection beyond B is not clamped
      {{2, 2}, {5, -7}, {2, 2}, 9},                                    // A = B: the offset from A
      {{0, 0}, {-1, 6}, {0, 10}, 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MidpointDeviation(c.a, c.m, c.b), c.want);
}

}  // namespace
}  // namespace orv
