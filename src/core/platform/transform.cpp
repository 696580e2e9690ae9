/*
 * Derives bounding boxes for records kept in heap blocks. UpdateExtents computes one box from the
 * nodes and stores it twice; RecordExtents looks only at the stored box, so it is current only if
 * the box was updated after the last change to the nodes. ListExtents merges the world boxes of a
 * list.
 */
#include "platform/transform.h"

#include <algorithm>
#include <cmath>

#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "platform/numeric.h"

namespace orv {

void UpdateExtents(HandleHeap& heap, ObjectHandle record) {
  if (!IsWellFormedRecord(heap.Bytes(record))) return;
  const Box16 b = LocalBoxOfNodes(heap.Bytes(record));
  RecordRef r(heap.Data(record));
  r.SetBox(b);
  r.SetBox2(b);
}

bool RecordExtents(const HandleHeap& heap, ObjectHandle record, WorldBox& box) {
  if (heap.Size(record) < rec::kHeaderSize) return false;
  const uint8_t* p = heap.Data(record);
  const double sx = LoadF64(p + rec::kXScale), sy = LoadF64(p + rec::kYScale);
  const double ox = LoadI32(p + rec::kXOffset), oy = LoadI32(p + rec::kYOffset);
  // With a stored x range of 10 to 30, scale -0.5 and offset 100, x1 is 95 and x2 is 85.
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
    // An unusable entry is skipped and does not end the list.
    if (!RecordExtents(heap, HandleAt(heap, list, i), b)) continue;
    // The first box is copied whole, since merging with the zeroed start value would pull in the
    // origin.
    if (!any) {
      all = b;
      any = true;
    } else {
      all.minX = std::min(all.minX, b.minX);
      all.minY = std::min(all.minY, b.minY);
      all.maxX = std::max(all.maxX, b.maxX);
      all.maxY = std::max(all.maxY, b.maxY);
    }
  }
  if (any) box = all;
  return any;
}

}  // namespace orv
