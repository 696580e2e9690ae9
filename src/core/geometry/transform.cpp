/*
 * Builds and applies affine matrices and reduces cubics to device points or extents. Each
 * transform step makes a small matrix, multiplies it onto the right of the caller's matrix and
 * stores the product back, so a matrix must be set to identity before its first step. Mapping
 * points, device points and rectangles goes through one routine that reads just the six affine
 * entries. No state is kept between calls; results leave through return values and reference
 * arguments.
 */
#include "geometry/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.h"

namespace orv {

namespace {

// The affine product a * b for row vectors: a's mapping, then b's.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  const double* x = a.m;
  const double* y = b.m;
  // The product goes into a separate matrix because the steps assign it back to the one passed as
  // a. The third column of both inputs is taken as 0, 0, 1 without being read.
  Matrix r;
  r.m[0] = x[0] * y[0] + x[1] * y[3];
  r.m[1] = x[0] * y[1] + x[1] * y[4];
  r.m[2] = 0;
  r.m[3] = x[3] * y[0] + x[4] * y[3];
  r.m[4] = x[3] * y[1] + x[4] * y[4];
  r.m[5] = 0;
  r.m[6] = x[6] * y[0] + x[7] * y[3] + y[6];
  r.m[7] = x[6] * y[1] + x[7] * y[4] + y[7];
  r.m[8] = 1;
  return r;
}

Matrix Linear(double m0, double m1, double m3, double m4) { return Matrix{{m0, m1, 0, m3, m4, 0, 0, 0, 1}}; }

// Sine and cosine with exact values at multiples of 90 degrees, so that quarter
// turns of the job layout map whole units to whole units.
void SinCosDegrees(double degrees, double& s, double& c) {
  const double quarters = degrees / 90.0;
  if (std::isfinite(quarters) && quarters == std::round(quarters)) {
    // Reducing modulo 4 before the cast keeps a huge angle within int range. For -90 degrees
    // quarters is -1, q is 1 and k is 3, which picks sine -1 and cosine 0.
    const int q = static_cast<int>(std::fmod(std::fabs(quarters), 4.0));
    const int k = quarters < 0 ? (4 - q) % 4 : q;
    static constexpr double kSin[4] = {0, 1, 0, -1};
    static constexpr double kCos[4] = {1, 0, -1, 0};
    s = kSin[k];
    c = kCos[k];
    return;
  }
  const double r = degrees * std::numbers::pi / 180.0;
  s = std::sin(r);
  c = std::cos(r);
}

}  // namespace

// Extremes of one coordinate of a cubic over [0, 1], from the roots of its
// derivative.
void CubicRange(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  lo = std::min(p0, p3);
  hi = std::max(p0, p3);
  // B'(t) / 3 = a t^2 + b t + c
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  double roots[2];
  int n = 0;
  // Without a quadratic term the derivative has the single root -c / b, and dividing by 2a would
  // blow up. With b zero too, the ends already hold the extremes.
  if (std::fabs(a) < 1e-12) {
    if (b != 0) roots[n++] = -c / b;
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const double s = std::sqrt(disc);
      roots[n++] = (-b + s) / (2 * a);
      roots[n++] = (-b - s) / (2 * a);
    }
  }
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    // The negated test also drops a NaN root. For 0, 100, 100, 0 the root is 0.5 and hi rises to
    // 75.
    if (!(t > 0 && t < 1)) continue;
    const double u = 1 - t;
    const double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

void CurveLocalExtent(int16_t p0, int16_t c1, int16_t c2, int16_t p3, int16_t& lo, int16_t& hi) {
  const int16_t ends[2] = {std::min(p0, p3), std::max(p0, p3)};
  lo = ends[0];
  hi = ends[1];
  // Controls between the ends keep the curve between them on this axis.
  if (c1 >= lo && c1 <= hi && c2 >= lo && c2 <= hi) return;
  double a = 0, b = 0;
  CubicRange(p0, c1, c2, p3, a, b);
  const int16_t hullLo = std::min({p0, c1, c2, p3}), hullHi = std::max({p0, c1, c2, p3});
  // The clamp keeps rounding residue from pushing the box past the control points, so the cast
  // fits 16 bits. With 0, 10, 10, 0 the peak of 7.5 becomes 8.
  lo = static_cast<int16_t>(std::clamp(std::floor(a), static_cast<double>(hullLo), static_cast<double>(lo)));
  hi = static_cast<int16_t>(std::clamp(std::ceil(b), static_cast<double>(hi), static_cast<double>(hullHi)));
}

void MatIdentity(Matrix& m) { m = Linear(1, 0, 0, 1); }

void MatScale(Matrix& m, double sx, double sy) { m = Multiply(m, Linear(sx, 0, 0, sy)); }

void MatMirror(Matrix& m) { m = Multiply(m, Linear(-1, 0, 0, 1)); }

void MatRotate(Matrix& m, double degrees, int16_t sense) {
  double s = 0, c = 1;
  // Turning the angle around keeps quarter turns exact in both senses; a sense of 0 counts as
  // positive.
  SinCosDegrees(sense < 0 ? -degrees : degrees, s, c);
  // x' = x c - y s, y' = x s + y c
  m = Multiply(m, Linear(c, s, -s, c));
}

void MatTranslate(Matrix& m, double tx, double ty) {
  Matrix t = Linear(1, 0, 0, 1);
  t.m[6] = tx;
  t.m[7] = ty;
  m = Multiply(m, t);
}

bool MatInvert(const Matrix& m, Matrix& r) {
  const double a = m.m[0], b = m.m[1], c = m.m[3], d = m.m[4], e = m.m[6], f = m.m[7];
  const double det = a * d - b * c;
  // The determinant is judged against the size of its own terms, so a uniform scale of 0.001 still
  // inverts although its determinant is just 1e-6.
  const double size = std::fabs(a * d) + std::fabs(b * c);
  const bool finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
                      std::isfinite(e) && std::isfinite(f) && std::isfinite(det);
  if (!finite || det == 0 || std::fabs(det) <= 1e-12 * size) {
    MatIdentity(r);
    return false;
  }
  Matrix inv = Linear(d / det, -b / det, -c / det, a / det);
  // The offset is the negated translation taken through the inverted linear part: scale 2 with
  // offset 10 gives scale 0.5 with offset -5.
  inv.m[6] = (f * c - e * d) / det;
  inv.m[7] = (e * b - f * a) / det;
  r = inv;
  return true;
}

void MatApply(const Matrix& m, double& x, double& y) {
  const double nx = x * m.m[0] + y * m.m[3] + m.m[6];
  const double ny = x * m.m[1] + y * m.m[4] + m.m[7];
  x = nx;
  y = ny;
}

PointXY MatApplyCopy(const Matrix& m, double x, double y) {
  MatApply(m, x, y);
  return {x, y};
}

void MatApplyDevice(const Matrix& m, double x, double y, DevicePoint& out) {
  MatApply(m, x, y);
  out = {RoundToInt16(x), RoundToInt16(y)};
}

void MatApplyRect(const Matrix& m, double& x1, double& y1, double& x2, double& y2) {
  // The corners are copied first because the loop overwrites the arguments with the growing box.
  const double xs[4] = {x1, x2, x1, x2};
  const double ys[4] = {y1, y1, y2, y2};
  for (int i = 0; i < 4; ++i) {
    const PointXY p = MatApplyCopy(m, xs[i], ys[i]);
    if (i == 0) {
      x1 = x2 = p.x;
      y1 = y2 = p.y;
    } else {
      x1 = std::min(x1, p.x);
      x2 = std::max(x2, p.x);
      y1 = std::min(y1, p.y);
      y2 = std::max(y2, p.y);
    }
  }
}

std::vector<DevicePoint> FlattenDeviceBezier(DeviceBezier& block) {
  const double x0 = block.start.x, y0 = block.start.y;
  const double x1 = block.c1.x, y1 = block.c1.y;
  const double x2 = block.c2.x, y2 = block.c2.y;
  const double x3 = block.end.x, y3 = block.end.y;
  const double flatness = block.flatness > 0 ? block.flatness : 1;
  const double bend = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                               std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  // h^2 / 8 * 6 * bend <= flatness with h = 1 / n
  const double wanted = std::ceil(std::sqrt(0.75 * bend / flatness));
  const int n = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMaxDeviceBezierPoints)));

  std::vector<DevicePoint> points;
  points.reserve(static_cast<size_t>(n));
  DevicePoint last = block.start;
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    const DevicePoint p{RoundToInt16(b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3),
                        RoundToInt16(b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3)};
    if (p == last) continue;
    points.push_back(p);
    last = p;
  }
  // An inner point that rounds to the end is dropped so the end appears once; one removal is
  // enough because neighbours already differ.
  if (!points.empty() && points.back() == block.end) points.pop_back();
  points.push_back(block.end);
  block.count = static_cast<int16_t>(points.size());
  return points;
}

void UniteBoxes(WorldBox& box, const WorldBox& other, bool& any) {
  if (!any) {
    // The old contents are ignored here, so a default box does not pull the origin into the union.
    box = other;
    any = true;
    return;
  }
  box.minX = std::min(box.minX, other.minX);
  box.minY = std::min(box.minY, other.minY);
  box.maxX = std::max(box.maxX, other.maxX);
  box.maxY = std::max(box.maxY, other.maxY);
}

}  // namespace orv
