#pragma once
// A zoom history holding `depth` views, for tests of what edits do while zoomed.
#include <cstddef>

#include "edit/zoom_history.h"

namespace orv::test {

inline void SetZoomDepth(ZoomHistory& zoom, size_t depth) {
  zoom.ResetZoomHistory();
  for (size_t i = 0; i < depth; ++i) zoom.PushView({});
}

}  // namespace orv::test
