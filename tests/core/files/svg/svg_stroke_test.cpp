// Strokes: an unfilled stroked element comes in as its centre line and the
// user is told; on request a stroke becomes the closed outline of its width,
// caps and joins, for cutting it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/design_file.h"
#include "files/svg_reader.h"
#include "model/object_record.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

// A 10 in square page, one user unit an inch (1000 world units).
std::string Page(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\">" +
         body + "</svg>";
}

Read ReadText(const std::string& body, bool strokeOutlines) {
  SvgReadOptions options;
  options.strokeOutlines = strokeOutlines;
  return svgtest::ReadText(Page(body), options);
}

// The number in the note that starts with `what`, 0 when there is none.
size_t NoteCount(const std::vector<std::string>& warnings, const std::string& what) {
  for (const std::string& w : warnings) {
    size_t count = 0;
    char rest[200] = {};
    if (std::sscanf(w.c_str(), "SVG: %zu %199[^\n]", &count, rest) == 2 &&
        std::string(rest).starts_with(what))
      return count;
  }
  return 0;
}
const std::string kCentreLines = "stroked element(s) imported as centre lines";

struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void Take(const WorldPoint& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
};
Box BoxOf(const Outline& o) {
  Box b;
  b.Take(o.start);
  for (const OutlineSegment& s : o.segments) b.Take(s.end);
  return b;
}
// The signed area of a closed outline of straight segments.
double AreaOf(const Outline& o) {
  double twice = 0;
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    twice += from.x * s.end.y - s.end.x * from.y;
    from = s.end;
  }
  twice += from.x * o.start.y - o.start.x * from.y;
  return twice / 2;
}

TEST(SvgStroke, AnUnfilledStrokeIsItsCentreLineAndSaysSo) {
  const Read r = ReadText(
      "<path fill=\"none\" stroke=\"#000\" stroke-width=\"0.2\" d=\"M1 5 H9\"/>"
      "<line x1=\"1\" y1=\"8\" x2=\"9\" y2=\"8\" stroke=\"red\"/>"
      "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\" stroke=\"#000\"/>",  // filled: its fill counts
      false);
  ASSERT_EQ(r.result, kDesignOk);
  ASSERT_EQ(r.outlines.size(), 3u);
  EXPECT_FALSE(r.outlines[0].closed);
  EXPECT_FALSE(r.outlines[1].closed);
  EXPECT_TRUE(r.outlines[2].closed);
  EXPECT_EQ(NoteCount(r.warnings, kCentreLines), 2u);
  bool mentionsOption = false;
  for (const std::string& w : r.warnings) mentionsOption |= w.find("--strokes outline") != std::string::npos;
  EXPECT_TRUE(mentionsOption);

  // Outlined, nothing is left as a centre line to tell of.
  const Read outlined = ReadText("<path fill=\"none\" stroke=\"#000\" d=\"M1 5 H9\"/>", true);
  ASSERT_EQ(outlined.result, kDesignOk);
  EXPECT_EQ(NoteCount(outlined.warnings, kCentreLines), 0u);
}

// A horizontal line from x 1 to 9 at y 5, 2 wide: its caps decide how far
// the outline reaches past the ends.
TEST(SvgStroke, CapsOfAnOutlinedLine) {
  struct Case {
    const char* cap;
    double minX, maxX, area;
  };
  const double pi = 3.14159265358979323846;
  for (const Case& c : {Case{"butt", 1000, 9000, 8000.0 * 2000}, Case{"square", 0, 10000, 10000.0 * 2000},
                        Case{"round", 0, 10000, 8000.0 * 2000 + pi * 1000 * 1000}}) {
    SCOPED_TRACE(c.cap);
    const Read r =
        ReadText(std::string("<path fill=\"none\" stroke=\"#000\" stroke-width=\"2\" stroke-linecap=\"") +
                     c.cap + "\" d=\"M1 5 H9\"/>",
                 true);
    ASSERT_EQ(r.result, kDesignOk);
    ASSERT_EQ(r.outlines.size(), 1u);
    const Outline& o = r.outlines[0];
    EXPECT_TRUE(o.closed);
    for (const OutlineSegment& s : o.segments) EXPECT_FALSE(s.curve);
    const Box b = BoxOf(o);
    EXPECT_NEAR(b.minX, c.minX, 1);
    EXPECT_NEAR(b.maxX, c.maxX, 1);
    EXPECT_NEAR(b.minY, 4000, 1);
    EXPECT_NEAR(b.maxY, 6000, 1);
    // Round caps are flattened within half a world unit of the circle.
    EXPECT_NEAR(std::fabs(AreaOf(o)), c.area, c.area * 1e-3);
  }
}

TEST(SvgStroke, AStrokedClosedShapeBecomesARingAndAFilledOneItsUnion) {
  const std::string square = "x=\"2\" y=\"2\" width=\"6\" height=\"6\" stroke=\"#000\" stroke-width=\"1\"";
  Read r = ReadText("<rect fill=\"none\" " + square + "/>", true);
  ASSERT_EQ(r.result, kDesignOk);
  ASSERT_EQ(r.outlines.size(), 2u);
  const std::vector<uint8_t> codes = ClassifyOutlines(r.outlines);
  size_t outer = codes[0] == CONTOUR_OUTER ? 0 : 1;
  EXPECT_EQ(codes[outer], CONTOUR_OUTER);
  EXPECT_EQ(codes[1 - outer], CONTOUR_INNER);
  EXPECT_GT(AreaOf(r.outlines[outer]), 0);  // outer counter-clockwise
  EXPECT_LT(AreaOf(r.outlines[1 - outer]), 0);
  const Box o = BoxOf(r.outlines[outer]), i = BoxOf(r.outlines[1 - outer]);
  EXPECT_NEAR(o.minX, 1500, 1);
  EXPECT_NEAR(o.maxX, 8500, 1);
  EXPECT_NEAR(o.minY, 1500, 1);
  EXPECT_NEAR(o.maxY, 8500, 1);
  EXPECT_NEAR(i.minX, 2500, 1);
  EXPECT_NEAR(i.maxX, 7500, 1);
  EXPECT_NEAR(i.minY, 2500, 1);
  EXPECT_NEAR(i.maxY, 7500, 1);

  // Filled as well: the fill covers the hole.
  r = ReadText("<rect " + square + "/>", true);
  ASSERT_EQ(r.result, kDesignOk);
  ASSERT_EQ(r.outlines.size(), 1u);
  const Box u = BoxOf(r.outlines[0]);
  EXPECT_NEAR(u.minX, 1500, 1);
  EXPECT_NEAR(u.maxY, 8500, 1);
  EXPECT_NEAR(std::fabs(AreaOf(r.outlines[0])), 7000.0 * 7000, 1e4);
}

// A corner at (5, 9) pointing down the page, its sides 2 across to 1 down,
// 1 wide: a miter reaches 0.5 * sqrt 5 past the corner (a ratio of 2.24 to
// the width), a bevel or round join 0.5, and a miter beyond its limit falls
// back. (Limits below 2 count as 2: the offset engine allows no less.)
TEST(SvgStroke, JoinsAtACorner) {
  struct Case {
    const char* join;
    const char* limit;
    double lowestY;
  };
  const double miterTip = 10000 - (9 + 0.5 * std::sqrt(5.0)) * 1000;
  for (const Case& c : {Case{"miter", "4", miterTip}, Case{"miter", "2.1", 500}, Case{"bevel", "4", 500},
                        Case{"round", "4", 500}}) {
    SCOPED_TRACE(std::string(c.join) + " " + c.limit);
    const Read r =
        ReadText(std::string("<g fill=\"none\" stroke=\"#000\" stroke-width=\"1\" stroke-linejoin=\"") +
                     c.join + "\" stroke-miterlimit=\"" + c.limit + "\"><path d=\"M1 1 L5 9 L9 1\"/></g>",
                 true);
    ASSERT_EQ(r.result, kDesignOk);
    ASSERT_EQ(r.outlines.size(), 1u);
    EXPECT_NEAR(BoxOf(r.outlines[0]).minY, c.lowestY, 1);
  }
}

// The width is in user units: the transform scales it, and a scale that
// differs by direction gives its average and a note.
TEST(SvgStroke, TheTransformScalesTheWidth) {
  struct Case {
    const char* transform;
    double height;
    size_t uneven;
  };
  for (const Case& c :
       {Case{"scale(2)", 1000, 0}, Case{"rotate(90) scale(0.5)", 250, 0}, Case{"scale(2 1)", 750, 1}}) {
    SCOPED_TRACE(c.transform);
    // A horizontal line after the transform: rotated, it is drawn vertical.
    const bool rotated = std::string(c.transform).starts_with("rotate");
    const std::string d = rotated ? "M2 -6 V-2" : "M1 2 H4";
    const Read r =
        ReadText(std::string("<g transform=\"") + c.transform +
                     "\"><path fill=\"none\" stroke=\"#000\" stroke-width=\"0.5\" d=\"" + d + "\"/></g>",
                 true);
    ASSERT_EQ(r.result, kDesignOk);
    ASSERT_EQ(r.outlines.size(), 1u);
    const Box b = BoxOf(r.outlines[0]);
    EXPECT_NEAR(b.maxY - b.minY, c.height, 1);
    EXPECT_EQ(NoteCount(r.warnings, "stroke(s) scaled unevenly"), c.uneven);
  }
}

// An outlined stroke is an area: a clip cuts it as one, and it stays closed.
TEST(SvgStroke, AClipCutsTheOutlineAsAnArea) {
  const Read r = ReadText(
      "<clipPath id=\"c\"><rect width=\"5\" height=\"10\"/></clipPath>"
      "<path clip-path=\"url(#c)\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" d=\"M1 5 H9\"/>",
      true);
  ASSERT_EQ(r.result, kDesignOk);
  ASSERT_EQ(r.outlines.size(), 1u);
  EXPECT_TRUE(r.outlines[0].closed);
  const Box b = BoxOf(r.outlines[0]);
  EXPECT_NEAR(b.minX, 1000, 1);
  EXPECT_NEAR(b.maxX, 5000, 1);
  EXPECT_NEAR(b.maxY - b.minY, 2000, 1);
}

// Width, caps and joins are inherited and take part in the cascade.
TEST(SvgStroke, StrokePropertiesCascade) {
  const Read r = ReadText(
      "<style>.thick { stroke-width: 2 } #rounded { stroke-linecap: round }</style>"
      "<g fill=\"none\" stroke=\"#000\" stroke-width=\"0.5\" class=\"thick\">"
      "<path id=\"rounded\" d=\"M2 5 H8\"/>"
      "<path style=\"stroke-width:1\" d=\"M2 8 H8\"/></g>",
      true);
  ASSERT_EQ(r.result, kDesignOk);
  ASSERT_EQ(r.outlines.size(), 2u);
  const Box a = BoxOf(r.outlines[0]), b = BoxOf(r.outlines[1]);
  EXPECT_NEAR(a.maxY - a.minY, 2000, 1);
  EXPECT_NEAR(a.minX, 1000, 1);  // round caps of radius 1
  EXPECT_NEAR(b.maxY - b.minY, 1000, 1);
  EXPECT_NEAR(b.minX, 2000, 1);  // butt by default
}

}  // namespace
}  // namespace orv
