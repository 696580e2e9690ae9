#pragma once
// The contour-offset engine: grows or shrinks a list of outlines by a
// distance and returns the new outlines as complete records in world units.
#include <cstdint>
#include <string>

#include "platform/handle_heap.h"

namespace orv {

class Services;

inline constexpr uint8_t kOffsetOperation = 200;

// What a caller hands to the engine and reads back after each call.
struct OffsetRequest {
  uint8_t operation = kOffsetOperation;
  ObjectHandle input = 0;   // zero-terminated handle block of ObjectRecords
  ObjectHandle output = 0;  // each call stores a new handle block of result records here
  uint8_t option1 = 1;
  uint8_t option2 = 0x24;
  uint8_t option3 = 0;
  double distance = 0;  // inches: positive grows, negative shrinks
  double second = 0;
};

inline constexpr int16_t kOffsetOk = 0;
inline constexpr int16_t kOffsetNothingLeft = -5001;

// Status 0 on success; negative statuses name what went wrong (PathErrorText).
int16_t OffsetContours(HandleHeap& heap, OffsetRequest& request);
// The message for a failed status.
std::string PathErrorText(int16_t status);
// Shows PathErrorText(status) in a stop-icon box captioned with the product name.
void ShowPathError(Services& services, int16_t status);

}  // namespace orv
