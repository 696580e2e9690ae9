#include "model/design_header.h"

#include <cmath>

namespace orv {

void DesignHeader::SetBox(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
  StoreI32(&bytes[hdr::kXMin], xmin);
  StoreI32(&bytes[hdr::kYMin], ymin);
  StoreI32(&bytes[hdr::kXMax], xmax);
  StoreI32(&bytes[hdr::kYMax], ymax);
}

void DesignHeader::PrepareForPlotFile(uint16_t objectCount, int32_t xmin, int32_t ymin, int32_t xmax,
                                      int32_t ymax) {
  bytes[hdr::kType] = 0;
  SetObjectCount(objectCount);
  StoreU16(&bytes[hdr::kZero3], 0);
  StoreU16(&bytes[hdr::kZero5], 0);
  SetBox(xmin, ymin, xmax, ymax);
  for (size_t i = 0; i < 4; ++i) StoreU16(&bytes[hdr::kZero25 + 2 * i], 0);
  StoreI32(&bytes[hdr::kXMaxCopy], xmax);
  for (size_t i = 0; i < 2; ++i) StoreU16(&bytes[hdr::kZero37 + 2 * i], 0);
  // The frame is computed in 64 bits and wraps like the 32-bit field would,
  // rather than overflowing on a box near the limits.
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  StoreI32(&bytes[hdr::kFrameX], wrap(int64_t{xmin} - 200));
  StoreI32(&bytes[hdr::kFrameY], wrap(int64_t{ymin} - 200));
  StoreI32(&bytes[hdr::kFrameWidth], wrap(int64_t{xmax} - xmin + 400));
  StoreI32(&bytes[hdr::kFrameHeight], wrap(int64_t{ymax} - ymin + 400));
}

DesignExtents DesignExtents::FromHeader(const DesignHeader& h) {
  DesignExtents e;
  e.worldXMin = h.XMin();
  e.worldYMin = h.YMin();
  e.worldXMax = h.XMax();
  e.worldYMax = h.YMax();
  e.xmin = e.worldXMin * 0.001;
  e.ymin = e.worldYMin * 0.001;
  e.xmax = e.worldXMax * 0.001;
  e.ymax = e.worldYMax * 0.001;
  e.height = (static_cast<double>(e.worldYMax) - e.worldYMin) * 0.001;
  e.width = (static_cast<double>(e.worldXMax) - e.worldXMin) * 0.001;
  if (std::fabs(e.width) <= 1e-6) e.width = 0.001;
  e.widthCopy = e.width;
  return e;
}

DesignExtents DesignExtents::FromWorld(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
  DesignExtents e;
  e.worldXMin = xmin;
  e.worldYMin = ymin;
  e.worldXMax = xmax;
  e.worldYMax = ymax;
  e.xmin = xmin * 0.001;
  e.ymin = ymin * 0.001;
  e.xmax = xmax * 0.001;
  e.ymax = ymax * 0.001;
  e.height = e.ymax - e.ymin;
  e.width = e.xmax - e.xmin;
  if (std::fabs(e.width) <= 1e-6) e.width = 0.001;
  e.widthCopy = e.width;
  return e;
}

}  // namespace orv
