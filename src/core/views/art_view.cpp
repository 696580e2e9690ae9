#include "views/art_view.h"

#include <algorithm>
#include <cmath>

namespace orv {

double LogicalPerPixel(const ArtView& v) {
  const double sx = std::abs(static_cast<double>(v.view.extentX)) / std::max(1, v.viewportWidth);
  const double sy = std::abs(static_cast<double>(v.view.extentY)) / std::max(1, v.viewportHeight);
  return std::max({sx, sy, 1e-9});
}

PointXY LogicalToDevice(const ArtView& v, double lx, double ly) {
  const double k = 1.0 / LogicalPerPixel(v);
  return {(lx - v.view.originX) * k, v.viewportHeight - (ly - v.view.originY) * k};
}

LogicalPoint DeviceToLogical(const ArtView& v, int px, int py) {
  const double k = LogicalPerPixel(v);
  return {static_cast<int>(std::lround(v.view.originX + px * k)),
          static_cast<int>(std::lround(v.view.originY + (v.viewportHeight - py) * k))};
}

}  // namespace orv
