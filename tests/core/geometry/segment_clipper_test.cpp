/*
 * Clips segments against a window that the fixture sets to the square from 0 to 100. ClipSegment
 * in kClipInPlace mode overwrites the end points and returns 0 for no change, 1 or 2 for a moved
 * first or second end, 3 for both, or kClipOutside. In kClipTestOnly mode it compares bounding
 * boxes and leaves the end points alone. SetClipWindow and SetClipLeft change the window that
 * later calls use, and BoxOverlapsWindow applies a stricter rule about touching.
 */
#include "geometry/segment_clipper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

struct Seg {
  double x1, y1, x2, y2;
};

// Distance of (x, y) from the infinite line through s.
double OffLine(const Seg& s, double x, double y) {
  // The cross product over the segment's length gives the distance, so s must not be a single
  // point.
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  return std::fabs((x - s.x1) * dy - (y - s.y1) * dx) / std::hypot(dx, dy);
}

// The comparisons with 0 and 100 are exact: a clipped coordinate has to land on the edge value
// itself, without rounding error.
bool OnBorder(double x, double y) {
  const bool inX = x >= 0 && x <= 100, inY = y >= 0 && y <= 100;
  return inX && inY && (x == 0 || x == 100 || y == 0 || y == 100);
}

// GoogleTest builds a new fixture for each test, so a window changed in one test does not carry
// over.
class ClipSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override { window.SetClipWindow(0, 0, 100, 100); }
  ClipWindow window;
};

TEST_F(ClipSegmentTest, ReportsMovedEndpointsInTheCallersOrder) {
  struct Case {
    const char* name;
    Seg in;
    int16_t want;
    Seg out;  // checked exactly for ends that stay, on the border for moved ones
  };
  // Touching counts as meeting the window: (-10, 0) to (0, 0) returns 1, not kClipOutside.
  const Case cases[] = {
      {"inside", {10, 20, 90, 80}, 0, {10, 20, 90, 80}},
      {"along the bottom edge", {0, 0, 100, 0}, 0, {0, 0, 100, 0}},
      {"along the right edge, downwards", {100, 100, 100, 0}, 0, {100, 100, 100, 0}},
      {"corner to corner", {100, 100, 0, 0}, 0, {100, 100, 0, 0}},
      {"diagonal through left and right", {-10, 20, 120, 80}, 3, {0, 0, 100, 0}},
      {"diagonal through top and bottom, reversed", {80, 110, 20, -10}, 3, {0, 0, 100, 0}},
      {"second end right of the window", {50, 50, 150, 50}, 2, {50, 50, 100, 50}},
      {"first end right of the window", {150, 50, 50, 50}, 1, {100, 50, 50, 50}},
      {"second end above", {50, 50, 50, 150}, 2, {50, 50, 50, 100}},
      {"first end above", {50, 150, 50, 50}, 1, {50, 100, 50, 50}},
      {"first end above, right to left", {50, 150, 20, 50}, 1, {0, 0, 20, 50}},
      {"second end above, right to left", {50, 50, 20, 150}, 2, {50, 50, 0, 0}},
      {"first end left, second above", {-20, 50, 50, 130}, 3, {0, 0, 0, 0}},
      {"touches the left edge from outside", {-10, 0, 0, 0}, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Seg s = c.in;
    EXPECT_EQ(window.ClipSegment(kClipInPlace, s.x1, s.y1, s.x2, s.y2), c.want) << c.name;
    // Being on the border and on the original line narrows a moved end to the line's crossings
    // with the border, but does not tell which one; ClipsToTheExpectedPoints checks actual
    // coordinates.
    if (c.want & kClipFirstMoved) {
      EXPECT_TRUE(OnBorder(s.x1, s.y1)) << c.name << ": " << s.x1 << ", " << s.y1;
      EXPECT_LT(OffLine(c.in, s.x1, s.y1), 1e-9) << c.name;
    } else {
      EXPECT_EQ(s.x1, c.out.x1) << c.name;
      EXPECT_EQ(s.y1, c.out.y1) << c.name;
    }
    if (c.want & kClipSecondMoved) {
      EXPECT_TRUE(OnBorder(s.x2, s.y2)) << c.name << ": " << s.x2 << ", " << s.y2;
      EXPECT_LT(OffLine(c.in, s.x2, s.y2), 1e-9) << c.name;
    } else {
      EXPECT_EQ(s.x2, c.out.x2) << c.name;
      EXPECT_EQ(s.y2, c.out.y2) << c.name;
    }
  }
}

TEST_F(ClipSegmentTest, ClipsToTheExpectedPoints) {
  double x1 = -10, y1 = 20, x2 = 120, y2 = 80;
  ASSERT_EQ(window.ClipSegment(kClipInPlace, x1, y1, x2, y2), 3);
  EXPECT_DOUBLE_EQ(x1, 0);
  // The segment climbs 60 over 130 in x. The left edge is 10 along, giving y = 24.62, and the
  // right edge 110 along, giving y = 70.77.
  EXPECT_NEAR(y1, 20 + 60.0 * 10 / 130, 1e-12);
  EXPECT_DOUBLE_EQ(x2, 100);
  EXPECT_NEAR(y2, 20 + 60.0 * 110 / 130, 1e-12);
}

TEST_F(ClipSegmentTest, RejectsSegmentsOutsideWithoutDividingByTheirZeroExtent) {
  // The last two need more than a box test: one reaches x = 0 at y = 105, above the corner, and
  // the other keeps x + y = 210 where the corner has 200.
  const Seg outside[] = {
      {-10, 50, -5, 50},     // horizontal, left
      {-10, 50, -1e-9, 50},  // ends just short of the left edge
      {50, 110, 50, 120},    // vertical, above
      {50, -0.5, 50, -30},   // vertical, below
      {101, -5, 101, 105},   // vertical, right
      {-10, 90, 10, 120},    // its box overlaps the window, the segment misses the corner
      {30, 180, 180, 30},    // misses the top right corner
  };
  for (const Seg& in : outside) {
    Seg s = in;
    EXPECT_EQ(window.ClipSegment(kClipInPlace, s.x1, s.y1, s.x2, s.y2), kClipOutside)
        << in.x1 << "," << in.y1 << " " << in.x2 << "," << in.y2;
  }
}

TEST_F(ClipSegmentTest, TestModeLooksOnlyAtTheBoxAndLeavesTheEndpoints) {
  struct Case {
    Seg in;
    int16_t want;
  };
  // A result of 0 means that the segment may meet the window, since its box does. kClipOutside is
  // certain, because a segment lies inside its own box.
  const Case cases[] = {
      {{-10, 90, 10, 120}, 0},  // the box overlaps although the segment misses
      {{-50, -50, 150, 150}, 0},         {{150, 50, 50, 50}, 0},
      {{0, 100, -20, 130}, 0},  // the box touches the corner
      {{-10, 50, -5, 60}, kClipOutside}, {{20, 101, 80, 130}, kClipOutside},
  };
  for (const Case& c : cases) {
    Seg s = c.in;
    EXPECT_EQ(window.ClipSegment(kClipTestOnly, s.x1, s.y1, s.x2, s.y2), c.want);
    EXPECT_EQ(s.x1, c.in.x1);
    EXPECT_EQ(s.y1, c.in.y1);
    EXPECT_EQ(s.x2, c.in.x2);
    EXPECT_EQ(s.y2, c.in.y2);
  }
}

TEST_F(ClipSegmentTest, SetClipLeftMovesOnlyTheLeftEdge) {
  window.SetClipLeft(40);
  EXPECT_EQ(window.XMin(), 40);
  EXPECT_EQ(window.YMin(), 0);
  EXPECT_EQ(window.XMax(), 100);
  EXPECT_EQ(window.YMax(), 100);
  double x1 = 10, y1 = 50, x2 = 90, y2 = 50;
  EXPECT_EQ(window.ClipSegment(kClipInPlace, x1, y1, x2, y2), kClipFirstMoved);
  EXPECT_EQ(x1, 40);
}

TEST_F(ClipSegmentTest, AnInvertedWindowHoldsNothing) {
  // No x is both at least 60 and at most 40, although the segment has points that meet either
  // bound alone.
  window.SetClipWindow(60, 0, 40, 100);
  double x1 = 30, y1 = 50, x2 = 60, y2 = 50;
  EXPECT_EQ(window.ClipSegment(kClipInPlace, x1, y1, x2, y2), kClipOutside);
}

TEST_F(ClipSegmentTest, BoxesThatOnlyTouchTheWindowDoNotOverlap) {
  struct Case {
    Seg box;
    int want;
  };
  // An edge in common is not enough here, unlike in test mode above: a box ending at x = 0 gives
  // 0, one ending at 0.5 gives 1.
  const Case cases[] = {
      {{10, 10, 20, 20}, 1},   {{-10, -10, 110, 110}, 1}, {{-10, 40, 0.5, 60}, 1}, {{-10, 40, 0, 60}, 0},
      {{100, 40, 120, 60}, 0}, {{40, -10, 60, 0}, 0},     {{40, 100, 60, 120}, 0}, {{100, 100, 120, 120}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window.BoxOverlapsWindow(c.box.x1, c.box.y1, c.box.x2, c.box.y2), c.want)
        << c.box.x1 << "," << c.box.y1 << " " << c.box.x2 << "," << c.box.y2;
}

}  // namespace
}  // namespace orv
