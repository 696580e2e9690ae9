#pragma once
// The transform library: 3 x 3 matrices for row vectors, point and rectangle
// mapping, device-point flattening of curves and the extents of curves. The segment operations (intersection,
// sub-curves) are in geometry/segments.h; the extents of records are in model/record_extents.h.
//
// Matrix layout: nine doubles, row-major, for row vectors p' = p * M:
//   x' = x * m[0] + y * m[3] + m[6]
//   y' = x * m[1] + y * m[4] + m[7]
// m[2], m[5], m[8] stay 0, 0, 1. Callers copy matrices as 72-byte blocks and
// read m[0], m[1], m[3], m[4], m[6], m[7] directly.
//
// Every Mat* step is applied after the steps already in the matrix
// (M := M * S), so building "identity, scale, mirror, rotate, translate" maps a
// point through the scale first and the translation last.
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace orv {

struct PointXY {
  double x = 0, y = 0;
  bool operator==(const PointXY&) const = default;
};

struct DevicePoint {
  int16_t x = 0, y = 0;
  bool operator==(const DevicePoint&) const = default;
};

struct Matrix {
  double m[9];
};
static_assert(sizeof(Matrix) == 72, "matrices are copied as 72-byte blocks");
static_assert(std::is_trivially_copyable_v<Matrix>);

void MatIdentity(Matrix& m);
void MatScale(Matrix& m, double sx, double sy);
// Reflection about the y axis: x -> -x (the design reads right to left, as
// seen from the back of the material).
void MatMirror(Matrix& m);
// Rotation by `degrees`, counter-clockwise with y pointing up; a negative
// `sense` turns clockwise instead (the program always passes 1). Multiples of
// 90 degrees are exact: a quarter turn maps (x, y) to (-y, x) with no rounding
// residue.
void MatRotate(Matrix& m, double degrees, int16_t sense);
void MatTranslate(Matrix& m, double tx, double ty);
// r = inverse of m; m and r may be the same object. False when m is singular
// or not finite: r is then the identity, so a caller that goes on anyway maps
// points to finite values rather than NaNs.
bool MatInvert(const Matrix& m, Matrix& r);

void MatApply(const Matrix& m, double& x, double& y);
PointXY MatApplyCopy(const Matrix& m, double x, double y);
// The mapped point rounded half away from zero to whole device units, each
// coordinate clamped to the 16-bit range (a non-finite one becomes 0).
void MatApplyDevice(const Matrix& m, double x, double y, DevicePoint& out);
// Maps the rectangle with corners (x1, y1) and (x2, y2) and returns the box of
// its image ordered so that x1 <= x2 and y1 <= y2. All four corners are
// mapped, so the box stays whole under any rotation, not only quarter turns.
void MatApplyRect(const Matrix& m, double& x1, double& y1, double& x2, double& y2);

// One cubic in device units to flatten: start, end, first and second control
// point, the flatness (device units; 0 or less counts as 1) and the number of
// points the call produced.
struct DeviceBezier {
  DevicePoint start, end, c1, c2;
  int16_t flatness = 1;
  int16_t count = 0;
};
inline constexpr int16_t kMaxDeviceBezierPoints = 1024;
// The points that follow `start` along the curve, the last one exactly `end`;
// block.count is set to their number (at least 1). The curve is evaluated at n
// equal parameter steps with n the smallest count for which the chords stay
// within the flatness of the curve before rounding: a chord over a parameter
// step h deviates at most h^2 / 8 * max|B''|, and max|B''| <= 6 * the larger of
// |start - 2 c1 + c2| and |c1 - 2 c2 + end|. Rounding to device units adds at
// most half a unit per coordinate. n is capped at kMaxDeviceBezierPoints, and
// consecutive points that round to the same device point are given once.
std::vector<DevicePoint> FlattenDeviceBezier(DeviceBezier& block);

struct WorldBox {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Grows `box` to hold `other`; the first box taken (while `any` is false)
// replaces it.
void UniteBoxes(WorldBox& box, const WorldBox& other, bool& any);

// Extremes of one coordinate of a cubic over [0, 1], from the roots of its
// derivative.
void CubicRange(double p0, double p1, double p2, double p3, double& lo, double& hi);
// The local extent of one coordinate of a cubic in whole local units (its
// extremes rounded outwards, within its control points): the one rule for
// every stored box.
void CurveLocalExtent(int16_t p0, int16_t c1, int16_t c2, int16_t p3, int16_t& lo, int16_t& hi);

}  // namespace orv
