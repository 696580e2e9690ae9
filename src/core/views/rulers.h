#pragma once
// The two rulers framing the art window: which ticks and numbers they show
// for the view, in inches, feet or yards, or in centimetres or metres.
//
// A ruler maps its long axis with the view's logical origin and extent on
// that axis onto its own length, so its ticks line up with the design drawn
// beside it. Pixels along the horizontal ruler count from its left end,
// along the vertical one from its top end (y down, as on the screen).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "views/art_view.h"

namespace orv {

enum class RulerAxis { kHorizontal, kVertical };

// The rulers' thickness from the font they write with: the horizontal one is
// a line unit high, the vertical one a character unit wide.
struct RulerThickness {
  int horizontalHeight = 0;  // (external leading + text height) x 1.5, rounded
  int verticalWidth = 0;     // average character width x 4.5, rounded
};
RulerThickness MeasureRulerThickness(int averageCharWidth, int externalLeading, int textHeight);

// A ruler's size and font, pixels.
struct RulerFrame {
  int length = 1;     // along the axis
  int thickness = 1;  // across it
  int textHeight = 0;
  std::function<int(std::string_view)> textWidth;
};

// Tick heights, as fractions of the ruler's thickness.
inline constexpr double kLabelTick = 1.0, kHalfTick = 1.0 / 2, kThirdTick = 1.0 / 3, kMinorTick = 1.0 / 5;

struct RulerTick {
  int logical = 0;    // position, logical units of the view
  double pixel = 0;   // position along the ruler
  double height = 0;  // kLabelTick ... kMinorTick
  bool operator==(const RulerTick&) const = default;
};

// A number at a labelled tick. On the horizontal ruler the text ends at the
// tick; on the vertical one it starts at the ruler's left edge just below it.
struct RulerNumber {
  std::string text;
  int logical = 0;
  double pixel = 0;
  bool operator==(const RulerNumber&) const = default;
};

struct RulerTicks {
  int row = 0;              // the row of the inch or metric table taken
  int64_t step = 0;         // world units (inches) or millimetres (metric) between ticks
  bool minorTicks = false;  // the fifth-high ticks between the others shown
  std::vector<RulerTick> ticks;
  std::vector<RulerNumber> numbers;
  std::string unitName;  // "in", "ft", "yd", "cm" or "m " (two characters always)
};

// The ticks of one ruler for `view`. `worldPerLogical` is the layout's
// display scale (world units per logical unit); the tick density follows
// the view's pixel inches.
RulerTicks LayoutRuler(const ArtView& view, RulerAxis axis, bool metric, double worldPerLogical,
                       const RulerFrame& frame);

// Where logical position `logical` on the axis lies along a ruler `length`
// pixels long (the marks that follow the mouse).
double RulerPixel(const ArtView& view, RulerAxis axis, int length, double logical);

}  // namespace orv
