/*
 * Turns a stored record into what can be drawn or hit. One function maps nodes through the
 * record's own scale and offset and the view matrix, flattening curves and cutting long lines as
 * it goes. The other takes only the stored box along the same path and on to pixels, without
 * reading nodes.
 */
#include "views/record_polylines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/bytes.h"
#include "model/object_record.h"

namespace orv {

// Pixel inches of 0.0025 give trunc(2.5) + 1 = 3; the added 1 keeps the result above zero at the
// closest zoom.
int ArtFlatness(const ArtView& v) { return static_cast<int>(v.pixelInches * 1000.0) + 1; }

void WalkRecordPolylines(std::span<const uint8_t> bytes, const Matrix& viewMatrix, int flatness,
                         size_t maxPoints, const PolylineSink& sink) {
  const std::vector<Node> nodes = ReadNodes(bytes);
  if (nodes.empty()) return;
  const uint8_t* b = bytes.data();
  const double sx = LoadF64(b + rec::kXScale), sy = LoadF64(b + rec::kYScale);
  const double ox = LoadI32(b + rec::kXOffset), oy = LoadI32(b + rec::kYOffset);
  auto logical = [&](int16_t lx, int16_t ly) {
    const PointXY p = MatApplyCopy(viewMatrix, lx * sx + ox, ly * sy + oy);
    // Clamped to the 16-bit range because curve points are cast to int16_t below. The cast then
    // drops the fraction toward zero.
    return LogicalPoint{static_cast<int>(std::clamp(p.x, -32768.0, 32767.0)),
                        static_cast<int>(std::clamp(p.y, -32768.0, 32767.0))};
  };
  // With a limit of 1, each flush would meet a single point and drop it, and nothing would reach
  // the sink.
  maxPoints = std::max<size_t>(maxPoints, 2);
  std::vector<LogicalPoint> line;
  line.reserve(std::min<size_t>(maxPoints, 256));
  auto flush = [&] {
    // The sink sees `line` itself, which is cleared right after, so it has to copy what it wants
    // to keep.
    if (line.size() >= 2) sink(line);
    line.clear();
  };
  auto add = [&](LogicalPoint p) {
    if (line.size() == maxPoints) {
      const LogicalPoint last = line.back();
      flush();
      // Repeating the last point leaves no gap: at a limit of 1600, a run of 1601 points comes out
      // as 1600 and 2.
      line.push_back(last);
    }
    line.push_back(p);
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    const LogicalPoint p = logical(n.x, n.y);
    // The first node starts a polyline even without NF_MOVE.
    if (i == 0 || (n.flags & NF_MOVE)) {
      flush();
      line.push_back(p);
      continue;
    }
    if (n.IsCurve() && !line.empty()) {
      auto dev = [](LogicalPoint q) {
        return DevicePoint{static_cast<int16_t>(q.x), static_cast<int16_t>(q.y)};
      };
      DeviceBezier curve{dev(line.back()),
                         dev(p),
                         dev(logical(n.c1x, n.c1y)),
                         dev(logical(n.c2x, n.c2y)),
                         static_cast<int16_t>(std::clamp(flatness, 1, 32767)),
                         0};
      for (const DevicePoint& q : FlattenDeviceBezier(curve)) add({q.x, q.y});
    } else {
      add(p);
    }
  }
  flush();
}

DeviceRect RecordDeviceBox(std::span<const uint8_t> bytes, const Matrix& viewMatrix, const ArtView& v) {
  const uint8_t* b = bytes.data();
  const double sx = LoadF64(b + rec::kXScale), sy = LoadF64(b + rec::kYScale);
  const double ox = LoadI32(b + rec::kXOffset), oy = LoadI32(b + rec::kYOffset);
  double x1 = LoadI16(b + rec::kBox) * sx + ox, y1 = LoadI16(b + rec::kBox + 2) * sy + oy;
  double x2 = LoadI16(b + rec::kBox + 4) * sx + ox, y2 = LoadI16(b + rec::kBox + 6) * sy + oy;
  MatApplyRect(viewMatrix, x1, y1, x2, y2);
  // The y axis flips on the way to pixels, so the corners are ordered again by min and max below.
  const PointXY a = LogicalToDevice(v, std::trunc(x1), std::trunc(y1));
  const PointXY c = LogicalToDevice(v, std::trunc(x2), std::trunc(y2));
  DeviceRect r{
      static_cast<int>(std::floor(std::min(a.x, c.x))), static_cast<int>(std::floor(std::min(a.y, c.y))),
      static_cast<int>(std::floor(std::max(a.x, c.x))), static_cast<int>(std::floor(std::max(a.y, c.y)))};
  // Edges at 12.2 and 12.9 both floor to 12, and the right one becomes 13.
  if (r.right == r.left) ++r.right;
  if (r.bottom == r.top) ++r.bottom;
  return r;
}

}  // namespace orv
