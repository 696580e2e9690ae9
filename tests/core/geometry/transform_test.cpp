/*
 * Covers the geometry from matrices up to intersections. Matrix steps are composed and inverted,
 * device curves are flattened to integer points, and the extents of heap records are compared with
 * worked values. The rest feeds pairs of lines and cubics to IntersectSegments and passes the
 * results to ExpectSound, which measures every reported point against both segments. Where no
 * closed answer is at hand, slow sampled searches supply the expected crossings. The segment
 * builders and those searches are shared by the later tests, so a change to them shifts many
 * expectations.
 */
#include "geometry/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/bytes.h"
#include "geometry/segments.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "model/record_extents.h"

namespace orv {
namespace {

// ---------------------------------------------------------------------------
// Matrices

PointXY Map(const Matrix& m, double x, double y) { return MatApplyCopy(m, x, y); }

TEST(MatrixTest, EachStepAppliesAfterTheStepsAlreadyInTheMatrix) {
  Matrix scaleThenMove;
  // The helpers add to the matrix they are given, so MatIdentity has to come first. Scaling before
  // moving takes 1 to 1 * 2 + 10 = 12; moving before scaling takes it to (1 + 10) * 2 = 22.
  MatIdentity(scaleThenMove);
  MatScale(scaleThenMove, 2, 3);
  MatTranslate(scaleThenMove, 10, 20);
  EXPECT_EQ(Map(scaleThenMove, 1, 1), (PointXY{12, 23}));

  Matrix moveThenScale;
  MatIdentity(moveThenScale);
  MatTranslate(moveThenScale, 10, 20);
  MatScale(moveThenScale, 2, 3);
  EXPECT_EQ(Map(moveThenScale, 1, 1), (PointXY{22, 63}));

  // The job layout's order: scale, mirror, quarter turn, then the shift.
  Matrix job;
  MatIdentity(job);
  MatScale(job, 2, 1);
  MatMirror(job);
  MatRotate(job, 90, 1);
  MatTranslate(job, 100, 200);
  EXPECT_EQ(Map(job, 3, 5), (PointXY{95, 194}));  // (6,5) -> (-6,5) -> (-5,-6) -> +shift
  // The coefficients are where callers read them.
  EXPECT_EQ(job.m[0], 0);
  // Points map as x' = m[0] x + m[3] y + m[6] and y' = m[1] x + m[4] y + m[7]. For (3, 5) that is
  // -5 + 100 = 95 and -6 + 200 = 194.
  EXPECT_EQ(job.m[1], -2);
  EXPECT_EQ(job.m[3], -1);
  EXPECT_EQ(job.m[4], 0);
  EXPECT_EQ(job.m[6], 100);
  EXPECT_EQ(job.m[7], 200);
  EXPECT_EQ(job.m[2], 0);
  EXPECT_EQ(job.m[5], 0);
  EXPECT_EQ(job.m[8], 1);

  // Copied as a block, it maps the same.
  Matrix copy;
  // memcpy is valid only for trivially copyable types, so Matrix must stay plain data for callers
  // that copy it as a block.
  std::memcpy(&copy, &job, sizeof copy);
  EXPECT_EQ(Map(copy, 3, 5), Map(job, 3, 5));
}

TEST(MatrixTest, MirrorAndRotationSenses) {
  struct Case {
    const char* name;
    double degrees;
    int16_t sense;
    bool mirror;
    PointXY from, want;
  };
  // The sense multiplies the direction of the angle, so 90 with sense -1 equals -90 with sense 1.
  // In double arithmetic the cosine of pi / 2 comes out near 6e-17 rather than 0, so a plain sine
  // and cosine matrix would fail the exact comparison below.
  const Case cases[] = {
      {"mirror negates x", 0, 1, true, {3, 4}, {-3, 4}},
      {"quarter turn counter-clockwise", 90, 1, false, {1, 0}, {0, 1}},
      {"quarter turn of the y axis", 90, 1, false, {0, 1}, {-1, 0}},
      {"negative sense turns clockwise", 90, -1, false, {1, 0}, {0, -1}},
      {"minus 90 degrees", -90, 1, false, {1, 0}, {0, -1}},
      {"half turn", 180, 1, false, {2, 3}, {-2, -3}},
      {"three quarters", 270, 1, false, {1, 0}, {0, -1}},
      {"full turn and a quarter", 450, 1, false, {1, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    Matrix m;
    MatIdentity(m);
    if (c.mirror) MatMirror(m);
    if (c.degrees != 0) MatRotate(m, c.degrees, c.sense);
    // Quarter turns are exact, not merely close.
    EXPECT_EQ(Map(m, c.from.x, c.from.y), c.want) << c.name;
  }
  Matrix r;
  MatIdentity(r);
  MatRotate(r, 30, 1);
  const PointXY p = Map(r, 1, 0);
  // Other angles go through rounded sines and cosines, so a few units in the last place are
  // allowed.
  EXPECT_NEAR(p.x, std::sqrt(3.0) / 2, 1e-15);
  EXPECT_NEAR(p.y, 0.5, 1e-15);
}

TEST(MatrixTest, MoveTransformTakesThePressPointToTheCurrentPoint) {
  // translate -s, rotate, scale (mirror in x), translate +c
  Matrix m;
  MatIdentity(m);
  // Moving the press point to the origin first makes it the fixed point of the turn and the
  // mirror. It stays at (0, 0) through both, so the last shift puts it on (400, 300) whatever the
  // angle or scale.
  MatTranslate(m, -100, -50);
  MatRotate(m, 90, 1);
  MatScale(m, -1, 1);
  MatTranslate(m, 400, 300);
  EXPECT_EQ(Map(m, 100, 50), (PointXY{400, 300}));
  EXPECT_EQ(Map(m, 101, 50), (PointXY{400, 301}));  // (1,0) -> (0,1) -> (0,1)
  EXPECT_EQ(Map(m, 100, 51), (PointXY{401, 300}));  // (0,1) -> (-1,0) -> (1,0)
}

TEST(MatrixTest, InverseUndoesTheMatrix) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-5000, 5000), scale(0.01, 40), angle(-360, 360);
  for (int i = 0; i < 200; ++i) {
    Matrix m;
    MatIdentity(m);
    // The negative y scale makes the determinant negative, and the mirror on odd rounds turns it
    // positive again, so both signs are covered. Scales start at 0.01, which keeps the determinant
    // at 1e-4 or more in size and the matrix invertible.
    MatScale(m, scale(rng), -scale(rng));
    MatRotate(m, angle(rng), 1);
    if (i % 2) MatMirror(m);
    MatTranslate(m, coord(rng), coord(rng));
    Matrix inv;
    ASSERT_TRUE(MatInvert(m, inv));
    const double x = coord(rng), y = coord(rng);
    // MatApply overwrites its arguments, so the start point is kept in x and y for the comparison
    // after the round trip.
    double u = x, v = y;
    MatApply(m, u, v);
    MatApply(inv, u, v);
    EXPECT_NEAR(u, x, 1e-9 * 5000);
    EXPECT_NEAR(v, y, 1e-9 * 5000);
  }
  // In place.
  Matrix m;
  MatIdentity(m);
  MatScale(m, 4, 2);
  MatTranslate(m, 8, -6);
  // Source and result are the same object, so MatInvert must not overwrite a coefficient that it
  // still needs. The matrix takes (1, 1) to (4 + 8, 2 - 6) = (12, -4), and the inverse has to lead
  // back.
  ASSERT_TRUE(MatInvert(m, m));
  EXPECT_EQ(Map(m, 12, -4), (PointXY{1, 1}));
}

TEST(MatrixTest, SingularMatrixFailsWithoutNaNs) {
  Matrix flat;
  MatIdentity(flat);
  MatScale(flat, 0, 3);
  // The determinant of this one is 1, as the NaN sits in the shift alone, so a test of the
  // determinant for zero would let it through.
  Matrix nan;
  MatIdentity(nan);
  MatTranslate(nan, std::numeric_limits<double>::quiet_NaN(), 0);
  Matrix tiny;
  MatIdentity(tiny);
  MatScale(tiny, 1e-200, 1e-200);  // det underflows to 0
  for (const Matrix* m : {&flat, &nan, &tiny}) {
    Matrix r;
    // The result starts out full of NaN so that a coefficient left unwritten on failure is
    // noticed. A failed inversion must still hand back a usable matrix, the identity.
    std::fill(std::begin(r.m), std::end(r.m), std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(MatInvert(*m, r));
    for (double v : r.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(Map(r, 3, 4), (PointXY{3, 4}));  // the identity
  }
}

TEST(MatrixTest, ApplyRectOrdersTheMappedBox) {
  Matrix mirror;
  MatIdentity(mirror);
  MatMirror(mirror);
  MatScale(mirror, 1, -2);
  // x runs 10 to 30 and maps to -10 to -30, y runs 20 to 50 and maps to -40 to -100; both pairs
  // come out reversed and have to be swapped back.
  double x1 = 10, y1 = 20, x2 = 30, y2 = 50;
  MatApplyRect(mirror, x1, y1, x2, y2);
  EXPECT_EQ(x1, -30);
  EXPECT_EQ(x2, -10);
  EXPECT_EQ(y1, -100);
  EXPECT_EQ(y2, -40);

  Matrix quarter;
  MatIdentity(quarter);
  MatRotate(quarter, 90, 1);
  // The turn takes (x, y) to (-y, x), so a box 4 wide and 2 high becomes 2 wide and 4 high, to the
  // left of the origin.
  x1 = 0, y1 = 0, x2 = 4, y2 = 2;
  MatApplyRect(quarter, x1, y1, x2, y2);
  EXPECT_EQ(x1, -2);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 0);
  EXPECT_EQ(y2, 4);

  // Any turn keeps the whole rectangle inside the box.
  Matrix turn;
  MatIdentity(turn);
  MatRotate(turn, 45, 1);
  // Mapping just two opposite corners is not enough: (0, 0) stays and (1, 1) goes to (0, 1.41), a
  // box of no width. The other two corners supply the x range of -0.71 to 0.71.
  x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  MatApplyRect(turn, x1, y1, x2, y2);
  EXPECT_NEAR(x1, -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(x2, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(y1, 0, 1e-15);
  EXPECT_NEAR(y2, std::sqrt(2.0), 1e-15);
}

TEST(MatrixTest, DevicePointsRoundHalfAwayFromZeroAndClamp) {
  struct Case {
    double x, y;
    DevicePoint want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values beyond 16 bits stop at the limits instead of wrapping round. Even the identity mixes a
  // NaN x into y, because y' contains 0 * x and that product is NaN again; the result is then (0,
  // 0).
  const Case cases[] = {
      {2.5, -2.5, {3, -3}},
      {2.4999, -2.4999, {2, -2}},
      {0.5, -0.5, {1, -1}},
      {40000, -40000, {32767, -32768}},
      {32767.4, -32768.4, {32767, -32768}},
      {nan, 7, {0, 0}},  // NaN spreads to both
  };
  Matrix id;
  MatIdentity(id);
  for (const Case& c : cases) {
    // The start value 99 differs from every expected coordinate, so a field left unwritten shows.
    DevicePoint out{99, 99};
    MatApplyDevice(id, c.x, c.y, out);
    EXPECT_EQ(out, c.want) << c.x << ", " << c.y;
  }
  Matrix half;
  MatIdentity(half);
  MatScale(half, 0.5, 0.5);
  DevicePoint out;
  MatApplyDevice(half, 5, -5, out);  // 2.5, -2.5 after the mapping
  EXPECT_EQ(out, (DevicePoint{3, -3}));
}

// ---------------------------------------------------------------------------
// Device flattening

PointXY Bezier(const DeviceBezier& b, double t) {
  const double u = 1 - t;
  const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  const DevicePoint* p[4] = {&b.start, &b.c1, &b.c2, &b.end};
  // The loop adds to a default PointXY, so it relies on the members starting at zero.
  PointXY r;
  for (int i = 0; i < 4; ++i) r = {r.x + w[i] * p[i]->x, r.y + w[i] * p[i]->y};
  return r;
}

double DistanceToPolyline(PointXY p, const std::vector<PointXY>& line) {
  // The minimum starts at infinity, so a polyline with fewer than two points reports infinity
  // rather than a false match. A chord of length zero would give 0 / 0, hence the separate case
  // for dd.
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const PointXY a = line[i], b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
    const double t = dd == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / dd, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}

TEST(FlattenDeviceBezierTest, PointsStayWithinTheFlatnessAndEndExactlyAtTheEnd) {
  // In these initializers the end point comes second, before the two controls; flatness and count
  // follow. The count starts at 0 and is filled in by FlattenDeviceBezier, which is why the loop
  // works on copies.
  const DeviceBezier curves[] = {
      {{0, 0}, {1000, 0}, {0, 800}, {1000, 800}, 1, 0},
      {{-300, 200}, {300, 200}, {900, -700}, {-900, -700}, 2, 0},  // an S with a loop
      {{0, 0}, {20000, 0}, {-20000, 30000}, {32000, -30000}, 4, 0},
      {{5, 5}, {5, 5}, {200, 300}, {-100, 300}, 1, 0},  // ends where it starts
  };
  for (DeviceBezier c : curves) {
    const std::vector<DevicePoint> pts = FlattenDeviceBezier(c);
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(c.count, static_cast<int16_t>(pts.size()));
    EXPECT_EQ(pts.back(), c.end);
    // The returned points begin after the start point, so the start is put in front to get the
    // first chord measured too.
    std::vector<PointXY> line{{static_cast<double>(c.start.x), static_cast<double>(c.start.y)}};
    for (const DevicePoint& p : pts) line.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    double worst = 0;
    for (int i = 0; i <= 2000; ++i) worst = std::max(worst, DistanceToPolyline(Bezier(c, i / 2000.0), line));
    // The rule holds the chords to the flatness; rounding adds under a unit.
    EXPECT_LE(worst, c.flatness + 0.75) << c.start.x;
  }
}

TEST(FlattenDeviceBezierTest, StraightCurvesGiveOnePointAndCountsAreCapped) {
  DeviceBezier straight{{0, 0}, {300, 300}, {100, 100}, {200, 200}, 1, 0};
  const std::vector<DevicePoint> one = FlattenDeviceBezier(straight);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (DevicePoint{300, 300}));

  // The corners use the full 16-bit range, so a difference such as 32767 - (-32768) = 65535 no
  // longer fits into 16 bits. More than 100 points shows that the curve was really followed up to
  // the cap and not collapsed.
  DeviceBezier wild{{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}, 0, 0};
  const std::vector<DevicePoint> capped = FlattenDeviceBezier(wild);  // flatness 0 counts as 1
  EXPECT_LE(capped.size(), static_cast<size_t>(kMaxDeviceBezierPoints));
  EXPECT_GT(capped.size(), 100u);

  // A finer flatness never gives fewer points.
  size_t last = 0;
  for (int f : {16, 8, 4, 2, 1}) {
    DeviceBezier c{{0, 0}, {4000, 0}, {0, 3000}, {4000, 3000}, static_cast<int16_t>(f), 0};
    const size_t n = FlattenDeviceBezier(c).size();
    EXPECT_GE(n, last) << f;
    last = n;
  }
}

// ---------------------------------------------------------------------------
// Extents of records

class ExtentsTest : public ::testing::Test {
 protected:
  ObjectHandle Record(const Outline& o) {
    const ObjectHandle h = BuildRecord(heap, {o}, PT_SHAPE, OF_VISIBLE, 0);
    EXPECT_NE(h, 0);
    return h;
  }
  ObjectHandle List(std::initializer_list<ObjectHandle> hs) {
    // One slot more than the handles is allocated and not written here, so it keeps whatever Alloc
    // leaves in it. The byte offsets below step by 2 and so count on ObjectHandle being 16 bits
    // wide.
    const ObjectHandle l = heap.Alloc((hs.size() + 1) * sizeof(ObjectHandle));
    size_t i = 0;
    for (ObjectHandle h : hs) StoreU16(heap.Data(l) + 2 * i++, h);
    return l;
  }
  Box16 BoxOf(ObjectHandle h) { return RecordRef(heap.Data(h)).Box(); }

  HandleHeap heap;
};

TEST_F(ExtentsTest, CurvesCountWithTheirExtremesNotTheirControlPoints) {
  // An arch from (0,0) to (1000,0) with controls at height 1000: it rises to 750.
  Outline arch;
  arch.start = {0, 0};
  // A segment holds a curve flag, two controls and an end point. With both controls at height 1000
  // the arch peaks at 3/4 of that, so a box drawn round the controls would wrongly give 1000.
  arch.segments = {{true, {0, 1000}, {1000, 1000}, {1000, 0}}};
  const ObjectHandle h = Record(arch);
  const RecordRef r(heap.Data(h));
  // The offsets are copied out as numbers before UpdateExtents runs, and the record is looked up
  // again afterwards, so nothing here depends on the old view.
  const double ox = r.XOffset(), oy = r.YOffset();
  UpdateExtents(heap, h);
  const Box16 b = BoxOf(h);
  EXPECT_EQ(b, RecordRef(heap.Data(h)).Box2());
  // The box is stored relative to the record's offset; adding the offset gives back the
  // coordinates of the outline.
  EXPECT_EQ(b.xmin + ox, 0);
  EXPECT_EQ(b.xmax + ox, 1000);
  EXPECT_EQ(b.ymin + oy, 0);
  EXPECT_EQ(b.ymax + oy, 750);

  // A curve with a bulge past its end points on both sides in x.
  Outline s;
  s.start = {0, 0};
  // The curve's controls lie 300 beyond its ends on either side, which pulls the curve out by only
  // about 38. The line after it leads back to the start and stays inside the curve's box.
  s.segments = {{true, {-300, 100}, {1300, 200}, {1000, 300}}, {false, {}, {}, {0, 0}}};
  const ObjectHandle h2 = Record(s);
  UpdateExtents(heap, h2);
  const RecordRef r2(heap.Data(h2));
  const Box16 b2 = r2.Box();
  // x(t) = -900 t + 5700 t^2 - 3800 t^3 on [0, 1]: minimum -37.66 at t = 0.0864,
  // maximum 1037.66 at t = 0.9136 (the outline's extremes, rounded outwards).
  EXPECT_EQ(b2.xmin + r2.XOffset(), -38);
  EXPECT_EQ(b2.xmax + r2.XOffset(), 1038);
  EXPECT_EQ(b2.ymin + r2.YOffset(), 0);
  EXPECT_EQ(b2.ymax + r2.YOffset(), 300);
}

TEST_F(ExtentsTest, ListExtentsCoversMirroredAndOffsetRecords) {
  Outline square;
  square.start = {0, 0};
  square.closed = true;
  square.segments = {{false, {}, {}, {100, 0}}, {false, {}, {}, {100, 50}}, {false, {}, {}, {0, 50}}};
  const ObjectHandle plain = Record(square);
  const ObjectHandle mirrored = Record(square);
  {
    RecordRef r(heap.Data(mirrored));
    // The negative scale swaps the sides in x, so 100 becomes the left edge at 1000 - 200 = 800.
    // In y, 50 maps to -500 + 3 * 50 = -350. These setters change placement only, and the extents
    // have to take it into account.
    r.SetXScale(-2);  // locals 0..100 now reach x = offset - 200 .. offset
    r.SetXOffset(1000);
    r.SetYScale(3);
    r.SetYOffset(-500);
  }
  WorldBox b;
  ASSERT_TRUE(RecordExtents(heap, mirrored, b));
  EXPECT_EQ(b.minX, 800);
  EXPECT_EQ(b.maxX, 1000);
  EXPECT_EQ(b.minY, -500);
  EXPECT_EQ(b.maxY, -350);

  WorldBox all;
  // The plain square spans 0 to 100 by 0 to 50, the mirrored one 800 to 1000 by -500 to -350; the
  // union takes its left and top values from the first and the others from the second.
  ASSERT_TRUE(ListExtents(heap, List({plain, mirrored}), all));
  EXPECT_EQ(all.minX, 0);
  EXPECT_EQ(all.maxX, 1000);
  EXPECT_EQ(all.minY, -500);
  EXPECT_EQ(all.maxY, 50);

  // An empty list has no extents, so the call returns false and must leave the caller's box alone;
  // the distinct start values make a write visible.
  WorldBox untouched{1, 2, 3, 4};
  EXPECT_FALSE(ListExtents(heap, List({}), untouched));
  EXPECT_EQ(untouched.minX, 1);
  EXPECT_EQ(untouched.maxY, 4);
}

// ---------------------------------------------------------------------------
// Segments: helpers and references

Segment Line(double x0, double y0, double x1, double y1) {
  Segment s;
  s.kind = Segment::kLine;
  s.start = {x0, y0};
  s.end = {x1, y1};
  return s;
}

Segment Cubic(PointXY p0, PointXY c1, PointXY c2, PointXY p3) {
  Segment s;
  s.kind = Segment::kCubic;
  s.start = p0;
  s.c1 = c1;
  s.c2 = c2;
  s.end = p3;
  return s;
}

// A cubic that is the graph of y(t) over x running linearly from x0 to x1,
// given by its Bernstein y coefficients.
Segment Graph(double x0, double x1, double y0, double y1, double y2, double y3) {
  // Evenly spaced x controls make x linear in t, so t = (x - x0) / (x1 - x0). The crossing search
  // and several parameter checks below depend on this.
  const double dx = (x1 - x0) / 3;
  return Cubic({x0, y0}, {x0 + dx, y1}, {x0 + 2 * dx, y2}, {x1, y3});
}

// y = x^2 / (2 r) over [-w, w], exactly (a raised parabola).
Segment Parabola(double w, double r, double lift = 0) {
  // e is the height at the ends. For w = 100 and r = 100 it is 50, both inner coefficients are 50
  // - 66.67 = -16.67, and the middle comes to (50 - 50 - 50 + 50) / 8 = 0. A negative r turns the
  // bowl into an arch.
  const double e = w * w / (2 * r);
  return Graph(-w, w, e + lift, e - 2.0 / 3 * 2 * e + lift, e - 2.0 / 3 * 2 * e + lift, e + lift);
}

PointXY At(const Segment& s, double t) {
  // std::lerp returns the end points exactly at t = 0 and t = 1.
  if (s.kind == Segment::kLine) return {std::lerp(s.start.x, s.end.x, t), std::lerp(s.start.y, s.end.y, t)};
  PointXY p;
  CurvePoint(p, s, t);
  return p;
}

double Distance(PointXY a, PointXY b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to a segment by dense sampling, then golden-section search
// around every sampled local minimum: slow and independent of the library.
double RefDistance(const Segment& s, PointXY p) {
  if (s.kind == Segment::kLine) {
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, dd = dx * dx + dy * dy;
    // Projecting onto the line and clamping to [0, 1] gives the nearest point in closed form. A
    // segment of length zero has no direction, so its start is used.
    const double t =
        dd == 0 ? 0 : std::clamp(((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / dd, 0.0, 1.0);
    return Distance(p, At(s, t));
  }
  constexpr int kN = 4000;
  std::vector<double> d(kN + 1);
  for (int i = 0; i <= kN; ++i) d[static_cast<size_t>(i)] = Distance(p, At(s, static_cast<double>(i) / kN));
  // The best sample is the starting value, so the refinement below can only lower the result.
  double best = *std::min_element(d.begin(), d.end());
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i <= kN; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Samples with a lower neighbour are skipped. Equal neighbours are kept, so a flat stretch is
    // still searched, and the first and last samples are compared with the one neighbour they
    // have.
    if ((i > 0 && d[k] > d[k - 1]) || (i < kN && d[k] > d[k + 1])) continue;
    // The minimum lies within one sample to either side, cut to [0, 1] at the ends. Sixty
    // golden-section steps shrink that bracket of at most 1/2000 by a factor of about 3e-13, which
    // is below the precision of t.
    double lo = std::max(0.0, (i - 1.0) / kN), hi = std::min(1.0, (i + 1.0) / kN);
    for (int n = 0; n < 60; ++n) {
      const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
      if (Distance(p, At(s, a)) < Distance(p, At(s, b)))
        hi = b;
      else
        lo = a;
    }
    best = std::min(best, Distance(p, At(s, 0.5 * (lo + hi))));
  }
  return best;
}

Segment Rotated(const Segment& s, const Matrix& m) {
  Segment r = s;
  // An affine map of the control points maps the whole curve and leaves the parameters as they
  // were, so a parameter worked out before turning also holds afterwards.
  for (PointXY* p : {&r.start, &r.end, &r.c1, &r.c2}) *p = MatApplyCopy(m, p->x, p->y);
  return r;
}

// The guarantees every result must keep: at most 20 points, each within the
// tolerance of both segments, the parameters naming the reported point, the
// unused parameter slots zero.
void ExpectSound(const IntersectionResult& r, const Segment& a, const Segment& b, const char* what) {
  // The count is checked first because the loop indexes fixed arrays with it. A failed ASSERT
  // leaves this helper only; the calling test carries on.
  ASSERT_GE(r.count, 0) << what;
  ASSERT_LE(r.count, kMaxIntersections) << what;
  const bool ca = a.kind == Segment::kCubic, cb = b.kind == Segment::kCubic;
  for (int i = 0; i < r.count; ++i) {
    const PointXY p = r.points[i];
    EXPECT_LE(RefDistance(a, p), kIntersectionTolerance) << what << " point " << i;
    EXPECT_LE(RefDistance(b, p), kIntersectionTolerance) << what << " point " << i;
    // With one cubic in the pair, param1 belongs to that cubic whichever argument it is. With two,
    // param1 belongs to a and param2 to b. Two lines report no parameters, and both slots must be
    // 0.
    if (ca || cb) {
      EXPECT_GE(r.param1[i], 0) << what;
      EXPECT_LE(r.param1[i], 1) << what;
      EXPECT_LE(Distance(At(ca ? a : b, r.param1[i]), p), kIntersectionTolerance) << what << " param1 " << i;
    } else {
      EXPECT_EQ(r.param1[i], 0) << what;
    }
    if (ca && cb)
      EXPECT_LE(Distance(At(b, r.param2[i]), p), kIntersectionTolerance) << what << " param2 " << i;
    else
      EXPECT_EQ(r.param2[i], 0) << what;
  }
}

// Crossings of two graphs over x (cubics made by Graph), by the sign changes
// of their vertical difference sampled densely and refined by bisection.
std::vector<double> RefGraphCrossings(const Segment& a, const Segment& b) {
  // Both graphs exist only over the common part of their x ranges, so the search is limited to it.
  const double lo = std::max(a.start.x, b.start.x), hi = std::min(a.end.x, b.end.x);
  auto diff = [&](double x) {
    return At(b, (x - b.start.x) / (b.end.x - b.start.x)).y -
           At(a, (x - a.start.x) / (a.end.x - a.start.x)).y;
  };
  std::vector<double> xs;
  constexpr int kN = 50000;
  double px = lo, pf = diff(lo);
  for (int i = 1; i <= kN; ++i) {
    const double x = lo + (hi - lo) * i / kN, f = diff(x);
    // A crossing shows as a change from one strict sign to the other. Curves that touch without
    // crossing produce none, which is why touching cases carry an explicit count instead of using
    // this search.
    if ((pf < 0 && f > 0) || (pf > 0 && f < 0)) {
      double l = px, h = x, fl = pf;
      // The half whose ends still differ in sign is kept. A hundred halvings go past double
      // precision, so the result is as exact as diff allows.
      for (int k = 0; k < 100; ++k) {
        const double m = 0.5 * (l + h), fm = diff(m);
        if ((fm < 0) == (fl < 0))
          l = m, fl = fm;
        else
          h = m;
      }
      xs.push_back(0.5 * (l + h));
    }
    px = x, pf = f;
  }
  return xs;
}

// ---------------------------------------------------------------------------
// Lines

TEST(IntersectLinesTest, Cases) {
  struct Case {
    const char* name;
    Segment a, b;
    int count;
    std::vector<PointXY> points;
  };
  // A gap of 5e-7 counts as touching and one of 1e-5 does not. The touch is reported midway
  // between the two lines, at 2.5e-7, so the point is equally far from both. A line of length zero
  // is accepted as a single point.
  const Case cases[] = {
      {"crossing", Line(0, 0, 10, 10), Line(0, 10, 10, 0), 1, {{5, 5}}},
      {"end on the other's middle", Line(0, 0, 10, 0), Line(4, 0, 4, 7), 1, {{4, 0}}},
      {"shared end point", Line(0, 0, 10, 0), Line(10, 0, 10, 5), 1, {{10, 0}}},
      {"shared end point, both reversed", Line(10, 0, 0, 0), Line(10, 5, 10, 0), 1, {{10, 0}}},
      {"apart", Line(0, 0, 10, 0), Line(11, -1, 11, 1), 0, {}},
      {"would cross past an end", Line(0, 0, 10, 0), Line(12, -1, 14, 1), 0, {}},
      {"parallel", Line(0, 0, 10, 0), Line(0, 1, 10, 1), 0, {}},
      {"collinear apart", Line(0, 0, 10, 0), Line(11, 0, 20, 0), 0, {}},
      {"collinear end to end", Line(0, 0, 10, 0), Line(10, 0, 20, 0), 1, {{10, 0}}},
      {"end just short of the other", Line(0, 0, 10, 0), Line(4, 1e-5, 4, 7), 0, {}},
      {"end within touching distance", Line(0, 0, 10, 0), Line(4, 5e-7, 4, 7), 1, {{4, 2.5e-7}}},
      {"grazing crossing", Line(0, 0, 1000, 0), Line(0, -0.01, 1000, 0.01), 1, {{500, 0}}},
      {"a point on the line", Line(0, 0, 10, 0), Line(3, 0, 3, 0), 1, {{3, 0}}},
  };
  for (const Case& c : cases) {
    IntersectionResult r;
    const int n = IntersectSegments(r, c.a, c.b);
    EXPECT_EQ(n, r.count) << c.name;
    ASSERT_EQ(n, c.count) << c.name;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(r.points[i].x, c.points[static_cast<size_t>(i)].x, 1e-9) << c.name;
      EXPECT_NEAR(r.points[i].y, c.points[static_cast<size_t>(i)].y, 1e-9) << c.name;
    }
    ExpectSound(r, c.a, c.b, c.name);
  }
}

TEST(IntersectLinesTest, LinesRunningAlongEachOtherReportTheSharedStretch) {
  struct Case {
    const char* name;
    Segment a, b;
    PointXY from, to;  // the shared stretch, in the order along a
  };
  // The stretch is listed in the direction of a even when b runs the other way: 0 to 10 against 20
  // to 5 gives 5, then 10. The last pair crosses at x = 750 but stays within 2e-5 throughout, so
  // it counts as running along and not as one crossing.
  const Case cases[] = {
      {"overlapping", Line(0, 0, 10, 0), Line(5, 0, 20, 0), {5, 0}, {10, 0}},
      {"opposite directions", Line(0, 0, 10, 0), Line(20, 0, 5, 0), {5, 0}, {10, 0}},
      {"one inside the other", Line(0, 0, 10, 10), Line(2, 2, 3, 3), {2, 2}, {3, 3}},
      {"the long one second", Line(2, 2, 3, 3), Line(0, 0, 10, 10), {2, 2}, {3, 3}},
      {"equal, reversed", Line(0, 0, 7, 3), Line(7, 3, 0, 0), {0, 0}, {7, 3}},
      {"a whisker apart", Line(0, 0, 1000, 0), Line(300, 2e-5, 1200, -2e-5), {300, 0}, {1000, 0}},
  };
  for (const Case& c : cases) {
    IntersectionResult r;
    ASSERT_EQ(IntersectSegments(r, c.a, c.b), kOverlapPoints) << c.name;
    // The tolerance is wider than for crossings, since the shared points of two lines a whisker
    // apart need not lie on a itself.
    EXPECT_NEAR(r.points[0].x, c.from.x, 1e-4) << c.name;
    EXPECT_NEAR(r.points[0].y, c.from.y, 1e-4) << c.name;
    EXPECT_NEAR(r.points[kOverlapPoints - 1].x, c.to.x, 1e-4) << c.name;
    EXPECT_NEAR(r.points[kOverlapPoints - 1].y, c.to.y, 1e-4) << c.name;
    ExpectSound(r, c.a, c.b, c.name);
  }
}

// ---------------------------------------------------------------------------
// Lines against cubics

// y = 1000 (t - 0.2)(t - 0.5)(t - 0.8) over x = 1000 t: crosses y = 0 at
// x = 200, 500 and 800. Power form 1000 t^3 - 1500 t^2 + 660 t - 80.
Segment ThreeCrossings() {
  // Bernstein coefficients of the power form: b0 = a0, b1 = a0 + a1/3,
  // b2 = a0 + 2 a1/3 + a2/3, b3 = a0 + a1 + a2 + a3.
  return Graph(0, 1000, -80, -80 + 220, -80 + 440 - 500, -80 + 660 - 1500 + 1000);
}

TEST(IntersectLineCubicTest, CrossingsWithKnownAnswers) {
  struct Case {
    const char* name;
    Segment line;
    std::vector<double> xs;  // along the line
  };
  // The line ending at 199.99 stops 0.01 before the crossing. The curve climbs 0.18 per unit
  // there, so the gap is about 0.0018, well beyond touching distance, and nothing is reported.
  const Case cases[] = {
      {"through all three", Line(-10, 0, 1010, 0), {200, 500, 800}},
      {"reversed line", Line(1010, 0, -10, 0), {800, 500, 200}},
      {"the last two", Line(300, 0, 1010, 0), {500, 800}},
      {"ending on the curve", Line(-10, 0, 200, 0), {200}},
      {"starting on the curve", Line(500, 0, 650, 0), {500}},
      {"ending just short", Line(-10, 0, 199.99, 0), {}},
      {"vertical through the start", Line(0, -100, 0, 100), {0}},
  };
  const Segment curve = ThreeCrossings();
  for (const Case& c : cases) {
    // Results follow the first argument: with the reversed line first they come as 800, 500, 200,
    // with the curve first in rising order. param1 is the curve's parameter in both arrangements,
    // x / 1000.
    for (bool lineFirst : {true, false}) {
      IntersectionResult r;
      const Segment& a = lineFirst ? c.line : curve;
      const Segment& b = lineFirst ? curve : c.line;
      const int n = IntersectSegments(r, a, b);
      ASSERT_EQ(n, static_cast<int>(c.xs.size())) << c.name << (lineFirst ? "" : ", curve first");
      std::vector<double> xs = c.xs;
      if (!lineFirst) std::sort(xs.begin(), xs.end());  // then ordered along the curve
      for (int i = 0; i < n; ++i) {
        const double want = xs[static_cast<size_t>(i)];
        EXPECT_NEAR(r.points[i].x, want, 1e-7) << c.name;
        EXPECT_NEAR(r.param1[i], want / 1000, 1e-9) << c.name << ": the curve's parameter";
      }
      ExpectSound(r, a, b, c.name);
    }
  }
}

TEST(IntersectLineCubicTest, CurveEndsAndRunsAlongTheLine) {
  // The curve leaves (0, 0) straight upwards and arrives at (200, 200) horizontally, so a
  // horizontal line at the bottom meets just its start.
  const Segment up = Cubic({0, 0}, {0, 100}, {100, 200}, {200, 200});
  struct Case {
    const char* name;
    Segment line, curve;
    int count;
  };
  // The same two gaps as for lines separate a touch from a miss, 5e-7 and 1e-5. The last curve
  // runs forwards, back and forwards again along the line, covering part of it more than once, and
  // still has to come out as a single overlap.
  const Case cases[] = {
      {"curve starts on the line", Line(-100, 0, 100, 0), up, 1},
      {"curve starts touching-close", Line(-100, -5e-7, 100, -5e-7), up, 1},
      {"curve starts just off", Line(-100, -1e-5, 100, -1e-5), up, 0},
      {"curve ends on the line's end", Line(200, 200, 300, 400), up, 1},
      {"straight curve along the line", Line(0, 0, 100, 0), Cubic({50, 0}, {60, 0}, {140, 0}, {150, 0}),
       kOverlapPoints},
      {"straight curve turning back", Line(0, 0, 100, 0), Cubic({20, 0}, {90, 0}, {-30, 0}, {40, 0}),
       kOverlapPoints},
  };
  for (const Case& c : cases) {
    IntersectionResult r;
    EXPECT_EQ(IntersectSegments(r, c.line, c.curve), c.count) << c.name;
    ExpectSound(r, c.line, c.curve, c.name);
  }
  IntersectionResult r;
  ASSERT_EQ(IntersectSegments(r, Line(-100, 0, 100, 0), up), 1);
  // A touch at the curve's own start is reported with the exact parameter 0 and the exact end
  // point, so the comparison needs no tolerance.
  EXPECT_EQ(r.param1[0], 0);
  EXPECT_EQ(r.points[0], (PointXY{0, 0}));
}

TEST(IntersectLineCubicTest, TangentNearLinesAreNotMissed) {
  // A hatch line near the top of a bowl y = x^2 / 200, in world coordinates
  // far from the origin and turned, as a user's letters give them.
  struct Case {
    const char* name;
    double h;  // the line's height over the bowl's bottom
    int count;
  };
  const Case cases[] = {
      {"two crossings", 1e-3, 2}, {"two crossings a hair apart", 1e-5, 2},
      {"tangent", 0, 1},          {"missing within touching distance", -5e-7, 1},
      {"missing", -1e-5, 0},
  };
  const Segment bowl = Parabola(100, 100);
  for (double degrees : {0.0, 17.0, 90.0, 233.0}) {
    Matrix m;
    MatIdentity(m);
    MatRotate(m, degrees, 1);
    // At coordinates around 123456 neighbouring doubles are about 1.5e-11 apart, so the turned
    // curve carries rounding error that the same shape at the origin would not.
    MatTranslate(m, 123456.5, -65432.25);
    for (const Case& c : cases) {
      const Segment line = Rotated(Line(-150, c.h, 150, c.h), m), curve = Rotated(bowl, m);
      IntersectionResult r;
      ASSERT_EQ(IntersectSegments(r, line, curve), c.count) << c.name << " at " << degrees;
      ExpectSound(r, line, curve, c.name);
      if (c.count == 2) {
        // The line meets x^2 / 200 = h at x = +-sqrt(200 h), and the bowl spans 200 in x from
        // -100, so t = 0.5 +- x / 200. For h = 1e-3 that is x = 0.447 and t = 0.5 +- 0.0022.
        const double x = std::sqrt(200 * c.h);
        EXPECT_NEAR(r.param1[0], 0.5 - x / 200, 1e-6) << c.name;
        EXPECT_NEAR(r.param1[1], 0.5 + x / 200, 1e-6) << c.name;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Cubics against cubics

TEST(IntersectCubicsTest, CrossingsWithKnownAnswers) {
  struct Case {
    const char* name;
    Segment a, b;
    std::vector<PointXY> points;  // along a
  };
  const Case cases[] = {
      // y = x^2/200 against y = 50 - x^2/200: x = +-70.7107, y = 25
      {"bowl and arch",
       Parabola(100, 100),
       Parabola(100, -100, 50),
       {{-std::sqrt(5000.0), 25}, {std::sqrt(5000.0), 25}}},
      // the three-crossing graph against its mirror image in y = 0
      {"graph and its mirror",
       ThreeCrossings(),
       Graph(0, 1000, 80, 80 - 220, 80 - 440 + 500, 80 - 660 + 1500 - 1000),
       {{200, 0}, {500, 0}, {800, 0}}},
      {"apart", Parabola(100, 100), Parabola(100, 100, 1), {}},
  };
  for (const Case& c : cases) {
    // Exchanging the pair exchanges which curve param1 and param2 belong to, while the points keep
    // their order because the curves run the same way.
    for (bool swap : {false, true}) {
      const Segment& a = swap ? c.b : c.a;
      const Segment& b = swap ? c.a : c.b;
      IntersectionResult r;
      ASSERT_EQ(IntersectSegments(r, a, b), static_cast<int>(c.points.size())) << c.name;
      for (int i = 0; i < r.count; ++i) {
        // Both orders list the same points; these cases run left to right in both.
        EXPECT_NEAR(r.points[i].x, c.points[static_cast<size_t>(i)].x, 1e-7) << c.name;
        EXPECT_NEAR(r.points[i].y, c.points[static_cast<size_t>(i)].y, 1e-7) << c.name;
        EXPECT_NEAR(Distance(At(a, r.param1[i]), r.points[i]), 0, 1e-7) << c.name;
        EXPECT_NEAR(Distance(At(b, r.param2[i]), r.points[i]), 0, 1e-7) << c.name;
      }
      ExpectSound(r, a, b, c.name);
    }
  }
}

TEST(IntersectCubicsTest, NeighboursOnAContourMeetAtTheirSharedEnd) {
  // The first curve arrives at (200, 200) heading upwards. The corner leaves to the left, the
  // smooth neighbour goes on upwards, so near the joint the latter is tangent to the first. Both
  // must yield one point, with no duplicates and no overlap.
  const Segment first = Cubic({0, 0}, {100, 0}, {200, 100}, {200, 200});
  const Segment corner = Cubic({200, 200}, {100, 200}, {0, 300}, {-100, 300});
  const Segment smooth = Cubic({200, 200}, {200, 300}, {100, 400}, {0, 400});  // same tangent
  for (const Segment* next : {&corner, &smooth}) {
    IntersectionResult r;
    ASSERT_EQ(IntersectSegments(r, first, *next), 1);
    EXPECT_NEAR(r.points[0].x, 200, 1e-9);
    EXPECT_NEAR(r.points[0].y, 200, 1e-9);
    EXPECT_NEAR(r.param1[0], 1, 1e-9);
    EXPECT_NEAR(r.param2[0], 0, 1e-9);
  }
}

TEST(IntersectCubicsTest, CoincidentPiecesRunAlongEachOther) {
  const Segment s = Cubic({0, 0}, {300, 900}, {700, -900}, {1000, 0});
  Segment piece, reversed, tail;
  // SubCurve with a larger first parameter gives the same stretch backwards, which makes the
  // reversed case trace the same points as piece.
  SubCurve(piece, s, 0.3, 0.9);
  SubCurve(reversed, s, 0.9, 0.3);
  SubCurve(tail, s, 0.6, 1.0);
  struct Case {
    const char* name;
    Segment a, b;
    double from, to;  // the stretch's parameters on a
  };
  // The stretch is given in a's parameters. The last pair shares 0.6 to 0.9 of s; on piece, which
  // covers 0.3 to 0.9, that is (0.6 - 0.3) / 0.6 = 0.5 up to 1.
  const Case cases[] = {
      {"a piece of it", s, piece, 0.3, 0.9},
      {"a reversed piece", s, reversed, 0.3, 0.9},
      {"itself", s, s, 0, 1},
      {"two pieces overlapping", piece, tail, 0.5, 1},
  };
  for (const Case& c : cases) {
    IntersectionResult r;
    ASSERT_EQ(IntersectSegments(r, c.a, c.b), kOverlapPoints) << c.name;
    EXPECT_NEAR(r.param1[0], c.from, 1e-6) << c.name;
    EXPECT_NEAR(r.param1[kOverlapPoints - 1], c.to, 1e-6) << c.name;
    ExpectSound(r, c.a, c.b, c.name);
  }
}

// Pairs of graphs that are nearly tangent or nearly parallel, turned and moved
// into world coordinates; every crossing of the dense reference must be found,
// and nothing else.
TEST(IntersectCubicsTest, TangentNearAndNearlyParallelPairsMissNoCrossing) {
  constexpr int kFromReference = -1;
  struct Case {
    const char* name;
    Segment a, b;
    int count = kFromReference;  // else the count wanted: a touch, nothing, an overlap
  };
  // Against y = x^2 / 100 - 1e-4 this bowl, y = x^2 / 200, differs by x^2 / 200 - 1e-4, which is
  // zero at x = +-0.141. Lowering by 1e-5 brings the crossings to +-0.045.
  const Segment bowl = Parabola(50, 100);
  // Offsets of a gentle S by small cubic polynomials (Bernstein coefficients).
  const Segment s = Graph(0, 400, 0, 150, -150, 0);
  // Bernstein coefficients add up, so the vertical difference between S and the copy is itself the
  // cubic with coefficients d0 to d3. Evenly spaced ones, such as -1e-3 to 1e-3 in equal steps,
  // give a plain tilt with one crossing in the middle; alternating signs give the three crossings.
  auto offset = [&](double d0, double d1, double d2, double d3) {
    return Graph(0, 400, s.start.y + d0, s.c1.y + d1, s.c2.y + d2, s.end.y + d3);
  };
  // A lift of 5e-5 along the whole curve counts as running together and one of 2e-4 as apart,
  // which brackets the overlap distance. The copy tilted by 2e-5 does cross S but stays so close
  // that an overlap is wanted.
  const Case cases[] = {
      {"bowls crossing twice close together", bowl, Parabola(50, 50, -1e-4)},
      {"bowls crossing twice, a micron gap between", bowl, Parabola(50, 50, -1e-5)},
      {"bowls touching", bowl, Parabola(50, 50), 1},
      {"bowls missing by a touching distance", bowl, Parabola(50, 50, 5e-7), 1},
      {"S and a slightly tilted copy", s, offset(-1e-3, -1e-3 / 3, 1e-3 / 3, 1e-3)},
      {"S and a copy tilted by a hair", s, offset(-3e-4, -1e-4, 1e-4, 3e-4)},
      {"S and a copy weaving across it three times", s, offset(-2e-3, 6e-3, -6e-3, 2e-3)},
      {"S and a copy weaving across it, barely", s, offset(-2e-4, 6e-4, -6e-4, 2e-4)},
      {"S and a copy lifted clear", s, offset(2e-4, 2e-4, 2e-4, 2e-4), 0},
      {"S and a copy tilted within a whisker", s, offset(-2e-5, -2e-5 / 3, 2e-5 / 3, 2e-5), kOverlapPoints},
      {"S and a copy a whisker above", s, offset(5e-5, 5e-5, 5e-5, 5e-5), kOverlapPoints},
  };
  for (const Case& c : cases) {
    const std::vector<double> want = RefGraphCrossings(c.a, c.b);
    if (c.count == kFromReference) {
      // Without this check a search that found nothing would agree with an intersector that found
      // nothing.
      ASSERT_FALSE(want.empty()) << c.name;
    }
    for (double degrees : {0.0, 31.0, 135.0}) {
      Matrix m;
      MatIdentity(m);
      MatRotate(m, degrees, 1);
      MatTranslate(m, 54321.75, 12345.5);
      const Segment a = Rotated(c.a, m), b = Rotated(c.b, m);
      IntersectionResult r;
      IntersectSegments(r, a, b);
      ExpectSound(r, a, b, c.name);
      if (c.count != kFromReference) {
        EXPECT_EQ(r.count, c.count) << c.name << " at " << degrees;
        continue;
      }
      ASSERT_EQ(r.count, static_cast<int>(want.size())) << c.name << " at " << degrees;
      for (size_t i = 0; i < want.size(); ++i) {
        // The search ran before turning and returns x values. S spans 0 to 400, so a crossing at x
        // = 200 must be reported at t = 0.5, whatever the rotation.
        const double t = (want[i] - c.a.start.x) / (c.a.end.x - c.a.start.x);
        EXPECT_NEAR(r.param1[i], t, 1e-5) << c.name << " crossing " << i << " at " << degrees;
      }
    }
  }
}

// Crossings of two curves by dense polylines: only those where the polylines
// cross at a clear angle, so the reference itself is sure of them.
std::vector<PointXY> RefClearCrossings(const Segment& a, const Segment& b) {
  // A power of two lets the halving below end evenly in single chords.
  constexpr int kN = 2048;
  std::vector<PointXY> pa(kN + 1), pb(kN + 1);
  for (int i = 0; i <= kN; ++i) {
    pa[static_cast<size_t>(i)] = At(a, static_cast<double>(i) / kN);
    pb[static_cast<size_t>(i)] = At(b, static_cast<double>(i) / kN);
  }
  std::vector<PointXY> out;
  struct Range {
    int lo, hi;
  };
  auto box = [](const std::vector<PointXY>& p, Range r, double& xl, double& yl, double& xh, double& yh) {
    xl = xh = p[static_cast<size_t>(r.lo)].x;
    yl = yh = p[static_cast<size_t>(r.lo)].y;
    for (int i = r.lo; i <= r.hi; ++i) {
      xl = std::min(xl, p[static_cast<size_t>(i)].x), xh = std::max(xh, p[static_cast<size_t>(i)].x);
      yl = std::min(yl, p[static_cast<size_t>(i)].y), yh = std::max(yh, p[static_cast<size_t>(i)].y);
    }
  };
  // The sign tells on which side of the line from o through u the point v lies.
  auto cross = [](PointXY o, PointXY u, PointXY v) {
    return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
  };
  std::vector<std::pair<Range, Range>> stack{{{0, kN}, {0, kN}}};
  while (!stack.empty()) {
    const auto [ra, rb] = stack.back();
    stack.pop_back();
    double axl, ayl, axh, ayh, bxl, byl, bxh, byh;
    box(pa, ra, axl, ayl, axh, ayh);
    box(pb, rb, bxl, byl, bxh, byh);
    // Ranges whose boxes do not meet cannot cross, and dropping them early keeps the search far
    // below 2048 * 2048 chord pairs. Boxes that merely touch are kept.
    if (axl > bxh || bxl > axh || ayl > byh || byl > ayh) continue;
    if (ra.hi - ra.lo == 1 && rb.hi - rb.lo == 1) {
      const PointXY p0 = pa[static_cast<size_t>(ra.lo)], p1 = pa[static_cast<size_t>(ra.hi)];
      const PointXY q0 = pb[static_cast<size_t>(rb.lo)], q1 = pb[static_cast<size_t>(rb.hi)];
      const double d0 = cross(p0, p1, q0), d1 = cross(p0, p1, q1);
      const double e0 = cross(q0, q1, p0), e1 = cross(q0, q1, p1);
      // Both chords must have the other's ends on opposite sides. One condition alone would also
      // accept chords whose extensions cross beyond their ends.
      if (d0 * d1 < 0 && e0 * e1 < 0) {
        const double la = Distance(p0, p1), lb = Distance(q0, q1);
        const double sine =
            std::fabs((p1.x - p0.x) * (q1.y - q0.y) - (p1.y - p0.y) * (q1.x - q0.x)) / (la * lb);
        // e0 and e1 are proportional to the distances of p0 and p1 from the other chord's line,
        // with opposite signs. With 3 and -1 the crossing is 3 / 4 of the way from p0 to p1. The
        // sine limit of 0.05 leaves out angles under about 3 degrees.
        const double u = e0 / (e0 - e1);
        if (sine > 0.05) out.push_back({std::lerp(p0.x, p1.x, u), std::lerp(p0.y, p1.y, u)});
      }
      continue;
    }
    // The longer range is halved, so a range of one chord is not split again. The halves share the
    // sample at mid, which leaves no gap between them.
    const bool splitA = ra.hi - ra.lo >= rb.hi - rb.lo;
    const Range r = splitA ? ra : rb;
    const int mid = (r.lo + r.hi) / 2;
    const Range l{r.lo, mid}, h{mid, r.hi};
    if (splitA) {
      stack.push_back({l, rb});
      stack.push_back({h, rb});
    } else {
      stack.push_back({ra, l});
      stack.push_back({ra, h});
    }
  }
  return out;
}

TEST(IntersectCubicsTest, RandomPairsAreSoundAndMissNoClearCrossing) {
  // The fixed seed repeats the same pairs from run to run, so a pair number printed by a failure
  // can be looked up again.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> coord(0, 1000);
  auto point = [&] { return PointXY{coord(rng), coord(rng)}; };
  int crossings = 0;
  for (int i = 0; i < 400; ++i) {
    const Segment a = Cubic(point(), point(), point(), point());
    const Segment b = Cubic(point(), point(), point(), point());
    IntersectionResult r;
    IntersectSegments(r, a, b);
    ExpectSound(r, a, b, "random pair");
    // The comparison goes one way: each clear crossing must be near a reported point, while
    // further points, such as shallow crossings that the polylines leave out, only have to pass
    // ExpectSound.
    for (const PointXY& want : RefClearCrossings(a, b)) {
      ++crossings;
      // Starting at infinity makes an empty result fail the comparison below.
      double nearest = std::numeric_limits<double>::infinity();
      for (int k = 0; k < r.count; ++k) nearest = std::min(nearest, Distance(r.points[k], want));
      // The expected point lies on chords, not on the curves, and at a shallow angle a small
      // sideways error shifts a crossing up to 20 times as far, hence the generous 0.05.
      EXPECT_LT(nearest, 0.05) << "pair " << i << " misses the crossing near " << want.x << ", " << want.y;
    }
    // Swapping the pair swaps the parameters and finds the same points.
    IntersectionResult s;
    EXPECT_EQ(IntersectSegments(s, b, a), r.count) << "pair " << i;
    // The points of the swapped pair are ordered along the other curve, so they are matched by
    // distance and not by index.
    for (int k = 0; k < r.count; ++k) {
      double nearest = std::numeric_limits<double>::infinity();
      for (int j = 0; j < s.count; ++j) nearest = std::min(nearest, Distance(r.points[k], s.points[j]));
      EXPECT_LT(nearest, 1e-6) << "pair " << i;
    }
  }
  // Without a lower bound the loop could pass by having compared nothing.
  EXPECT_GT(crossings, 200);  // the sweep did meet crossings
}

TEST(IntersectCubicsTest, RandomLinesAgainstCubicsAreSound) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> coord(0, 1000);
  auto point = [&] { return PointXY{coord(rng), coord(rng)}; };
  for (int i = 0; i < 400; ++i) {
    const Segment curve = Cubic(point(), point(), point(), point());
    const Segment line = Line(coord(rng), coord(rng), coord(rng), coord(rng));
    IntersectionResult r;
    IntersectSegments(r, line, curve);
    ExpectSound(r, line, curve, "random line");
    // A straight line meets a cubic in at most three points unless the curve lies along it.
    EXPECT_LE(r.count, 3);
    for (const PointXY& want : RefClearCrossings(line, curve)) {
      double nearest = std::numeric_limits<double>::infinity();
      for (int k = 0; k < r.count; ++k) nearest = std::min(nearest, Distance(r.points[k], want));
      EXPECT_LT(nearest, 0.05) << "line " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Sub-curves and points

TEST(SubCurveTest, PiecesFollowTheCurve) {
  const Segment s = Cubic({0, 0}, {300, 900}, {700, -900}, {1000, 0});
  Segment whole;
  // The full range must give back the control points exactly, so that taking a whole curve through
  // SubCurve does not change it.
  SubCurve(whole, s, 0, 1);
  EXPECT_EQ(whole.kind, Segment::kCubic);
  for (PointXY Segment::*p : {&Segment::start, &Segment::end, &Segment::c1, &Segment::c2})
    EXPECT_EQ(whole.*p, s.*p);

  // The second range runs backwards: at u = 0.25 the piece must be at 0.9 - 0.25 * 0.8 = 0.7 on
  // the original.
  for (const auto& [t0, t1] : {std::pair{0.2, 0.7}, std::pair{0.9, 0.1}, std::pair{0.0, 0.5}}) {
    Segment piece;
    SubCurve(piece, s, t0, t1);
    for (double u : {0.0, 0.25, 0.5, 0.8, 1.0}) {
      PointXY got, want;
      CurvePoint(got, piece, u);
      CurvePoint(want, s, std::lerp(t0, t1, u));
      EXPECT_NEAR(got.x, want.x, 1e-9) << t0 << ".." << t1 << " at " << u;
      EXPECT_NEAR(got.y, want.y, 1e-9) << t0 << ".." << t1 << " at " << u;
    }
  }
  PointXY p;
  // The ends must match bit for bit in value, not just closely, so that neighbouring segments of a
  // contour still share their point.
  CurvePoint(p, s, 0);
  EXPECT_EQ(p, s.start);
  CurvePoint(p, s, 1);
  EXPECT_EQ(p, s.end);
  CurvePoint(p, s, 0.5);
  // At t = 0.5 the weights are 1, 3, 3 and 1 eighths: x = (900 + 2100 + 1000) / 8 = 500, and in y
  // 2700 and -2700 cancel.
  EXPECT_NEAR(p.x, 500, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
}

}  // namespace
}  // namespace orv
