#pragma once
// Lead-in and lead-out of male and female contours: a short straight move
// onto the first node and off the last one, from a point on the waste side,
// so that the tool enters and leaves the material away from the finished
// edge.
#include <cstdint>

#include "base/handle_heap.h"
#include "model/object_record.h"

namespace orv {

struct LeadLengths {
  double inInches = 0.015;
  double outInches = 0.015;
};

// Gives every contour record of a zero-terminated list its leads. `kind` is
// the run's kind (male or female), which with each contour's code (1 inner,
// otherwise outer) decides the waste side. Each record is rebuilt from its
// working form and so gets a new handle, stored in the list in its place;
// a record whose start or end direction cannot be told, or for which neither
// candidate point lies on the waste side, keeps its nodes. So does a record
// too full to take the two lead nodes (see kMaxNodesForLeads), counted in
// `withoutRoom` when given. Returns false when memory ran short; the records
// already done keep their leads and the others stay as they were.
bool AddLeadInOut(HandleHeap& heap, ObjectHandle list, int kind, const LeadLengths& lengths,
                  uint32_t* withoutRoom = nullptr);

// Most nodes a contour may have and still take its lead-in and lead-out
// within one record.
inline constexpr uint32_t kMaxNodesForLeads = (rec::kMaxSize - rec::kHeaderSize) / kNodeSize - 2;
// Message 2070: contours cut without leads for want of room, with the limit.
inline constexpr int kNoRoomForLeadsMessage = 2070;

}  // namespace orv
