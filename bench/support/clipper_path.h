#pragma once
// A record's outline as a Clipper path, for the benchmarks whose floor is
// Clipper on the same contours: world points in hundredths of a world unit,
// curves flattened to within a quarter of a world unit.
#include <cmath>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "base/bytes.h"
#include "geometry/bezier_flattener.h"
#include "model/object_record.h"

namespace orv::bench {

// `closingPoint`: whether a closed outline's last point (its first again) is kept.
inline ClipperLib::Path FlattenedPath(const HandleHeap& heap, ObjectHandle h, bool closingPoint = true) {
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(h));
  ClipperLib::Path path;
  if (nodes.empty()) return path;
  const uint8_t* p = heap.Data(h);
  const double sx = LoadF64(p + rec::kXScale), sy = LoadF64(p + rec::kYScale);
  const double ox = LoadI32(p + rec::kXOffset), oy = LoadI32(p + rec::kYOffset);
  const auto world = [&](int16_t x, int16_t y) { return PointXY{x * sx + ox, y * sy + oy}; };
  const auto emit = [&](PointXY q) { path.emplace_back(std::llround(q.x * 100), std::llround(q.y * 100)); };
  PointXY at = world(nodes[0].x, nodes[0].y);
  emit(at);
  for (size_t i = 1; i < nodes.size(); ++i) {
    const PointXY q = world(nodes[i].x, nodes[i].y);
    if (nodes[i].IsCurve()) {
      BezierFlattener f{
          at, world(nodes[i].c1x, nodes[i].c1y), world(nodes[i].c2x, nodes[i].c2y), q, 0, {}, {}, {}, {}, {}};
      BezierFlattenBegin(f, 0.25 / std::numbers::sqrt2);
      while (BezierFlattenNext(f)) emit(f.out);
    }
    if (closingPoint || i + 1 < nodes.size()) emit(q);
    at = q;
  }
  return path;
}

}  // namespace orv::bench
