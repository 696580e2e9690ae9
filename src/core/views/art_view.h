#pragma once
// The art window's view: which part of the job, in logical units, the
// drawing area shows and how logical units map to its pixels.
//
// Coordinate chain: world units (thousandths of an inch) -> the layout's
// view matrix -> logical units (16-bit; world units / DisplayScale, y up)
// -> pixels of the drawing area (y down, (0, 0) its top left corner). The
// mapping is isotropic: one scale for both axes, the view's lower left
// corner at the area's bottom left.
#include <cstdint>
#include <optional>

#include "edit/zoom_history.h"
#include "geometry/transform.h"

namespace orv {

struct LogicalPoint {
  int x = 0, y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

struct ArtView {
  ViewRect view;  // what is shown, logical units
  // The drawing area: its size and, inside the main window's client area,
  // its left and bottom edges; pixels.
  int viewportWidth = 1, viewportHeight = 1;
  int placeLeft = 0, placeBottom = 0;
  int pixelSize = 1;           // logical units per pixel, at least 1
  double pixelInches = 0.001;  // average logical units per pixel x 0.001
  // Saved on the first entry into the zoom tool, restored by Unzoom.
  std::optional<ViewRect> unzoomed;
};

// Logical units per pixel of the isotropic mapping (the larger of the two
// axes' ratios, so the whole view fits the area).
double LogicalPerPixel(const ArtView& v);

// The mapping of the art window (ApplyArtMapping): a logical point to the
// drawing area's pixels, unrounded.
PointXY LogicalToDevice(const ArtView& v, double lx, double ly);
// A pixel of the drawing area to logical units (rounded to the nearest).
LogicalPoint DeviceToLogical(const ArtView& v, int px, int py);

}  // namespace orv
