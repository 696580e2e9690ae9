// Drawings as their authors made them: the compact number forms of
// minified files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/design_file.h"
#include "platform/svg_reader.h"

namespace orv {
namespace {

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Svg(const std::string& rootAttributes, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         rootAttributes + ">" + body + "</svg>";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

struct Read {
  int result = 0;
  std::vector<Outline> outlines;
  std::vector<std::string> warnings;
};

Read ReadText(const std::string& text) {
  Read r;
  r.result = ReadSvgOutlines(AsBytes(text), r.outlines, &r.warnings);
  return r;
}

// Numbers in a transform follow the path-data grammar: a sign or a second
// decimal point starts the next number. Each list moves the path M1 2 L3 5
// as the matrix [a b c d e f] says.
TEST(SvgTransforms, CompactNumbersAndEveryKindOfTransform) {
  struct Case {
    const char* transform;
    std::array<double, 6> m;
  };
  const double s45 = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"translate(10-5)", {1, 0, 0, 1, 10, -5}},
      {"matrix(-1 1-1 0 19.5-9)", {-1, 1, -1, 0, 19.5, -9}},
      {"translate(.5.5)", {1, 0, 0, 1, 0.5, 0.5}},
      {"translate(1e1-5E-1)", {1, 0, 0, 1, 10, -0.5}},
      {"translate( 3 )", {1, 0, 0, 1, 3, 0}},
      {"scale(2)translate(1,1)", {2, 0, 0, 2, 2, 2}},
      {"translate(1,1),scale(2,-1)", {2, 0, 0, -1, 1, 1}},
      {" translate (1 , 1)\n scale( -2 ) ", {-2, 0, 0, -2, 1, 1}},
      {"rotate(45)", {s45, s45, -s45, s45, 0, 0}},
      {"rotate(90 5 5)", {0, 1, -1, 0, 10, 0}},
      {"rotate(-90,5,5)", {0, -1, 1, 0, 0, 10}},
      {"skewX(45)", {1, 0, 1, 1, 0, 0}},
      {"skewY(-45)", {1, -1, 0, 1, 0, 0}},
      {"", {1, 0, 0, 1, 0, 0}},
      // Broken lists are left out as a whole (and counted).
      {"translate(1,)", {1, 0, 0, 1, 0, 0}},
      {"translate(,1)", {1, 0, 0, 1, 0, 0}},
      {"translate(1 2 3)", {1, 0, 0, 1, 0, 0}},
      {"rotate(1 2)", {1, 0, 0, 1, 0, 0}},
      {"scale()", {1, 0, 0, 1, 0, 0}},
      {"translate(1)scale(2", {1, 0, 0, 1, 0, 0}},
      {"Translate(1)", {1, 0, 0, 1, 0, 0}},
      {"translate(1) x", {1, 0, 0, 1, 0, 0}},
  };
  // A 100 in page in inches: world = 1000 x, 100000 - 1000 y.
  const std::string page = "width=\"100in\" height=\"100in\" viewBox=\"0 0 100 100\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transform);
    const bool broken = c.m == std::array<double, 6>{1, 0, 0, 1, 0, 0} && std::string(c.transform).size() > 0;
    const auto& m = c.m;
    auto world = [&](double x, double y) {
      return WorldPoint{(m[0] * x + m[2] * y + m[4]) * 1000, (100 - (m[1] * x + m[3] * y + m[5])) * 1000};
    };
    const std::string t = std::string("transform=\"") + c.transform + "\"";
    // On a path (read straight), a group, a basic shape, and a use.
    const std::vector<std::string> bodies = {
        "<path " + t + " d=\"M1 2 L3 5\"/>",
        "<g " + t + "><path d=\"M1 2 L3 5\"/></g>",
        "<polyline fill=\"none\" stroke=\"red\" " + t + " points=\"1 2 3 5\"/>",
        "<defs><path id=\"p\" d=\"M1 2 L3 5\"/></defs><use href=\"#p\" " + t + "/>",
    };
    for (const std::string& body : bodies) {
      SCOPED_TRACE(body);
      const Read r = ReadText(Svg(page, body));
      ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
      ASSERT_EQ(r.outlines.size(), 1u);
      const Outline& o = r.outlines[0];
      ASSERT_EQ(o.segments.size(), 1u);
      const WorldPoint a = world(1, 2), b = world(3, 5);
      EXPECT_NEAR(o.start.x, a.x, 1e-9);
      EXPECT_NEAR(o.start.y, a.y, 1e-9);
      EXPECT_NEAR(o.segments[0].end.x, b.x, 1e-9);
      EXPECT_NEAR(o.segments[0].end.y, b.y, 1e-9);
      EXPECT_EQ(Joined(r.warnings).find("broken attribute value") != std::string::npos, broken)
          << Joined(r.warnings);
    }
  }
}

}  // namespace
}  // namespace orv
