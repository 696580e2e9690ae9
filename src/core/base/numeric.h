#pragma once
// Number conversions shared by the geometry and the record code.
#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {

// Rounds half away from zero into a 16-bit local coordinate, clamping values
// (and non-finite ones, as 0) that do not fit.
inline int16_t RoundToInt16(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 32767.5) return std::numeric_limits<int16_t>::max();
  if (v <= -32768.5) return std::numeric_limits<int16_t>::min();
  // In this range the fraction v - t is exact, so this is std::round without
  // the library call (records are written by the hundred thousand nodes).
  int t = static_cast<int>(v);
  const double fraction = v - t;
  if (fraction >= 0.5) {
    ++t;
  } else if (fraction <= -0.5) {
    --t;
  }
  return static_cast<int16_t>(t);
}

// Rounds half away from zero into 32 bits, clamping.
inline int32_t RoundToInt32(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Truncates toward zero into 32 bits, clamping: the conversion the program
// uses wherever no rounding is asked for.
inline int32_t TruncToInt32(double v) {
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(v);
  if (t > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

inline bool FitsInt16(double v) {
  return std::isfinite(v) && std::round(v) <= std::numeric_limits<int16_t>::max() &&
         std::round(v) >= std::numeric_limits<int16_t>::min();
}

}  // namespace orv
