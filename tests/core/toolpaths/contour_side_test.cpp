// The side test against contours of lines and cubics: hand-made cases where
// the ray runs through vertices and curve ends, and an even-odd reference on
// finely flattened contours for generated letters with holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/object_lists.h"
#include "model/record_builder.h"
#include "toolpaths/working_form.h"

namespace orv {
namespace {

PointXY At(const Segment& curve, double t) {
  PointXY p;
  CurvePoint(p, curve, t);
  return p;
}
PointXY Lerp(PointXY a, PointXY b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

OutlineSegment L(double x, double y) { return {false, {}, {}, {x, y}}; }
OutlineSegment C(WorldPoint c1, WorldPoint c2, WorldPoint e) { return {true, c1, c2, e}; }

// A closed outline through the segments, the last of which ends at `start`.
Outline Closed(WorldPoint start, std::vector<OutlineSegment> segments) {
  Outline o;
  o.start = start;
  o.segments = std::move(segments);
  o.closed = true;
  return o;
}

// The same closed outline started at its k-th node.
Outline Rotated(const Outline& o, size_t k) {
  const size_t n = o.segments.size();
  k %= n;
  Outline r;
  r.closed = true;
  r.start = k == 0 ? o.start : o.segments[k - 1].end;
  for (size_t i = 0; i < n; ++i) r.segments.push_back(o.segments[(k + i) % n]);
  return r;
}

Outline Reversed(const Outline& o) {
  Outline r;
  r.closed = true;
  r.start = o.start;
  std::vector<WorldPoint> pts{o.start};
  for (const OutlineSegment& s : o.segments) pts.push_back(s.end);
  for (size_t i = o.segments.size(); i-- > 0;) {
    const OutlineSegment& s = o.segments[i];
    r.segments.push_back(s.curve ? C(s.c2, s.c1, pts[i]) : L(pts[i].x, pts[i].y));
  }
  return r;
}

// One outline as a working record, its bytes copied out.
std::vector<uint8_t> Working(const Outline& o) {
  HandleHeap heap;
  const ObjectHandle h = BuildRecord(heap, {o}, PT_MALE_FINISH, OF_VISIBLE, 0);
  EXPECT_NE(h, 0);
  const ObjectHandle list = heap.Alloc(2 * sizeof(ObjectHandle));
  StoreU16(heap.Data(list), h);
  EXPECT_TRUE(ToWorkingForm(heap, list));
  const auto b = heap.Bytes(HandleAt(heap, list, 0));
  return {b.begin(), b.end()};
}

std::string Name(const char* shape, size_t rotation, bool reversed) {
  return std::string(shape) + " from node " + std::to_string(rotation) + (reversed ? ", reversed" : "");
}

// ---------------------------------------------------------------------------
// Hand-made cases

struct Probe {
  double x, y;
  int want;
};

// Every probe against every start node and both directions of travel: the
// vertex rules depend on where the contour starts.
void CheckAllStarts(const char* shape, const Outline& o, const std::vector<Probe>& probes) {
  for (bool reversed : {false, true}) {
    const Outline base = reversed ? Reversed(o) : o;
    for (size_t k = 0; k < base.segments.size(); ++k) {
      const std::vector<uint8_t> w = Working(Rotated(base, k));
      for (const Probe& p : probes)
        EXPECT_EQ(ContourSide(p.x, p.y, w), p.want)
            << Name(shape, k, reversed) << " at " << p.x << ", " << p.y;
    }
  }
}

TEST(ContourSideTest, Square) {
  const Outline square = Closed({0, 0}, {L(1000, 0), L(1000, 1000), L(0, 1000), L(0, 0)});
  CheckAllStarts("square", square,
                 {{500, 500, -1},
                  {1500, 500, 1},
                  {-0.000002, 500, 1},   // beyond the box by more than 1e-6
                  {-0.0000005, 500, 0},  // within 1e-6 of the box: on the left side
                  {0, 0, 0},
                  {999.6, 0.4, 0},  // a vertex to the world unit
                  {500, 0, 0},
                  {1000, 250, 0},
                  {500, 1000, 0},    // on the top edge, the ray along it
                  {0.0009, 500, 0},  // within 1e-3 of an edge
                  {500, 0.01, -1},
                  {999.4, 999.4, -1}});
}

TEST(ContourSideTest, RaysThroughVertices) {
  // A diamond: the ray from inside passes through its left corner, rays at the
  // top and bottom corners only touch it.
  const Outline diamond = Closed({500, 0}, {L(1000, 500), L(500, 1000), L(0, 500), L(500, 0)});
  CheckAllStarts(
      "diamond", diamond,
      {{700, 500, -1}, {200, 500, -1}, {800, 1000, 1}, {900, 0, 1}, {499, 999, 0}, {1200, 500, 1}});

  // A U: the ray from the right arm runs along the bottom of the gap, where
  // the contour comes down and goes back up (a touch); from below the gap's
  // right corner it leaves the contour and passes on.
  const Outline u = Closed({0, 0}, {L(1000, 0), L(1000, 1000), L(600, 1000), L(600, 500), L(300, 500),
                                    L(300, 1000), L(0, 1000), L(0, 0)});
  CheckAllStarts(
      "U", u,
      {{800, 500, -1}, {800, 1000, 0}, {450, 700, 1}, {800, 300, -1}, {450, 1000, 1}, {1100, 1000, 1}});

  // A step: the contour comes down to the ray, runs along it and goes on
  // downwards: a crossing.
  const Outline step =
      Closed({0, 0}, {L(1000, 0), L(1000, 1000), L(400, 1000), L(400, 500), L(0, 500), L(0, 0)});
  CheckAllStarts(
      "step", step,
      {{700, 500, -1}, {200, 700, 1}, {200, 500, 0}, {700, 1000, 0}, {200, 300, -1}, {700, 800, -1}});
}

TEST(ContourSideTest, RaysThroughCurveEnds) {
  // A circle of four cubics meeting at its extreme points: at y = 0 the ray
  // passes through a joint with a vertical tangent, at y = 1000 it grazes the
  // top joint.
  const double k = 1000 * 0.5522847498;
  const Outline circle =
      Closed({1000, 0}, {C({1000, k}, {k, 1000}, {0, 1000}), C({-k, 1000}, {-1000, k}, {-1000, 0}),
                         C({-1000, -k}, {-k, -1000}, {0, -1000}), C({k, -1000}, {1000, -k}, {1000, 0})});
  CheckAllStarts("circle", circle,
                 {{0, 0, -1},
                  {900, 0, -1},
                  {500, 1000, 1},
                  {990, 990, 1},
                  {-500, -1000, 1},
                  {0, 1000, 0},
                  {707, 707, 0},  // mid-curve (the controls are stored as whole units)
                  {1000, 0, 0},
                  {-1000.6, 0, 1}});

  // A lens whose curve leaves a vertex on the ray and comes back to the ray
  // between the vertex and the point.
  const Outline wave =
      Closed({0, 0}, {C({300, 600}, {600, -600}, {1000, 0}), L(1000, 1000), L(0, 1000), L(0, 0)});
  // The curve is above y = 0 up to x = 462.5 and below it after.
  CheckAllStarts("wave", wave, {{1500, 0, 1}, {800, 0, -1}, {200, 0, 1}, {462.5, 0, 0}, {900, 500, -1}});
}

// ---------------------------------------------------------------------------
// Generated letters against an even-odd reference

struct Flat {
  std::vector<PointXY> pts;  // closed: the last equals the first
  // Per segment: the index range of its points and its control box, so the
  // reference can skip what lies far away.
  struct Piece {
    size_t from, to;
    double xmin, ymin, xmax, ymax;
  };
  std::vector<Piece> pieces;
};

Flat Flatten(const std::vector<uint8_t>& working) {
  const std::vector<WorkingNode> nodes = ReadWorkingNodes(working);
  Flat f;
  f.pts.push_back(nodes[0].p);
  for (size_t i = 1; i < nodes.size(); ++i) {
    const Segment s = SegmentBetween(nodes[i - 1], nodes[i]);
    Flat::Piece piece{f.pts.size() - 1,
                      0,
                      std::min(s.start.x, s.end.x),
                      std::min(s.start.y, s.end.y),
                      std::max(s.start.x, s.end.x),
                      std::max(s.start.y, s.end.y)};
    if (s.kind == Segment::kCubic) {
      piece.xmin = std::min({piece.xmin, s.c1.x, s.c2.x});
      piece.ymin = std::min({piece.ymin, s.c1.y, s.c2.y});
      piece.xmax = std::max({piece.xmax, s.c1.x, s.c2.x});
      piece.ymax = std::max({piece.ymax, s.c1.y, s.c2.y});
      // Pieces of about two world units keep the flattening error far below
      // the margin the points keep from the contour.
      const double length = std::hypot(s.c1.x - s.start.x, s.c1.y - s.start.y) +
                            std::hypot(s.c2.x - s.c1.x, s.c2.y - s.c1.y) +
                            std::hypot(s.end.x - s.c2.x, s.end.y - s.c2.y);
      const int pieces = std::clamp(static_cast<int>(length / 2), 64, 8192);
      for (int k = 1; k < pieces; ++k) f.pts.push_back(At(s, static_cast<double>(k) / pieces));
    }
    f.pts.push_back(s.end);
    piece.to = f.pts.size() - 1;
    f.pieces.push_back(piece);
  }
  return f;
}

// Even-odd crossings of the flattened contour by the ray towards -x, with
// the usual half-open rule at vertices.
int ReferenceCrossings(const Flat& f, PointXY p) {
  int n = 0;
  for (const Flat::Piece& piece : f.pieces) {
    if (p.y < piece.ymin || p.y > piece.ymax || p.x < piece.xmin) continue;
    for (size_t i = piece.from; i < piece.to; ++i) {
      const PointXY a = f.pts[i], b = f.pts[i + 1];
      if ((a.y > p.y) != (b.y > p.y) && p.x > a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) ++n;
    }
  }
  return n;
}

double DistanceSq(PointXY p, PointXY a, PointXY b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double u = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  const PointXY q = Lerp(a, b, u);
  return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

bool Near(const Flat& f, PointXY p, double margin) {
  for (const Flat::Piece& piece : f.pieces) {
    if (p.x < piece.xmin - margin || p.x > piece.xmax + margin || p.y < piece.ymin - margin ||
        p.y > piece.ymax + margin)
      continue;
    for (size_t i = piece.from; i < piece.to; ++i)
      if (DistanceSq(p, f.pts[i], f.pts[i + 1]) <= margin * margin) return true;
  }
  return false;
}

// A closed star-shaped blob of lines and cubics around `center`, every point
// on a grid of `grid` world units (a coarse grid makes horizontal edges and
// many vertices level with each other).
Outline Blob(std::mt19937& rng, PointXY center, double rMin, double rMax, int nodes, double curveShare,
             bool clockwise, double grid) {
  std::uniform_real_distribution<double> unit(0, 1);
  const auto snap = [grid](double v) { return std::round(v / grid) * grid; };
  std::vector<WorldPoint> v;
  for (int i = 0; i < nodes; ++i) {
    const double a = (i + 0.6 * (unit(rng) - 0.5)) * 2 * std::numbers::pi / nodes;
    const double r = rMin + (rMax - rMin) * unit(rng);
    v.push_back({snap(center.x + r * std::cos(a)), snap(center.y + r * std::sin(a))});
  }
  if (clockwise) std::reverse(v.begin(), v.end());
  Outline o;
  o.closed = true;
  o.start = v[0];
  for (int i = 0; i < nodes; ++i) {
    const WorldPoint a = v[static_cast<size_t>(i)], b = v[static_cast<size_t>((i + 1) % nodes)];
    if (unit(rng) >= curveShare) {
      o.segments.push_back(L(b.x, b.y));
      continue;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double b1 = 0.8 * (unit(rng) - 0.5), b2 = 0.8 * (unit(rng) - 0.5);
    o.segments.push_back(C({snap(a.x + dx / 3 - dy * b1), snap(a.y + dy / 3 + dx * b1)},
                           {snap(a.x + 2 * dx / 3 - dy * b2), snap(a.y + 2 * dy / 3 + dx * b2)}, b));
  }
  return o;
}

struct Letter {
  std::vector<std::vector<uint8_t>> contours;  // working records: the outline, then its holes
  std::vector<Flat> flat;
  std::vector<std::vector<WorkingNode>> nodes;
  double xmin, ymin, xmax, ymax;
};

Letter MakeLetter(std::mt19937& rng, bool big, bool blocky) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double grid = blocky ? 50 : 1;
  const double size = big ? 17000 : 500 + 1500 * unit(rng);  // big letters get x and y scale 2
  const PointXY center{2000 + 30000 * unit(rng), -5000 + 20000 * unit(rng)};
  std::vector<Outline> outlines{
      Blob(rng, center, 0.7 * size, size, 6 + static_cast<int>(10 * unit(rng)), 0.6, unit(rng) < 0.5, grid)};
  const int holes = static_cast<int>(3 * unit(rng));
  for (int h = 0; h < holes; ++h) {
    const double a = 2 * std::numbers::pi * unit(rng);
    const PointXY c{center.x + 0.35 * size * std::cos(a), center.y + 0.35 * size * std::sin(a)};
    outlines.push_back(Blob(rng, c, 0.12 * size, 0.28 * size, 4 + static_cast<int>(6 * unit(rng)), 0.7,
                            unit(rng) < 0.5, grid));
  }
  Letter l;
  l.xmin = l.ymin = 1e300;
  l.xmax = l.ymax = -1e300;
  for (const Outline& o : outlines) {
    l.contours.push_back(Working(o));
    l.flat.push_back(Flatten(l.contours.back()));
    l.nodes.push_back(ReadWorkingNodes(l.contours.back()));
    const WorldRect b = WorkingRef(l.contours.back().data()).Box();
    l.xmin = std::min(l.xmin, b.xmin);
    l.ymin = std::min(l.ymin, b.ymin);
    l.xmax = std::max(l.xmax, b.xmax);
    l.ymax = std::max(l.ymax, b.ymax);
  }
  return l;
}

TEST(ContourSidePropertyTest, AgreesWithEvenOddOnFlattenedLettersWithHoles) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  int points = 0, onNodeY = 0, inside = 0;
  for (int letter = 0; letter < 40; ++letter) {
    const Letter l = MakeLetter(rng, letter % 8 == 7, letter % 3 == 1);
    const double w = l.xmax - l.xmin, h = l.ymax - l.ymin;
    for (int i = 0; i < 120; ++i) {
      PointXY p{l.xmin - 0.1 * w + 1.2 * w * unit(rng), l.ymin - 0.1 * h + 1.2 * h * unit(rng)};
      // A quarter of the points sit level with a node or control point, so
      // that the ray runs through vertices, curve ends and tangents.
      const bool level = unit(rng) < 0.25;
      if (level) {
        const auto& nodes = l.nodes[static_cast<size_t>(unit(rng) * static_cast<double>(l.nodes.size()))];
        const WorkingNode& n = nodes[static_cast<size_t>(unit(rng) * static_cast<double>(nodes.size()))];
        p.y = n.IsCurve() && unit(rng) < 0.5 ? n.c1.y : n.p.y;
      }
      bool near = false;
      for (const Flat& f : l.flat) near = near || Near(f, p, 1.0);
      if (near) continue;
      ++points;
      onNodeY += level;

      int reference = 0, crossings = 0;
      for (size_t c = 0; c < l.contours.size(); ++c) {
        const int ref = ReferenceCrossings(l.flat[c], p);
        const int side = ContourSide(p.x, p.y, l.contours[c]);
        ASSERT_EQ(side, ref % 2 ? -1 : 1)
            << "letter " << letter << ", contour " << c << " at " << p.x << ", " << p.y;
        const ContourCount count = CountContourCrossings(p.x, p.y, l.contours[c]);
        ASSERT_FALSE(count.onContour);
        reference += ref;
        crossings += count.crossings;
      }
      // The letter as a region: holes take away from the outline.
      ASSERT_EQ(crossings % 2, reference % 2) << "letter " << letter << " at " << p.x << ", " << p.y;
      inside += reference % 2;
    }
  }
  EXPECT_GT(points, 3000);
  EXPECT_GT(onNodeY, 500);
  EXPECT_GT(inside, 1000);
}

TEST(ContourSidePropertyTest, PointsOnVerticesAndSegmentsAreOnTheContour) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int letter = 0; letter < 40; ++letter) {
    const Letter l = MakeLetter(rng, letter % 8 == 7, letter % 3 == 1);
    for (size_t c = 0; c < l.contours.size(); ++c) {
      const std::vector<WorkingNode>& nodes = l.nodes[c];
      const WorldRect box = WorkingRef(const_cast<uint8_t*>(l.contours[c].data())).Box();
      const PointXY mid{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
      for (size_t i = 0; i < nodes.size(); ++i) {
        const PointXY v = nodes[i].p;
        EXPECT_EQ(ContourSide(v.x, v.y, l.contours[c]), 0) << "letter " << letter << " vertex " << i;
        // Within half a unit of the vertex, towards the inside of the box.
        const PointXY near{v.x + (v.x < mid.x ? 0.45 : -0.45), v.y + (v.y < mid.y ? 0.45 : -0.45)};
        EXPECT_EQ(ContourSide(near.x, near.y, l.contours[c]), 0) << "letter " << letter << " vertex " << i;
        if (i == 0) continue;
        const Segment s = SegmentBetween(nodes[i - 1], nodes[i]);
        for (int k = 0; k < 3; ++k) {
          const double t = 0.02 + 0.96 * unit(rng);
          const PointXY p = s.kind == Segment::kCubic ? At(s, t) : Lerp(s.start, s.end, t);
          EXPECT_EQ(ContourSide(p.x, p.y, l.contours[c]), 0)
              << "letter " << letter << " segment " << i << " t " << t << " at " << p.x << ", " << p.y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orv
