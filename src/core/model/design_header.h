#pragma once
// DesignHeader: the 185-byte header record of a design. Only the fields named
// here are read or written; all other bytes travel unchanged.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace orv {

namespace hdr {
inline constexpr size_t kSize = 185;
inline constexpr size_t kType = 0;
inline constexpr size_t kObjectCount = 1;
inline constexpr size_t kZero3 = 3;
inline constexpr size_t kZero5 = 5;
inline constexpr size_t kXMin = 9;
inline constexpr size_t kYMin = 13;
inline constexpr size_t kXMax = 17;
inline constexpr size_t kYMax = 21;
inline constexpr size_t kZero25 = 25;  // 4 words
inline constexpr size_t kXMaxCopy = 33;
inline constexpr size_t kZero37 = 37;  // 2 words
inline constexpr size_t kFrameX = 41;
inline constexpr size_t kFrameY = 45;
inline constexpr size_t kFrameWidth = 49;
inline constexpr size_t kFrameHeight = 53;
}  // namespace hdr

struct DesignHeader {
  std::array<uint8_t, hdr::kSize> bytes{};

  uint16_t ObjectCount() const { return LoadU16(&bytes[hdr::kObjectCount]); }
  void SetObjectCount(uint16_t n) { StoreU16(&bytes[hdr::kObjectCount], n); }
  int32_t XMin() const { return LoadI32(&bytes[hdr::kXMin]); }
  int32_t YMin() const { return LoadI32(&bytes[hdr::kYMin]); }
  int32_t XMax() const { return LoadI32(&bytes[hdr::kXMax]); }
  int32_t YMax() const { return LoadI32(&bytes[hdr::kYMax]); }
  void SetBox(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);

  // Fills the fields a plot file carries from the box, zeroing the others the
  // program writes: frame 0.2 inch around the box, xmax copied to byte 33.
  void PrepareForPlotFile(uint16_t objectCount, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
};

// The design's box in inches beside the header, with its world-unit values.
struct DesignExtents {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  double height = 0, width = 0;
  double widthCopy = 0;  // the copy the layout works from
  int32_t worldXMin = 0, worldYMin = 0, worldXMax = 0, worldYMax = 0;

  // Extents as read from a design header: world units × 0.001, a width of at
  // most 1e-6 becomes 0.001 (the layout divides by it).
  static DesignExtents FromHeader(const DesignHeader& h);
  // Extents of a box of records in world units, as edits recompute them.
  static DesignExtents FromWorld(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
};

}  // namespace orv
