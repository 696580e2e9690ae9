#include "views/rulers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace orv {

namespace {

// One row of a tick table: the unit the numbers count in, and how often a
// number, a half-high and a third-high tick come; ticks come every step.
// Inch rows are in world units, metric rows in millimetres (no third ticks).
struct TickRow {
  int64_t unit, label, half, third, step;
};

constexpr std::array<TickRow, 7> kInchRows = {{
    {1000, 1000, 500, 100, 50},
    {1000, 2000, 1000, 500, 100},
    {1000, 6000, 2000, 1000, 500},
    {12000, 12000, 6000, 2000, 1000},
    {12000, 24000, 12000, 6000, 2000},
    {12000, 36000, 24000, 12000, 6000},
    {36000, 36000, 18000, 9000, 4500},
}};

constexpr std::array<TickRow, 6> kMetricRows = {{
    {10, 10, 5, 0, 1},
    {10, 20, 10, 0, 5},
    {10, 100, 50, 0, 10},
    {10, 500, 250, 0, 100},
    {1000, 1000, 500, 0, 250},
    {1000, 2000, 1000, 0, 500},
}};

constexpr double kWorldPerMillimetre = 39.37007874015748;

int64_t Trunc(double x) { return static_cast<int64_t>(std::trunc(x)); }

}  // namespace

RulerThickness MeasureRulerThickness(int averageCharWidth, int externalLeading, int textHeight) {
  return {static_cast<int>(std::lround((externalLeading + textHeight) * 1.5)),
          static_cast<int>(std::lround(averageCharWidth * 4.5))};
}

double RulerPixel(const ArtView& view, RulerAxis axis, int length, double logical) {
  const bool horizontal = axis == RulerAxis::kHorizontal;
  const double origin = horizontal ? view.view.originX : view.view.originY;
  const double extent = horizontal ? view.view.extentX : view.view.extentY;
  if (extent == 0) return 0;
  const double along = (logical - origin) * length / extent;
  return horizontal ? along : length - along;
}

RulerTicks LayoutRuler(const ArtView& view, RulerAxis axis, bool metric, double worldPerLogical,
                       const RulerFrame& frame) {
  const bool horizontal = axis == RulerAxis::kHorizontal;
  const int origin = horizontal ? view.view.originX : view.view.originY;
  const int extent = horizontal ? view.view.extentX : view.view.extentY;
  const double s = worldPerLogical > 0 ? worldPerLogical : 1.0;
  // The font's sizes are in ruler pixels; the rules compare them in logical units.
  const double logicalPerPixel = static_cast<double>(extent) / std::max(1, frame.length);
  const auto pixelWidth = [&](const std::string& t) { return frame.textWidth ? frame.textWidth(t) : 0; };
  // A table value (world units or millimetres) in logical units.
  const auto toLogical = [&](int64_t v) {
    return metric ? static_cast<double>(v) / s * kWorldPerMillimetre : static_cast<double>(v) / s;
  };

  // The span shown, in the table's units.
  int64_t a = Trunc(origin * s), b = Trunc((origin + extent) * s);
  if (metric) {
    a = Trunc(static_cast<double>(a) * 0.0254);
    b = Trunc(static_cast<double>(b) * 0.0254);
  }
  // Ticks closer than about three and a half screen pixels would run
  // together; a high-density screen has more pixels to the screen pixel.
  const double ratio = view.frame.devicePixelRatio > 0 ? view.frame.devicePixelRatio : 1.0;
  const int64_t q = Trunc(view.pixelInches * ratio * (metric ? 88.9 : 3500.0) * s);

  const std::span<const TickRow> rows = metric ? std::span<const TickRow>(kMetricRows) : kInchRows;
  size_t taken = rows.size() - 1;  // the coarsest row when no row fits
  for (size_t i = 0; i < rows.size(); ++i) {
    const TickRow& r = rows[i];
    if ((metric ? r.half : r.third) <= q) continue;
    const std::string first = std::to_string(a / r.unit), last = std::to_string(b / r.unit);
    const double labelSpacing = toLogical(r.label);
    bool fits;
    if (horizontal) {
      fits = std::max(pixelWidth(first), pixelWidth(last)) * logicalPerPixel < labelSpacing;
    } else {
      fits = pixelWidth(first) < frame.thickness && pixelWidth(last) < frame.thickness &&
             labelSpacing > frame.textHeight * logicalPerPixel;
    }
    if (fits) {
      taken = i;
      break;
    }
  }

  const TickRow& r = rows[taken];
  RulerTicks out;
  out.row = static_cast<int>(taken);
  out.step = r.step;
  out.minorTicks = q <= r.step;
  if (metric)
    out.unitName = r.unit == 10 ? "cm" : "m ";
  else
    out.unitName = r.unit == 1000 ? "in" : r.unit == 12000 ? "ft" : "yd";

  // Integer division rounds toward zero, so a span starting below zero
  // starts its ticks at the step multiple at or above its start.
  for (int64_t v = r.step * (a / r.step); v < b; v += r.step) {
    double height;
    if (v % r.label == 0)
      height = kLabelTick;
    else if (v % r.half == 0)
      height = kHalfTick;
    else if (r.third != 0 && v % r.third == 0)
      height = kThirdTick;
    else if (out.minorTicks)
      height = kMinorTick;
    else
      continue;
    const int x = static_cast<int>(Trunc(toLogical(v)));
    const double pixel = RulerPixel(view, axis, frame.length, x);
    out.ticks.push_back({x, pixel, height});
    if (height == kLabelTick) out.numbers.push_back({std::to_string(v / r.unit), x, pixel});
  }
  return out;
}

}  // namespace orv
