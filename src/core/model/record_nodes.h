#pragma once
// Edits of a record's nodes in place: inserting node bytes, the contour code,
// and the point operation after a move.
#include <cstdint>
#include <span>

#include "base/handle_heap.h"

namespace orv {

// Appends `nodeCount` nodes given as their raw bytes (5 per plain node, 13 per
// curve node) behind the last node. Returns the record's handle afterwards, or
// 0 when the record would pass its 16-bit size, memory is short, or the bytes
// are not that many whole nodes; the record is then unchanged.
ObjectHandle AppendNodeBytes(HandleHeap& heap, ObjectHandle record, std::span<const uint8_t> nodes,
                             uint16_t nodeCount = 1);
// Inserts nodes at byte offset `at` (68 = in front of the first node), which
// must be a node boundary. Otherwise as AppendNodeBytes.
ObjectHandle InsertNodeBytes(HandleHeap& heap, ObjectHandle record, size_t at, std::span<const uint8_t> nodes,
                             uint16_t nodeCount = 1);

// The record's contour code: 3 for an open path (first node differs from the
// last), else the inner (1) / outer (2) code it carries; a closed path that
// carries none is classified by the turning sense of its first contour in world
// coordinates (counter-clockwise = outer). Moves, turns and mirrors therefore
// never change a closed path's code.
uint8_t ContourCode(const HandleHeap& heap, ObjectHandle record);

// The point operation after a move: a moved point (local coordinates) that no
// longer fits the 16-bit locals makes the record coarser, its scales doubled
// and every stored point halved, until it fits. `lx`, `ly` come back in the
// record's (possibly new) local coordinates; callers reread the scales.
void AdjustMovedPoint(HandleHeap& heap, ObjectHandle record, double& lx, double& ly);

}  // namespace orv
