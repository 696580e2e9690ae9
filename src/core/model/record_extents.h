#pragma once
// The boxes of records and lists of records, in local and world units.
#include <cstdint>
#include <span>

#include "base/handle_heap.h"
#include "geometry/transform.h"

namespace orv {

// Recomputes a record's two local boxes from its nodes. The box is the tight
// box of the outline: a curve counts with its extreme points, not its control
// points, rounded outwards to whole local units.
void UpdateExtents(HandleHeap& heap, ObjectHandle record);
// The box of a record in world units (its stored box through scale and
// offset). False when the handle does not name a record.
bool RecordExtents(const HandleHeap& heap, ObjectHandle record, WorldBox& box);
// The same for a record's bytes outside the heap.
bool RecordBytesExtents(std::span<const uint8_t> record, WorldBox& box);
// The box of all records named in a zero-terminated handle block, in world
// units. False, with the box untouched, when the block names none.
bool ListExtents(const HandleHeap& heap, ObjectHandle list, WorldBox& box);

}  // namespace orv
