#pragma once
// Reversal of the order in which one record is travelled: used to turn tool
// paths round for the milling direction and by the path organiser.
#include <cstdint>
#include <span>

#include "base/handle_heap.h"

namespace orv {

// Reverses the record in place: its sub-paths come in the opposite order, each
// run from its end to its start, and a curve keeps its shape with its two
// control points swapped. Sizes, boxes and the header stay as they were; the
// node flags keep their meaning (the node that starts a sub-path carries
// NF_MOVE, a curve node ends its cubic), the contour code and the move bit of
// the first node stay with the first node, and any other flag bits travel
// with their point, so reversing twice gives the record back byte for byte.
// False, with the record untouched, when the handle does not name a well-formed
// record or a sub-path's first node claims to end a curve.
bool ReversePath(HandleHeap& heap, ObjectHandle record);
// The same on a record's bytes outside the heap.
bool ReverseRecordBytes(std::span<uint8_t> record);

}  // namespace orv
