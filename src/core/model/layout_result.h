#pragma once
// What the job layout last computed, kept with the document it lays out.
#include <cstdint>

#include "geometry/transform.h"

namespace orv {

// A box in job coordinates, world units.
struct LayoutBox {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  double Width() const { return xmax - xmin; }
  double Height() const { return ymax - ymin; }
};

// What BuildJobLayout computes; recomputed whole, never updated in place.
struct JobLayout {
  // Design world units to job coordinates, and on to display units.
  Matrix jobMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Matrix jobInverse{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Matrix viewMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Matrix viewInverse{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  LayoutBox jobExtents;  // the bordered job plus the end gap
  LayoutBox jobBox;      // the design alone
  double displayScale = 1.0;
  int16_t displayOriginX = 0, displayOriginY = 0;
  int16_t displayExtentX = 0, displayExtentY = 0;
};

inline constexpr double kDisplayLimit = 32767.0;

}  // namespace orv
