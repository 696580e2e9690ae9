#pragma once
// The Repeats dialog's settings, kept by the session for the rest of the run
// once the dialog has been confirmed.
#include <cstdint>

#include "base/handle_heap.h"

namespace orv {

inline constexpr uint8_t kRepeatGapMode = 0x01;   // else distance mode
inline constexpr uint8_t kRepeatDiagonal = 0x02;  // stored and saved only

struct RepeatSettings {
  uint8_t kind = 103;
  ObjectHandle list = 0;  // the selected shapes the dialog was opened for
  uint8_t flags = kRepeatGapMode | kRepeatDiagonal;
  double xValueInches = 0.1;  // gap or distance
  double yValueInches = 0.1;
  uint16_t xRepeats = 1;  // 1..999
  uint16_t yRepeats = 1;
  uint8_t spare = 0;

  bool GapMode() const { return (flags & kRepeatGapMode) != 0; }
};

}  // namespace orv
