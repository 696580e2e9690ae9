#pragma once
// Squared distance from a device point to a device segment, for hit testing.
#include <cstdint>

namespace orv {

// Distance squared from (px, py) to the segment (x0, y0)-(x1, y1), all in
// 16-bit device coordinates; a segment of zero length is its start point.
double PointSegmentDistanceSq(int16_t px, int16_t py, int16_t x0, int16_t y0, int16_t x1, int16_t y1);

}  // namespace orv
