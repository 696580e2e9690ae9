#pragma once
// The views the art window showed before each zoom, so that zooming back
// walks them in reverse. While it holds a view the window counts as zoomed:
// edits then leave the job layout as it is until the view is unzoomed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orv {

// What the art window shows: lower left corner and size, logical units.
struct ViewRect {
  int16_t originX = 0, originY = 0;
  int16_t extentX = 1, extentY = 1;
  bool operator==(const ViewRect&) const = default;
};

class ZoomHistory {
 public:
  static constexpr size_t kMaxViews = 9;

  // Stores `v`; when nine views are held already nothing is stored and the
  // result is false (the zoom itself still happens).
  bool PushView(const ViewRect& v) {
    if (count_ == kMaxViews) return false;
    views_[count_++] = v;
    return true;
  }
  // The last view stored, taken off; nullopt when none is held.
  std::optional<ViewRect> PopView() {
    if (count_ == 0) return std::nullopt;
    return views_[--count_];
  }
  // The oldest view (the one before the first zoom), left in place.
  std::optional<ViewRect> FirstView() const {
    if (count_ == 0) return std::nullopt;
    return views_[0];
  }
  void ResetZoomHistory() { count_ = 0; }
  size_t Depth() const { return count_; }
  bool Zoomed() const { return count_ > 0; }

 private:
  std::array<ViewRect, kMaxViews> views_{};
  size_t count_ = 0;
};

}  // namespace orv
