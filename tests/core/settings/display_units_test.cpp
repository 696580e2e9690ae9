#include "settings/display_units.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace orv {
namespace {

const DisplayUnits kInch{false, 25.4};
const DisplayUnits kMetric{true, 25.4};

TEST(RoundForUnits, RoundsTheMagnitudeHalfUpToTheDecimalsOfTheUnits) {
  struct Case {
    double x;
    int mode;
    DisplayUnits du;
    double expected;
  } cases[] = {
      {0.0625, 0, kInch, 0.063},                             // a half rounds up
      {-0.0625, 0, kInch, -0.063},                           // ... and away from zero with the sign kept
      {0.0624, 0, kInch, 0.062},   {0.125, 1, kInch, 0.13},  // mode 1: two decimals whatever the units
      {0.125, 1, kMetric, 0.13},   {0.00006103515625, 0, kMetric, 0.00006},  // five decimals when metric
      {0.0000625, 0, kInch, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundForUnits(c.x, c.mode, c.du), c.expected) << c.x;
}

TEST(DisplayConversions, LengthsAndSpeedsInBothUnits) {
  EXPECT_DOUBLE_EQ(LengthToDisplay(0.125, kInch), 0.125);
  EXPECT_DOUBLE_EQ(LengthToDisplay(0.125, kMetric), 3.175);
  EXPECT_DOUBLE_EQ(LengthFromDisplay(50.8, kMetric), 2.0);
  EXPECT_DOUBLE_EQ(LengthFromDisplay(2.0004, kInch), 2.0);
  // Speeds are shown per second in metric: 600 in/min = 254 mm/s.
  EXPECT_DOUBLE_EQ(SpeedToDisplay(600, kMetric), 254.0);
  EXPECT_DOUBLE_EQ(SpeedToDisplay(600, kInch), 600.0);
  EXPECT_DOUBLE_EQ(SpeedFromDisplay(254, kMetric), 600.0);
  EXPECT_DOUBLE_EQ(SpeedFromDisplay(60, kInch), 60.0);
}

TEST(DisplayConversions, MetricWithoutAUnitsFactorShowsMillimetres) {
  for (double units : {0.0, -3.0, std::nan("")}) {
    const DisplayUnits du{true, units};
    EXPECT_DOUBLE_EQ(LengthToDisplay(1.0, du), 25.4) << units;
    EXPECT_DOUBLE_EQ(LengthFromDisplay(25.4, du), 1.0) << units;
  }
}

TEST(RoundToInt, HalfAwayFromZeroAndSafeAtTheEdges) {
  struct Case {
    double x;
    int expected;
  } cases[] = {{2.5, 3},        {-2.5, -3},      {2.49, 2},        {-0.4, 0},
               {253.9999, 254}, {1e20, INT_MAX}, {-1e20, INT_MIN}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
}

TEST(NumberTexts, RealAndIntegerTextsAcceptedAsDocumented) {
  struct Case {
    const char* text;
    bool real;
    bool integer;
  } cases[] = {
      {"2", true, true},     {" 600", true, true},    {"-0.1", true, false}, {"+.5", true, false},
      {"2.", true, false},   {"0.250 ", true, false}, {"", false, false},    {"   ", false, false},
      {".", false, false},   {"-", false, false},     {"1e3", false, false}, {"1.2.3", false, false},
      {"2,5", false, false}, {"12abc", false, false}, {"1 2", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRealText(c.text), c.real) << '"' << c.text << '"';
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << '"' << c.text << '"';
  }
  EXPECT_DOUBLE_EQ(NumberOfText(" -0.1"), -0.1);
  EXPECT_DOUBLE_EQ(NumberOfText("1.5in"), 1.5);
  EXPECT_DOUBLE_EQ(NumberOfText("abc"), 0.0);
}

TEST(CharacterFilter, RefusesControlCharactersOnly) {
  for (char32_t c : {U'\t', U'\n', U'\r', char32_t{0}, char32_t{0x7F}, char32_t{0x85}})
    EXPECT_TRUE(IsRejectedChar(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', U' ', U',', U'"', U'/', U'\u00E4', U'\u00D8'})
    EXPECT_FALSE(IsRejectedChar(c)) << static_cast<unsigned>(c);
  EXPECT_TRUE(IsAcceptableFreeText("Fr\xC3\xA4ser 1/4\", V-bit"));
  EXPECT_FALSE(IsAcceptableFreeText("a\tb"));
  EXPECT_FALSE(IsAcceptableFreeText("\xC2\x85"));  // C1 control in UTF-8
  EXPECT_FALSE(IsAcceptableFreeText("bad \xFF byte"));
  EXPECT_FALSE(IsAcceptableFreeText("cut \xC3"));
  EXPECT_EQ(CharacterCount("Fr\xC3\xA4ser"), 6u);
}

}  // namespace
}  // namespace orv
