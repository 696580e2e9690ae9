#pragma once
// A record's outline as the art window draws it and the mouse finds it:
// polylines in logical units, curves flattened to about a pixel.
#include <cstddef>
#include <functional>
#include <span>

#include "geometry/transform.h"
#include "views/art_view.h"

namespace orv {

// The flatness curves are drawn with: trunc(pixel inches x 1000) + 1 logical units.
int ArtFlatness(const ArtView& v);

using PolylineSink = std::function<void(std::span<const LogicalPoint>)>;

// Walks the nodes of the record in `bytes` (a record that IsWellFormedRecord
// accepts): each point to world units (local x scale + offset), through
// `viewMatrix` to logical units, truncated. A node with NF_MOVE ends the
// polyline so far and starts a new one; a curve node is flattened from the
// previous point at `flatness`. A polyline that reaches `maxPoints` is handed
// over and the next one starts at its last point. Only polylines of two
// points or more reach `sink`.
void WalkRecordPolylines(std::span<const uint8_t> bytes, const Matrix& viewMatrix, int flatness,
                         size_t maxPoints, const PolylineSink& sink);

// The record's stored box (bytes 48-55) in pixels of the drawing area,
// ordered, and one pixel wider (higher) where it is zero pixels wide (high).
struct DeviceRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Meets(const DeviceRect& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
  bool operator==(const DeviceRect&) const = default;
};
DeviceRect RecordDeviceBox(std::span<const uint8_t> bytes, const Matrix& viewMatrix, const ArtView& v);

}  // namespace orv
