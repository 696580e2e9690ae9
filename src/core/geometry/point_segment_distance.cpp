#include "geometry/point_segment_distance.h"

#include <algorithm>
#include <cmath>

namespace orv {

double PointSegmentDistanceSq(int16_t px, int16_t py, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  const double ex = static_cast<double>(x0) - px,
               ey = static_cast<double>(y0) - py;  // from P to the segment's start
  const double len2 = dx * dx + dy * dy;
  if (std::sqrt(len2) > 1e-6) {
    const double s = std::clamp(-(ex * dx + ey * dy) / len2, 0.0, 1.0);
    const double fx = ex + s * dx, fy = ey + s * dy;
    return fx * fx + fy * fy;
  }
  return ex * ex + ey * ey;
}

}  // namespace orv
