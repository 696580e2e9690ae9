#pragma once
// Flattening one cubic Bezier into points within a tolerance, by forward
// differencing at a uniform parameter step. Usage:
//
//   BezierFlattener f{p0, p1, p2, p3};
//   BezierFlattenBegin(f, tolerance);
//   while (BezierFlattenNext(f)) Emit(f.out);
//   Emit(f.p3);  // the caller emits the exact end point itself
//
// A curve of n steps yields n - 1 intermediate points. The step counts are
// part of the output (router files depend on them), so they follow one fixed
// rule: a power of two, never fewer when the tolerance tightens.
#include <cstdint>

#include "geometry/transform.h"

namespace orv {

struct BezierFlattener {
  PointXY p0, p1, p2, p3;  // start, first control, second control, end
  int16_t remaining = 0;   // steps still to deliver
  PointXY cur;             // last point reached by stepping
  PointXY d1, d2, d3;      // first, second and third forward differences
  PointXY out;             // the point delivered by the last step
};

// The most steps one curve is ever given.
inline constexpr int16_t kMaxFlattenSteps = 16384;

// Chooses the step count for `tolerance` (caller's units, meant to be
// positive), sets up the differences and returns the count; 0 for a curve
// that ends where it starts, which delivers no intermediate points.
int16_t BezierFlattenBegin(BezierFlattener& f, double tolerance);
// Delivers the next point in f.out and returns the steps left; the call that
// returns 0 leaves exactly p3 in f.out.
int16_t BezierFlattenNext(BezierFlattener& f);

// Flatness of M between A and B: the larger coordinate of M's offset from its
// projection on the line AB (maximum norm).
double MidpointDeviation(PointXY a, PointXY m, PointXY b);

}  // namespace orv
