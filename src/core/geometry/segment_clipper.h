#pragma once
// Clipping line segments to an axis-aligned window, for screen drawing, move
// feedback and output. The window is the clipper's state: whoever draws or
// outputs owns one and sets it before each pass.
#include <cstdint>

namespace orv {

// Result bits of ClipWindow::ClipSegment, always naming the endpoints in the
// order the caller passed them.
inline constexpr int16_t kClipFirstMoved = 1;
inline constexpr int16_t kClipSecondMoved = 2;
inline constexpr int16_t kClipOutside = 4;  // the endpoints are then not to be used

enum ClipMode : int16_t {
  kClipTestOnly = 0,  // only tells whether the segment's box misses the window
  kClipInPlace = 1,   // moves endpoints onto the window border
};

class ClipWindow {
 public:
  void SetClipWindow(double xmin, double ymin, double xmax, double ymax) {
    xmin_ = xmin;
    ymin_ = ymin;
    xmax_ = xmax;
    ymax_ = ymax;
  }
  void SetClipLeft(double xmin) { xmin_ = xmin; }

  double XMin() const { return xmin_; }
  double YMin() const { return ymin_; }
  double XMax() const { return xmax_; }
  double YMax() const { return ymax_; }

  // Points on a window edge count as inside. Returns the moved bits (0 when
  // the segment lies inside) or kClipOutside. kClipTestOnly never changes the
  // endpoints and returns 0 or kClipOutside.
  int16_t ClipSegment(ClipMode mode, double& x1, double& y1, double& x2, double& y2) const;

  // 1 when the box (x1 <= x2, y1 <= y2) overlaps the window, else 0; boxes
  // that only touch an edge do not overlap.
  int BoxOverlapsWindow(double x1, double y1, double x2, double y2) const;

 private:
  double xmin_ = 0, ymin_ = 0, xmax_ = 0, ymax_ = 0;
};

}  // namespace orv
