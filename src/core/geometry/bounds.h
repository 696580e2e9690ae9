#pragma once
// The running box of points, in whatever units the caller's points have.
#include <algorithm>
#include <limits>

namespace orv {

// Empty (infinite bounds) until the first point is taken.
struct Bounds {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;

  void Take(double x, double y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // Any point with members x and y.
  template <class Point>
  void Take(const Point& p) {
    Take(p.x, p.y);
  }
  // Widens to hold another box (an empty one changes nothing).
  void Take(const Bounds& b) {
    minX = std::min(minX, b.minX);
    minY = std::min(minY, b.minY);
    maxX = std::max(maxX, b.maxX);
    maxY = std::max(maxY, b.maxY);
  }
  bool Empty() const { return !(minX <= maxX && minY <= maxY); }
  // Whether the box lies within `outer` grown by `tolerance` on every side;
  // touching its edges counts as within.
  bool Within(const Bounds& outer, double tolerance = 0) const {
    return minX >= outer.minX - tolerance && minY >= outer.minY - tolerance &&
           maxX <= outer.maxX + tolerance && maxY <= outer.maxY + tolerance;
  }
};

}  // namespace orv
