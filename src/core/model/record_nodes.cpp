#include "model/record_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/numeric.h"
#include "model/object_record.h"

namespace orv {

namespace {

// Number of bytes that `count` whole nodes take at the start of `b`, or 0.
size_t WholeNodesSize(std::span<const uint8_t> b, uint16_t count) {
  size_t at = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (b.size() - at < kNodeSize) return 0;
    const size_t size = (b[at] & NF_CURVE) ? kCurveNodeSize : kNodeSize;
    if (b.size() - at < size) return 0;
    at += size;
  }
  return at == b.size() ? at : 0;
}

// True when `at` is the offset of a node of the record (or its end).
bool IsNodeBoundary(const uint8_t* p, size_t used, size_t at) {
  size_t off = rec::kHeaderSize;
  while (off < used && off < at) off += (p[off] & NF_CURVE) ? kCurveNodeSize : kNodeSize;
  return off == at;
}

constexpr size_t kGrowSlack = 10 * kNodeSize;

ObjectHandle InsertBytes(HandleHeap& heap, ObjectHandle record, std::optional<size_t> where,
                         std::span<const uint8_t> nodes, uint16_t nodeCount) {
  // Records in memory are ours and already whole; only the header's sizes are
  // checked here, so that appending node by node stays linear.
  const std::span<const uint8_t> cur = heap.Bytes(record);
  if (cur.size() < rec::kHeaderSize || nodeCount == 0) return 0;
  const size_t used = LoadU16(cur.data() + rec::kUsedSize);
  const uint16_t count = LoadU16(cur.data() + rec::kNodeCount);
  if (used < rec::kHeaderSize || used > cur.size()) return 0;
  const size_t len = WholeNodesSize(nodes, nodeCount);
  if (len == 0) return 0;
  const size_t at = where.value_or(used);
  if (at != rec::kHeaderSize && at != used && !IsNodeBoundary(cur.data(), used, at)) return 0;
  if (used + len > rec::kMaxSize || size_t{count} + nodeCount > 0xFFFF) return 0;

  if (used + len > heap.Size(record)) {
    const size_t grown = std::min(rec::kMaxSize, used + len + kGrowSlack);
    if (!heap.Resize(record, grown)) return 0;
  }
  uint8_t* p = heap.Data(record);
  std::memmove(p + at + len, p + at, used - at);
  std::memcpy(p + at, nodes.data(), len);
  StoreU16(p + rec::kNodeCount, static_cast<uint16_t>(count + nodeCount));
  StoreU16(p + rec::kUsedSize, static_cast<uint16_t>(used + len));
  StoreU16(p + rec::kAllocSize, static_cast<uint16_t>(heap.Size(record)));
  return record;
}

struct PointD {
  double x, y;
};

// Twice the signed area of the first contour in world coordinates, curves
// sampled finely enough for the sign to be right.
double FirstContourArea2(std::span<const uint8_t> b) {
  const std::vector<Node> nodes = ReadNodes(b);
  if (nodes.size() < 2) return 0;
  const double sx = LoadF64(b.data() + rec::kXScale), sy = LoadF64(b.data() + rec::kYScale);
  std::vector<PointD> pts;
  pts.push_back({static_cast<double>(nodes[0].x), static_cast<double>(nodes[0].y)});
  for (size_t i = 1; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.flags & NF_MOVE) break;
    if (n.IsCurve()) {
      const PointD p0 = pts.back();
      const PointD p1{static_cast<double>(n.c1x), static_cast<double>(n.c1y)},
          p2{static_cast<double>(n.c2x), static_cast<double>(n.c2y)};
      const PointD p3{static_cast<double>(n.x), static_cast<double>(n.y)};
      constexpr int kSteps = 16;
      for (int k = 1; k < kSteps; ++k) {
        const double t = k / static_cast<double>(kSteps), u = 1 - t;
        const double a = u * u * u, bq = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        pts.push_back(
            {a * p0.x + bq * p1.x + c * p2.x + d * p3.x, a * p0.y + bq * p1.y + c * p2.y + d * p3.y});
      }
    }
    pts.push_back({static_cast<double>(n.x), static_cast<double>(n.y)});
  }
  double area2 = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) area2 += pts[i].x * pts[i + 1].y - pts[i + 1].x * pts[i].y;
  area2 += pts.back().x * pts[0].y - pts[0].x * pts.back().y;
  return area2 * sx * sy;  // local to world: a mirrored scale turns the sense
}

}  // namespace

ObjectHandle AppendNodeBytes(HandleHeap& heap, ObjectHandle record, std::span<const uint8_t> nodes,
                             uint16_t nodeCount) {
  return InsertBytes(heap, record, std::nullopt, nodes, nodeCount);
}

ObjectHandle InsertNodeBytes(HandleHeap& heap, ObjectHandle record, size_t at, std::span<const uint8_t> nodes,
                             uint16_t nodeCount) {
  return InsertBytes(heap, record, at, nodes, nodeCount);
}

uint8_t ContourCode(const HandleHeap& heap, ObjectHandle record) {
  const std::span<const uint8_t> b = heap.Bytes(record);
  const std::vector<Node> nodes = ReadNodes(b);
  if (nodes.size() < 2) return CONTOUR_OPEN;
  const Node& first = nodes.front();
  const Node& last = nodes.back();
  if (first.x != last.x || first.y != last.y) return CONTOUR_OPEN;
  const uint8_t carried = first.flags & NF_CONTOUR_MASK;
  if (carried == CONTOUR_INNER || carried == CONTOUR_OUTER) return carried;
  return FirstContourArea2(b) >= 0 ? CONTOUR_OUTER : CONTOUR_INNER;
}

void AdjustMovedPoint(HandleHeap& heap, ObjectHandle record, double& lx, double& ly) {
  if (!std::isfinite(lx)) lx = 0;
  if (!std::isfinite(ly)) ly = 0;
  if (FitsInt16(lx) && FitsInt16(ly)) return;
  const std::span<const uint8_t> cur = heap.Bytes(record);
  if (!IsWellFormedRecord(cur)) {
    lx = RoundToInt16(lx);
    ly = RoundToInt16(ly);
    return;
  }
  // Coarser by powers of two until the point fits; a point too far away for
  // any sane scale is clamped instead.
  double factor = 1;
  while ((!FitsInt16(lx / factor) || !FitsInt16(ly / factor)) && factor < 65536) factor *= 2;
  const std::vector<Node> nodes = ReadNodes(cur);
  RecordRef r(heap.Data(record));
  r.SetXScale(r.XScale() * factor);
  r.SetYScale(r.YScale() * factor);
  for (Node n : nodes) {
    n.x = RoundToInt16(n.x / factor);
    n.y = RoundToInt16(n.y / factor);
    n.c1x = RoundToInt16(n.c1x / factor);
    n.c1y = RoundToInt16(n.c1y / factor);
    n.c2x = RoundToInt16(n.c2x / factor);
    n.c2y = RoundToInt16(n.c2y / factor);
    r.StoreNode(n);
  }
  auto shrink = [&](Box16 bx) {
    return Box16{RoundToInt16(bx.xmin / factor), RoundToInt16(bx.ymin / factor),
                 RoundToInt16(bx.xmax / factor), RoundToInt16(bx.ymax / factor)};
  };
  r.SetBox(shrink(r.Box()));
  r.SetBox2(shrink(r.Box2()));
  lx /= factor;
  ly /= factor;
  if (!FitsInt16(lx)) lx = RoundToInt16(lx);
  if (!FitsInt16(ly)) ly = RoundToInt16(ly);
}

}  // namespace orv
