#include "files/svg_path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace orv::svgpath {
namespace {

// Writes the events as text, numbers rounded to 1e-6.
struct Recorder {
  std::string out;
  void Put(char c, std::initializer_list<double> v) {
    out += c;
    for (double x : v) {
      char b[32];
      std::snprintf(b, sizeof b, " %g", std::round(x * 1e6) / 1e6 + 0.0);
      out += b;
    }
    out += ';';
  }
  void MoveTo(double x, double y) { Put('M', {x, y}); }
  void LineTo(double x, double y) { Put('L', {x, y}); }
  void CubicTo(double a, double b, double c, double d, double x, double y) { Put('C', {a, b, c, d, x, y}); }
  void ArcTo(double rx, double ry, double rot, bool large, bool sweep, double x, double y) {
    Put('A', {rx, ry, rot, large ? 1.0 : 0.0, sweep ? 1.0 : 0.0, x, y});
  }
  void Close() { out += "Z;"; }
};

struct Case {
  const char* d;
  bool ok;
  const char* events;
};

TEST(SvgPathData, CommandsComeOutAbsolute) {
  const Case cases[] = {
      {"M1,2 L3,4", true, "M 1 2;L 3 4;"},
      {"m1 2 3 4 5 6", true, "M 1 2;L 4 6;L 9 12;"},  // pairs after a move are lines
      {"M1 1h2v3H0V0z", true, "M 1 1;L 3 1;L 3 4;L 0 4;L 0 0;Z;"},
      {"M0 0 z l1 1", true, "M 0 0;Z;L 1 1;"},  // after a close, relative to the start
      {"M10,10 c1,0 2,1 2,2 s1,2 2,2", true, "M 10 10;C 11 10 12 11 12 12;C 12 13 13 14 14 14;"},
      {"M0,0 S1,1 2,0", true, "M 0 0;C 0 0 1 1 2 0;"},  // no cubic before: first control at the point
      {"M0,0 Q3,3 6,0 T12,0", true, "M 0 0;C 2 2 4 2 6 0;C 8 -2 10 -2 12 0;"},
      {"M0 0 a5 5 0 1 0 10 0", true, "M 0 0;A 5 5 0 1 0 10 0;"},
      {"M0 0a5,5,30,0,1,10,0", true, "M 0 0;A 5 5 30 0 1 10 0;"},
      {"M0 0a5 5 0 1110 0", true, "M 0 0;A 5 5 0 1 1 10 0;"},  // flags run into the number
      {"M.5-.5L1e1,-2E-1 1.5.5", true, "M 0.5 -0.5;L 10 -0.2;L 1.5 0.5;"},
      {"M0.12345678901234567 1", true, "M 0.123457 1;"},  // long numbers take the exact path
      {"", true, ""},
      {"   ", true, ""},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(ParsePathData(c.d, r), c.ok) << c.d;
    EXPECT_EQ(r.out, c.events) << c.d;
  }
}

TEST(SvgPathData, StopsAtTheFirstFaultKeepingWhatWasComplete) {
  const Case cases[] = {
      {"L1 2", false, ""},                        // must start with a move
      {"M0 0 L1 2 L3", false, "M 0 0;L 1 2;"},    // incomplete pair
      {"M0 0 L1 2 X3 4", false, "M 0 0;L 1 2;"},  // unknown command
      {"M0 0 L1,,2", false, "M 0 0;"},            // two commas
      {"M0 0 z 1 2", false, "M 0 0;Z;"},          // numbers after a close
      {"M0 0 a5 5 0 2 0 1 1", false, "M 0 0;"},   // a flag is 0 or 1
      {"M0 0 L1e 2", false, "M 0 0;"},            // an exponent needs digits
      {"M0 0 L- 2", false, "M 0 0;"},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(ParsePathData(c.d, r), c.ok) << c.d;
    EXPECT_EQ(r.out, c.events) << c.d;
  }
}

TEST(SvgPathData, NumbersConvertExactly) {
  const char* texts[] = {"0.1",  "123.456", "-7.25e-3", "1e22", "123456789012345", "3.14159265358979323846",
                         "1e-30"};
  for (const char* t : texts) {
    const char* p = t;
    double v = 0;
    ASSERT_TRUE(ParseNumber(p, t + std::char_traits<char>::length(t), v)) << t;
    EXPECT_EQ(v, std::strtod(t, nullptr)) << t;
  }
  const char* huge = "1e400";
  const char* p = huge;
  double v = 0;
  ASSERT_TRUE(ParseNumber(p, huge + 5, v));
  EXPECT_TRUE(std::isinf(v));
}

}  // namespace
}  // namespace orv::svgpath
