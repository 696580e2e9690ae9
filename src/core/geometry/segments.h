#pragma once
// Segments of outlines (lines and cubic Beziers) in world units (0.001 inch)
// as doubles: intersection, sub-curves and points on curves.
#include <cstdint>

#include "geometry/transform.h"

namespace orv {

// A line uses start and end; a cubic runs from start through c1 and c2 to end.
struct Segment {
  static constexpr int16_t kLine = 0;
  static constexpr int16_t kCubic = 1;
  int16_t kind = kLine;
  PointXY start, end, c1, c2;
};

inline constexpr int kMaxIntersections = 20;
// Every reported point lies within this distance (world units, = 1e-6 inch)
// of both segments; in practice the error is far smaller.
inline constexpr double kIntersectionTolerance = 1e-3;
// Segments that come this close (world units) meet: an end point or a
// grazing curve this near the other segment is reported as a touching point.
inline constexpr double kTouchDistance = 1e-6;
// Segments that stay this close (world units) along a shared stretch run along
// each other.
inline constexpr double kOverlapDistance = 1e-4;
// A shared stretch is reported as exactly this many points, evenly spread
// from one end of the stretch to the other (both ends included). A line meets
// a cubic at most 3 times and two cubics cross at most 9 times, so a count of
// kOverlapPoints is never a set of single crossings. A shared stretch shorter
// than kIntersectionTolerance is reported as one point, its middle.
inline constexpr int kOverlapPoints = 10;

// param1[i] is the parameter (0..1) of points[i] on the first curve of the
// pair: on `a` when `a` is a cubic, otherwise on `b`; it is filled when either
// segment is a cubic. param2[i] is the parameter on `b` and is filled only when
// both are cubics. Entries not filled are 0. Lines carry no parameters: their
// points are the parameters the callers need.
struct IntersectionResult {
  int16_t count = 0;
  PointXY points[kMaxIntersections];
  double param1[kMaxIntersections];
  double param2[kMaxIntersections];
};

// The points where `a` and `b` meet, ordered along `a`, stored in `result`;
// returns their count. Crossings, touching at end points (a vertex of one on
// the other, two segments sharing an end) and tangential contact all count,
// each once. Two segments that run along each other report kOverlapPoints
// points along the shared stretch.
int IntersectSegments(IntersectionResult& result, const Segment& a, const Segment& b);

// The piece of the cubic between t0 and t1 as a cubic in segment order (start
// at t0, end at t1, then the controls); t0 > t1 gives the piece reversed.
void SubCurve(Segment& out, const Segment& curve, double t0, double t1);
// The point at parameter t of the cubic given by its points in segment order
// (the kind is not looked at).
void CurvePoint(PointXY& out, const Segment& curve, double t);

}  // namespace orv
