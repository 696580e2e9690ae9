#include "views/rulers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

constexpr auto kH = RulerAxis::kHorizontal;
constexpr auto kV = RulerAxis::kVertical;

// A view shown on rulers `length` pixels long and 30 thick, written in a font
// of 10 pixels a character and 12 high.
RulerTicks Layout(RulerAxis axis, bool metric, int origin, int extent, double worldPerLogical, int length,
                  double pixelInches, double devicePixelRatio = 1) {
  ArtView v;
  v.frame.devicePixelRatio = devicePixelRatio;
  v.view = {static_cast<int16_t>(origin), static_cast<int16_t>(origin), static_cast<int16_t>(extent),
            static_cast<int16_t>(extent)};
  v.pixelInches = pixelInches;
  RulerFrame f;
  f.length = length;
  f.thickness = 30;
  f.textHeight = 12;
  f.textWidth = [](std::string_view t) { return static_cast<int>(t.size()) * 10; };
  return LayoutRuler(v, axis, metric, worldPerLogical, f);
}

struct RowCase {
  const char* what;
  RulerAxis axis;
  bool metric;
  int origin, extent;
  double worldPerLogical;
  int length;
  double pixelInches;
  int row;
  const char* unit;
  double devicePixelRatio = 1;
};

TEST(RulerRows, TheFinestRowWhoseTicksStayApartAndWhoseNumbersFit) {
  const RowCase cases[] = {
      // Threshold q = trunc(pixel inches x 3500 x scale): a row whose third
      // ticks are at most q apart is passed over.
      {"q 99", kH, false, 0, 10000, 1, 1000, 0.0285, 0, "in"},
      {"q 100 passes row 0", kH, false, 0, 10000, 1, 1000, 0.0286, 1, "in"},
      {"q 500", kH, false, 0, 10000, 1, 1000, 0.143, 2, "in"},
      {"q 1000", kH, false, 0, 10000, 1, 1000, 0.2858, 3, "ft"},
      // The threshold counts screen pixels, each two of the view's here.
      {"q 100 on a high-density screen", kH, false, 0, 10000, 1, 1000, 0.0143, 1, "in", 2},
      {"q 6020: row 5's thirds are wider than row 6's", kH, false, 0, 10000, 1, 1000, 1.72, 5, "ft"},
      {"q 12250: none, the last row", kH, false, 0, 10000, 1, 1000, 3.5, 6, "yd"},
      // Numbers "0" and "10" are 20 pixels, 2000 logical units here: they
      // must be narrower than the label spacing.
      {"numbers as wide as row 1's spacing", kH, false, 0, 10000, 1, 100, 0.001, 2, "in"},
      // The vertical ruler wants numbers narrower than itself and a label
      // spacing above the text height (12 pixels, 1200 logical units).
      {"vertical: text height", kV, false, 0, 10000, 1, 100, 0.001, 1, "in"},
      // "100" is 300 logical units, within row 2's 600 but as wide as the ruler.
      {"three digits fit", kH, false, 0, 10000, 10, 1000, 0.001, 2, "in"},
      {"vertical: three digits do not", kV, false, 0, 10000, 10, 1000, 0.001, 3, "ft"},
      // Metric: q = trunc(pixel inches x 88.9 x scale) against the half ticks.
      {"metric q 0", kH, true, 0, 1000, 1, 1000, 0.001, 0, "cm"},
      {"metric q 5 passes row 0", kH, true, 0, 1000, 1, 1000, 0.0619, 1, "cm"},
      {"metric q 266", kH, true, 0, 1000, 1, 1000, 3.0, 4, "m "},
      {"metric q 1066: none, the last row", kH, true, 0, 1000, 1, 1000, 12.0, 5, "m "},
      // 25 mm as "2" cm is 10 pixels, 500 logical units: wider than row 0's
      // 1 cm (394), row 1's 2 cm (787) takes it.
      {"metric numbers", kH, true, 0, 1000, 1, 20, 0.001, 1, "cm"},
  };
  for (const RowCase& c : cases) {
    const RulerTicks r = Layout(c.axis, c.metric, c.origin, c.extent, c.worldPerLogical, c.length,
                                c.pixelInches, c.devicePixelRatio);
    EXPECT_EQ(r.row, c.row) << c.what;
    EXPECT_EQ(r.unitName, c.unit) << c.what;
  }
}

TEST(RulerTicks, HeightsByMultipleAndNumbersAtTheLabelTicks) {
  // Two inches on 800 pixels, fine enough for the fifth ticks.
  const RulerTicks r = Layout(kH, false, 0, 2000, 1, 800, 0.001);
  ASSERT_EQ(r.row, 0);
  EXPECT_TRUE(r.minorTicks);
  ASSERT_EQ(r.ticks.size(), 40u);  // 0 ... 1950, every 50
  EXPECT_EQ(r.ticks[0], (RulerTick{0, 0, kLabelTick}));
  EXPECT_EQ(r.ticks[1], (RulerTick{50, 20, kMinorTick}));
  EXPECT_EQ(r.ticks[2], (RulerTick{100, 40, kThirdTick}));
  EXPECT_EQ(r.ticks[10], (RulerTick{500, 200, kHalfTick}));
  EXPECT_EQ(r.ticks[20], (RulerTick{1000, 400, kLabelTick}));
  EXPECT_EQ(r.numbers, (std::vector<RulerNumber>{{"0", 0, 0}, {"1", 1000, 400}}));

  // Coarser: the fifth ticks go (q 99 is above the step of 50).
  const RulerTicks coarse = Layout(kH, false, 0, 2000, 1, 800, 0.0285);
  EXPECT_FALSE(coarse.minorTicks);
  EXPECT_EQ(coarse.ticks.size(), 20u);  // every 100
}

TEST(RulerTicks, DisplayScaleAndTheVerticalRulerCountingFromItsTop) {
  // Two world units a logical unit: the inch at 1000 world units lies at 500.
  for (const RulerAxis axis : {kH, kV}) {
    const RulerTicks r = Layout(axis, false, 0, 2000, 2, 1000, 0.001);
    ASSERT_EQ(r.numbers.size(), 4u);
    const double along = axis == kH ? 250 : 750;
    EXPECT_EQ(r.numbers[1], (RulerNumber{"1", 500, along}));
  }
}

TEST(RulerTicks, YardTicksEveryFourAndAHalfInchesWhenNoRowFitsItsNumbers) {
  // 300 000 world units on 50 pixels: even "8" yards is too wide for a yard.
  const RulerTicks r = Layout(kH, false, 0, 30000, 10, 50, 0.001);
  EXPECT_EQ(r.row, 6);
  EXPECT_EQ(r.unitName, "yd");
  EXPECT_EQ(r.step, 4500);
  ASSERT_EQ(r.ticks.size(), 67u);  // 0 ... 297 000
  const std::vector<double> heights = {kLabelTick, kMinorTick, kThirdTick, kMinorTick, kHalfTick,
                                       kMinorTick, kThirdTick, kMinorTick, kLabelTick};
  for (size_t i = 0; i < heights.size(); ++i) {
    EXPECT_EQ(r.ticks[i].logical, static_cast<int>(i) * 450);
    EXPECT_EQ(r.ticks[i].height, heights[i]) << i;
  }
  ASSERT_EQ(r.numbers.size(), 9u);
  EXPECT_EQ(r.numbers.back().text, "8");

  // Coarser still (q 7000): no fifth ticks, a tick every quarter yard.
  const RulerTicks coarse = Layout(kH, false, 0, 30000, 10, 50, 0.2);
  EXPECT_EQ(coarse.row, 6);
  EXPECT_FALSE(coarse.minorTicks);
  ASSERT_GE(coarse.ticks.size(), 5u);
  EXPECT_EQ(coarse.ticks[1], (RulerTick{900, 1.5, kThirdTick}));
  EXPECT_EQ(coarse.ticks[2].height, kHalfTick);
}

TEST(RulerTicks, ASpanBelowZeroStartsAtTheStepMultipleTowardZero) {
  struct Case {
    const char* what;
    bool metric;
    double pixelInches;
    int firstTick;  // logical
  };
  // The view starts at -1275 world units (-32 mm).
  const Case cases[] = {
      {"every 50", false, 0.001, -1250},
      {"every 100", false, 0.0286, -1200},
      {"every mm", true, 0.001, -1259},     // -32 mm
      {"every 5 mm", true, 0.0619, -1181},  // -30 mm
  };
  for (const Case& c : cases) {
    const RulerTicks r = Layout(kH, c.metric, -1275, 3000, 1, 1000, c.pixelInches);
    ASSERT_FALSE(r.ticks.empty()) << c.what;
    EXPECT_EQ(r.ticks.front().logical, c.firstTick) << c.what;
  }
  const RulerTicks r = Layout(kH, false, -1275, 3000, 1, 1000, 0.001);
  ASSERT_FALSE(r.numbers.empty());
  EXPECT_EQ(r.numbers.front(), (RulerNumber{"-1", -1000, 275.0 / 3}));
}

TEST(RulerTicks, MetricTicksWithoutThirds) {
  // One inch: 25 mm, every millimetre.
  const RulerTicks cm = Layout(kH, true, 0, 1000, 1, 1000, 0.001);
  ASSERT_EQ(cm.ticks.size(), 25u);
  EXPECT_EQ(cm.ticks[3], (RulerTick{118, 118, kMinorTick}));  // 3 mm, not a third tick
  EXPECT_EQ(cm.ticks[5], (RulerTick{196, 196, kHalfTick}));
  EXPECT_EQ(cm.numbers, (std::vector<RulerNumber>{{"0", 0, 0}, {"1", 393, 393}, {"2", 787, 787}}));

  // Metres, the quarter metres left out while the fifth ticks are not shown.
  const RulerTicks m = Layout(kH, true, 0, 30000, 1, 1000, 3.0);
  EXPECT_EQ(m.unitName, "m ");
  EXPECT_FALSE(m.minorTicks);
  EXPECT_EQ(m.ticks, (std::vector<RulerTick>{{0, 0, kLabelTick}, {19685, 19685.0 / 30, kHalfTick}}));
}

TEST(RulerThickness, FromTheFont) {
  const RulerThickness t = MeasureRulerThickness(7, 1, 15);
  EXPECT_EQ(t.verticalWidth, 32);     // 31.5
  EXPECT_EQ(t.horizontalHeight, 24);  // 16 x 1.5
}

}  // namespace
}  // namespace orv
