#include "model/record_extents.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/bytes.h"
#include "base/numeric.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_builder.h"

namespace orv {

void UpdateExtents(HandleHeap& heap, ObjectHandle record) {
  if (!IsWellFormedRecord(heap.Bytes(record))) return;
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(record));
  if (nodes.empty()) return;
  Box16 b{nodes[0].x, nodes[0].y, nodes[0].x, nodes[0].y};
  auto take = [](int16_t lo, int16_t hi, int16_t& mn, int16_t& mx) {
    mn = std::min(mn, lo);
    mx = std::max(mx, hi);
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.IsCurve() && i > 0) {
      const Node& p = nodes[i - 1];
      int16_t lo = 0, hi = 0;
      CurveLocalExtent(p.x, n.c1x, n.c2x, n.x, lo, hi);
      take(lo, hi, b.xmin, b.xmax);
      CurveLocalExtent(p.y, n.c1y, n.c2y, n.y, lo, hi);
      take(lo, hi, b.ymin, b.ymax);
    } else {
      take(n.x, n.x, b.xmin, b.xmax);
      take(n.y, n.y, b.ymin, b.ymax);
      if (n.IsCurve()) {  // a curve with nothing before it: keep its controls
        take(std::min(n.c1x, n.c2x), std::max(n.c1x, n.c2x), b.xmin, b.xmax);
        take(std::min(n.c1y, n.c2y), std::max(n.c1y, n.c2y), b.ymin, b.ymax);
      }
    }
  }
  RecordRef r(heap.Data(record));
  r.SetBox(b);
  r.SetBox2(b);
}

bool RecordExtents(const HandleHeap& heap, ObjectHandle record, WorldBox& box) {
  return RecordBytesExtents(heap.Bytes(record), box);
}

bool RecordBytesExtents(std::span<const uint8_t> record, WorldBox& box) {
  if (record.size() < rec::kHeaderSize) return false;
  const uint8_t* p = record.data();
  const double sx = LoadF64(p + rec::kXScale), sy = LoadF64(p + rec::kYScale);
  const double ox = LoadI32(p + rec::kXOffset), oy = LoadI32(p + rec::kYOffset);
  const double x1 = LoadI16(p + rec::kBox) * sx + ox, x2 = LoadI16(p + rec::kBox + 4) * sx + ox;
  const double y1 = LoadI16(p + rec::kBox + 2) * sy + oy, y2 = LoadI16(p + rec::kBox + 6) * sy + oy;
  // A mirrored scale turns the local box over.
  box.minX = RoundToInt32(std::floor(std::min(x1, x2)));
  box.maxX = RoundToInt32(std::ceil(std::max(x1, x2)));
  box.minY = RoundToInt32(std::floor(std::min(y1, y2)));
  box.maxY = RoundToInt32(std::ceil(std::max(y1, y2)));
  return true;
}

bool ListExtents(const HandleHeap& heap, ObjectHandle list, WorldBox& box) {
  bool any = false;
  WorldBox all;
  const uint32_t n = HandleCount(heap, list);
  for (uint32_t i = 0; i < n; ++i) {
    WorldBox b;
    if (RecordExtents(heap, HandleAt(heap, list, i), b)) UniteBoxes(all, b, any);
  }
  if (any) box = all;
  return any;
}

}  // namespace orv
