#pragma once
// Geometry of records: extents of records and lists in world units.
#include <cstdint>

#include "platform/handle_heap.h"

namespace orv {

struct WorldBox {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Recomputes a record's two local boxes from its points and control points.
void UpdateExtents(HandleHeap& heap, ObjectHandle record);
// The box of a record in world units (its stored box through scale and
// offset). False when the handle does not name a record.
bool RecordExtents(const HandleHeap& heap, ObjectHandle record, WorldBox& box);
// The box of all records named in a zero-terminated handle block, in world
// units. False, with the box untouched, when the block names none.
bool ListExtents(const HandleHeap& heap, ObjectHandle list, WorldBox& box);

}  // namespace orv
