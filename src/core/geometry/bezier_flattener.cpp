#include "geometry/bezier_flattener.h"

#include <algorithm>
#include <cmath>

// Step count. The curve is halved level by level, always following the half
// whose midpoint strays further from its chord; the search stops when two
// successive levels are both within tolerance, and the curve then gets half
// the number of pieces of the last level, at a uniform parameter step. Since
// the path of halves does not depend on the tolerance, a tighter tolerance can
// only stop the search later: counts are powers of two and never drop.

namespace orv {

namespace {

// The search doubles n once per level and the result is n / 2, so fifteen
// levels give at most 16384 steps: the largest power of two that a signed
// 16-bit count holds. The bound also ends the search for a tolerance that is
// zero, negative or not a number.
constexpr int kMaxSearchLevels = 15;
static_assert((1 << kMaxSearchLevels) / 2 == kMaxFlattenSteps);

PointXY Add(PointXY a, PointXY b) { return {a.x + b.x, a.y + b.y}; }
PointXY Sub(PointXY a, PointXY b) { return {a.x - b.x, a.y - b.y}; }
PointXY Mul(double s, PointXY a) { return {s * a.x, s * a.y}; }

struct PowerForm {
  PointXY p0, c1, c2, c3;
  PointXY At(double t) const {
    return {p0.x + t * (c1.x + t * (c2.x + t * c3.x)), p0.y + t * (c1.y + t * (c2.y + t * c3.y))};
  }
};

}  // namespace

double MidpointDeviation(PointXY a, PointXY m, PointXY b) {
  const PointXY d = Sub(b, a), am = Sub(m, a);
  const double s = (d.x == 0 && d.y == 0) ? 0.0 : (am.x * d.x + am.y * d.y) / (d.x * d.x + d.y * d.y);
  const PointXY e = Sub(am, Mul(s, d));
  return std::max(std::fabs(e.x), std::fabs(e.y));
}

int16_t BezierFlattenBegin(BezierFlattener& f, double tolerance) {
  if (f.p3 == f.p0) {
    f.remaining = 0;
    f.cur = f.p0;
    return 0;
  }
  const PowerForm curve{f.p0, Mul(3, Sub(f.p1, f.p0)), Mul(3, Add(Sub(f.p0, Mul(2, f.p1)), f.p2)),
                        Sub(Add(Mul(3, Sub(f.p1, f.p2)), f.p3), f.p0)};

  int n = 1;
  PointXY a = f.p0, b = f.p3;
  double tm = 0.5, h = 0.5;
  PointXY m = curve.At(0.5);
  double prev = 2 * tolerance;
  for (int level = 0; level < kMaxSearchLevels; ++level) {
    const double dev = MidpointDeviation(a, m, b);
    if (dev <= tolerance && prev <= tolerance) break;
    prev = dev;
    n *= 2;
    h /= 2;
    const PointXY m1 = curve.At(tm - h), m2 = curve.At(tm + h);
    if (MidpointDeviation(a, m1, m) >= MidpointDeviation(m, m2, b)) {
      b = m;
      m = m1;
      tm -= h;
    } else {
      a = m;
      m = m2;
      tm += h;
    }
  }
  n = std::max(n / 2, 1);

  const double d = 1.0 / n;
  const double dd = d * d, ddd = dd * d;
  f.d1 = Add(Add(Mul(d, curve.c1), Mul(dd, curve.c2)), Mul(ddd, curve.c3));
  f.d2 = Add(Mul(2 * dd, curve.c2), Mul(6 * ddd, curve.c3));
  f.d3 = Mul(6 * ddd, curve.c3);
  f.cur = f.p0;
  f.remaining = static_cast<int16_t>(n);
  return f.remaining;
}

int16_t BezierFlattenNext(BezierFlattener& f) {
  const int16_t k = f.remaining;
  if (k > 1) {
    f.remaining = static_cast<int16_t>(k - 1);
    f.cur = Add(f.cur, f.d1);
    f.d1 = Add(f.d1, f.d2);
    f.d2 = Add(f.d2, f.d3);
    f.out = f.cur;
    return f.remaining;
  }
  f.remaining = 0;
  f.out = f.p3;
  return 0;
}

}  // namespace orv
