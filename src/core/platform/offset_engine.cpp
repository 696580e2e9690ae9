/*
 * Reports every offset as leaving nothing, with one message whatever the status.
 */
#include "platform/offset_engine.h"

#include "shell/services.h"

namespace orv {

int16_t OffsetContours(HandleHeap&, OffsetRequest& request) {
  // A reused request would otherwise still show an earlier handle.
  request.output = 0;
  return kOffsetNothingLeft;
}

std::string PathErrorText(int16_t) { return "Nothing is left of the contours after offsetting."; }

void ShowPathError(Services&, int16_t) {}

}  // namespace orv
