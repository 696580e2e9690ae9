#include "geometry/segment_clipper.h"

#include <utility>

namespace orv {

int16_t ClipWindow::ClipSegment(ClipMode mode, double& x1, double& y1, double& x2, double& y2) const {
  // Work on copies ordered first in x, then in y; `swapped` remembers whether
  // a and b stand for the caller's endpoints in reverse.
  double ax = x1, ay = y1, bx = x2, by = y2;
  bool swapped = false;
  int16_t moved = 0;
  const auto markA = [&] { moved |= swapped ? kClipSecondMoved : kClipFirstMoved; };
  const auto markB = [&] { moved |= swapped ? kClipFirstMoved : kClipSecondMoved; };
  const auto swapEnds = [&] {
    std::swap(ax, bx);
    std::swap(ay, by);
    swapped = !swapped;
  };

  if (bx < ax) swapEnds();
  if (ax > xmax_ || bx < xmin_) return kClipOutside;
  if (mode == kClipInPlace) {
    // The rejection above leaves bx >= xmin_, so the first cut divides by a
    // nonzero width. The second cut could meet a zero width only in a window
    // set with xmin > xmax, inside which nothing lies.
    if (ax < xmin_) {
      ay += (by - ay) * (xmin_ - ax) / (bx - ax);
      ax = xmin_;
      markA();
    }
    if (bx > xmax_) {
      if (bx == ax) return kClipOutside;
      by += (by - ay) * (xmax_ - bx) / (bx - ax);
      bx = xmax_;
      markB();
    }
  }

  if (by < ay) swapEnds();
  if (ay > ymax_ || by < ymin_) return kClipOutside;
  if (mode != kClipInPlace) return 0;
  if (ay < ymin_) {
    ax += (bx - ax) * (ymin_ - ay) / (by - ay);
    ay = ymin_;
    markA();
  }
  if (by > ymax_) {
    if (by == ay) return kClipOutside;
    bx += (bx - ax) * (ymax_ - by) / (by - ay);
    by = ymax_;
    markB();
  }

  if (swapped) swapEnds();
  x1 = ax;
  y1 = ay;
  x2 = bx;
  y2 = by;
  return moved;
}

int ClipWindow::BoxOverlapsWindow(double x1, double y1, double x2, double y2) const {
  return (x1 < xmax_ && x2 > xmin_ && y2 > ymin_ && y1 < ymax_) ? 1 : 0;
}

}  // namespace orv
