/*
 * Holds the SVG reader to known geometry, contour codes, warnings and refusals. Small drawings are
 * wrapped in a root by Svg and read by ReadText into outlines, which the helpers measure in world
 * units: a thousandth of an inch, with y pointing up. Other tests go through EnumerateDesignBytes
 * with a HandleHeap and look at the records handed to the callback, the result code and the
 * handles still live afterwards. The tests of too many shapes first use up the heap's handles, or
 * give ReadSvg a sink of their own with a small capacity. The last tests read drawings from disk
 * and compare their sizes and contour codes with known figures.
 */
#include "files/svg_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "files/design_file.h"
#include "model/design_header.h"
#include "model/object_record.h"
#include "model/record_nodes.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

// Declares both the SVG and the xlink namespace, so that bodies may use plain elements as well as
// xlink:href. The attributes and the body go in as they are, without escaping: a test can pass
// broken markup through here.
std::string Svg(const std::string& rootAttributes, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         rootAttributes + ">" + body + "</svg>";
}

// Starts inside out, so the first point taken sets all four sides. A box that has taken nothing
// keeps its minimum above its maximum.
struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void Take(const WorldPoint& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
};

// Looks at the start and the segment ends and not at how far a curve bulges between them. That is
// exact for straight outlines; for circles and other curves use SampledBox.
Box EndPointBox(const std::vector<Outline>& outlines) {
  Box b;
  for (const Outline& o : outlines) {
    b.Take(o.start);
    for (const OutlineSegment& s : o.segments) b.Take(s.end);
  }
  return b;
}

// A segment holds its two control points and its end but not its start, so the caller passes the
// end of the segment before, or the outline's start for the first. The weights are the Bernstein
// ones: t = 0 gives p0 and t = 1 gives s.end.
WorldPoint CubicAt(const WorldPoint& p0, const OutlineSegment& s, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.end.x, a * p0.y + b * s.c1.y + c * s.c2.y + d * s.end.y};
}

// The largest distance, in world units, of the outline's curves from a curve
// given implicitly by `distance`.
template <class Distance>
double WorstDeviation(const Outline& o, Distance distance) {
  // Keeps the greatest of the sampled distances. Zero is a fitting start because the distances
  // passed in here are absolute values.
  double worst = 0;
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    // Takes 33 points, both ends included, at steps of 1/32. A straight segment is judged by its
    // end point alone, whatever k is.
    for (int k = 0; k <= 32; ++k) {
      const WorldPoint p = s.curve ? CubicAt(from, s, k / 32.0) : s.end;
      worst = std::max(worst, distance(p));
    }
    // The next segment's curve begins where this one ends. Without this step CubicAt would sample
    // curves that are not in the outline.
    from = s.end;
  }
  return worst;
}

// Twice the signed area by the shoelace sum, with curves replaced by chords through 15 inner
// points and the end. With y up, a positive result means counterclockwise. The square (0,0),
// (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, and the same points in reverse give -2.
double SignedArea2(const Outline& o) {
  std::vector<WorldPoint> pts{o.start};
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    if (s.curve)
      for (int k = 1; k < 16; ++k) pts.push_back(CubicAt(from, s, k / 16.0));
    pts.push_back(s.end);
    from = s.end;
  }
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const WorldPoint& p = pts[i];
    // The index wraps, so the last point is joined to the first and the polygon is closed. Where
    // the outline already ends on its start, that extra edge has no length and adds nothing.
    const WorldPoint& q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

// A 2 in x 1 in rectangle, written in several unit systems, is 2000 x 1000
// world units.
TEST(SvgSizes, TwoByOneInchRectangleInEveryUnitSystem) {
  // In each case the rectangle's size has to come to 2 in by 1 in after units, viewBox and
  // transforms. For example, 192 px at 96 px to the inch is 2 in; spread over a viewBox 1000 wide,
  // one user unit is 2 world units, and a width of 1000 gives 2000. In the pica case the group
  // doubles 6 to 12, and 12 pc at 6 to the inch is again 2 in.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"mm with viewBox", Svg("width=\"50.8mm\" height=\"25.4mm\" viewBox=\"0 0 50.8 25.4\"",
                              "<rect x=\"0\" y=\"0\" width=\"50.8\" height=\"25.4\"/>")},
      {"px with viewBox",
       Svg("width=\"192\" height=\"96\" viewBox=\"0 0 1000 500\"", "<rect width=\"1000\" height=\"500\"/>")},
      {"inches, lengths in inches",
       Svg("width=\"4in\" height=\"3in\"", "<rect x=\"1in\" width=\"2in\" height=\"1in\"/>")},
      {"cm", Svg("width=\"5.08cm\" height=\"2.54cm\" viewBox=\"0 0 5.08 2.54\"",
                 "<rect width=\"5.08\" height=\"2.54\"/>")},
      {"pt",
       Svg("width=\"144pt\" height=\"72pt\" viewBox=\"0 0 144 72\"", "<rect width=\"144\" height=\"72\"/>")},
      {"pc in a group scaled by 2", Svg("width=\"12pc\" height=\"6pc\" viewBox=\"0 0 12 6\"",
                                        "<g transform=\"scale(2)\"><rect width=\"6\" height=\"3\"/></g>")},
      {"no size, viewBox only (px)", Svg("viewBox=\"0 0 192 96\"", "<rect width=\"192\" height=\"96\"/>")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const Read r = ReadText(text);
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    ASSERT_EQ(r.outlines.size(), 1u);
    // The sides are compared as differences, so a rectangle set off from the origin, such as the
    // one at x = 1in, passes as well.
    const Box b = EndPointBox(r.outlines);
    EXPECT_NEAR(b.maxX - b.minX, 2000, 1);
    EXPECT_NEAR(b.maxY - b.minY, 1000, 1);
    EXPECT_TRUE(r.outlines[0].closed);
  }
}

// SVG counts y downwards from the top of the page and world y counts upwards, so a page y becomes
// the page height less y. The top edge at 0 lands at 2 - 0 = 2 in, or 2000, and the bottom edge at
// 0.25 lands at 1750.
TEST(SvgGeometry, YTurnsUpAboutThePageHeight) {
  // A small square at the top left of a 4 in x 2 in page lies at y near 2 in.
  const Read r = ReadText(Svg("width=\"4in\" height=\"2in\" viewBox=\"0 0 4 2\"",
                              "<rect x=\"0.5\" y=\"0\" width=\"0.5\" height=\"0.25\"/>"));
  ASSERT_EQ(r.result, kDesignOk);
  const Box b = EndPointBox(r.outlines);
  EXPECT_NEAR(b.minX, 500, 1e-6);
  EXPECT_NEAR(b.maxY, 2000, 1e-6);
  EXPECT_NEAR(b.minY, 1750, 1e-6);
}

TEST(SvgGeometry, GroupsTransformsAndUseCompose) {
  // The x of a use acts as a further translation inside the transforms around it. In the first one
  // the unit square's left edge moves by 1, is doubled and then shifted by 2, and its right edge
  // ends at 2 + 2 * 2 = 6 in. Applying the group transforms in the other order would give 2 * (2 +
  // 1) = 6 for the left edge.
  const Read r = ReadText(Svg("width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\"",
                              "<defs><rect id=\"unit\" width=\"1\" height=\"1\"/></defs>"
                              "<g transform=\"translate(2 0)\"><g transform=\"scale(2)\"><use "
                              "xlink:href=\"#unit\" x=\"1\" y=\"0\"/></g></g>"
                              "<use href=\"#unit\" transform=\"translate(0 9)\"/>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  ASSERT_EQ(r.outlines.size(), 2u);  // the rect in defs is drawn only through use
  const Box first = EndPointBox({r.outlines[0]});
  EXPECT_NEAR(first.minX, 4000, 1e-6);  // 2 + 2 * 1
  EXPECT_NEAR(first.maxX, 6000, 1e-6);
  // The square covers page y from 0 to 2 once scaled, which is 10 down to 8 in on a page 10 in
  // high.
  EXPECT_NEAR(first.maxY, 10000, 1e-6);
  EXPECT_NEAR(first.minY, 8000, 1e-6);
  // This one uses href without the xlink prefix, so both spellings are covered. Page y from 9 to
  // 10 turns into world y from 1 down to 0.
  const Box second = EndPointBox({r.outlines[1]});
  EXPECT_NEAR(second.minY, 0, 1e-6);
  EXPECT_NEAR(second.maxX, 1000, 1e-6);
}

TEST(SvgGeometry, CurvesStayWithinHalfAThousandthOfAnInch) {
  // Large radii are where quarter-turn arc pieces would stray.
  const double r = 20;  // inches
  // A radius of 20 in is 20000 world units. The usual cubic for a quarter circle strays by about
  // 0.027 percent of the radius, here more than 5 units, so the limit of 0.5 is met only if the
  // circle is cut into shorter pieces.
  const Read circle = ReadText(
      Svg("width=\"50in\" height=\"50in\" viewBox=\"0 0 50 50\"", "<circle cx=\"25\" cy=\"25\" r=\"20\"/>"));
  ASSERT_EQ(circle.result, kDesignOk);
  ASSERT_EQ(circle.outlines.size(), 1u);
  EXPECT_LT(WorstDeviation(
                circle.outlines[0],
                [&](WorldPoint p) { return std::fabs(std::hypot(p.x - 25000, p.y - 25000) - r * 1000); }),
            0.5);

  // A rotated elliptical arc, relative, with the large-arc and sweep flags:
  // checked against its own ellipse (centre from the endpoints).
  const double rx = 15, ry = 6, phi = 30 * M_PI / 180;
  const double cx = 25, cy = 25;
  auto onEllipse = [&](double t) {
    // The point of the ellipse at parameter t, turned by phi and moved to the centre, in page
    // inches. The parameter is not the angle seen from the centre unless rx and ry are equal.
    return std::pair{cx + rx * std::cos(phi) * std::cos(t) - ry * std::sin(phi) * std::sin(t),
                     cy + rx * std::sin(phi) * std::cos(t) + ry * std::cos(phi) * std::sin(t)};
  };
  // The arc runs from parameter 0.3 to 4.3. That is 4 radians, more than half a turn, so the
  // large-arc flag is 1; the parameter grows, which is the positive direction on the page, so the
  // sweep flag is 1 too. Other flags would pick the shorter arc or the other ellipse through the
  // same two points, and the distances would show it.
  const auto [x0, y0] = onEllipse(0.3);
  const auto [x1, y1] = onEllipse(0.3 + 4.0);
  char d[300];
  // The command is relative, so the end is written as a difference from the start. Twelve decimals
  // keep the rounding far below the 1e-6 world units allowed for the end point further down.
  std::snprintf(d, sizeof d, "<path d=\"M %.12f %.12f a 15 6 30 1 1 %.12f %.12f\"/>", x0, y0, x1 - x0,
                y1 - y0);
  const Read arc = ReadText(Svg("width=\"50in\" height=\"50in\" viewBox=\"0 0 50 50\"", d));
  ASSERT_EQ(arc.result, kDesignOk) << Joined(arc.warnings);
  ASSERT_EQ(arc.outlines.size(), 1u);
  // Distance to the ellipse, through its own frame (page coordinates: y down).
  // First-order distance |F| / |grad F| of the implicit ellipse, exact
  // enough for deviations this small.
  auto ellipseDistance = [&](WorldPoint w) {
    // Undoes the reader's mapping: world units back to inches, and y turned down again on a page
    // 50 in high.
    const double px = w.x / 1000, py = 50 - w.y / 1000;
    const double dx = px - cx, dy = py - cy;
    // Turns the offset from the centre back by phi, so that u runs along the axis of radius 15 and
    // v along the axis of radius 6.
    const double u = dx * std::cos(phi) + dy * std::sin(phi), v = -dx * std::sin(phi) + dy * std::cos(phi);
    // Zero on the ellipse, negative inside and positive outside. Dividing by the length of the
    // gradient turns it into a distance in inches, and the factor 1000 into world units. The
    // gradient vanishes only at the centre, far from the points measured here.
    const double f = u * u / (rx * rx) + v * v / (ry * ry) - 1;
    const double g = std::hypot(2 * u / (rx * rx), 2 * v / (ry * ry));
    return std::fabs(f) / g * 1000;
  };
  EXPECT_LT(WorstDeviation(arc.outlines[0], ellipseDistance), 0.5);
  // The pieces of the arc must finish on the end point that the path names, within a much tighter
  // limit than the curve between.
  const WorldPoint end = arc.outlines[0].segments.back().end;
  EXPECT_NEAR(end.x, x1 * 1000, 1e-6);
  EXPECT_NEAR(end.y, (50 - y1) * 1000, 1e-6);

  // A quadratic is exactly a cubic: its midpoint stays put.
  const Read quad =
      ReadText(Svg("width=\"4in\" height=\"4in\" viewBox=\"0 0 4 4\"", "<path d=\"M0 4 Q2 0 4 4\"/>"));
  ASSERT_EQ(quad.result, kDesignOk);
  ASSERT_EQ(quad.outlines[0].segments.size(), 1u);
  // The quadratic's own midpoint is a quarter of each end plus half the control point: x = 0 + 1 +
  // 1 = 2 and y = 1 + 0 + 1 = 2. The cubic must pass through the same place at t = 0.5.
  const WorldPoint mid = CubicAt(quad.outlines[0].start, quad.outlines[0].segments[0], 0.5);
  EXPECT_NEAR(mid.x, 2000, 1e-6);
  EXPECT_NEAR(mid.y, 2000, 1e-6);  // page y 2 -> world 4 - 2
}

TEST(SvgGeometry, EveryPathCommandAndShapeKind) {
  const Read r = ReadText(Svg("width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\"",
                              "<path d=\"M1 1 h2 v2 H1 z m4 0 l1 1 c0 1 1 1 1 0 s1 -1 1 0 q0 1 1 1 t1 0 "
                              "a1 1 0 0 1 -1 1 Z\"/>"
                              "<rect x=\"1\" y=\"5\" width=\"3\" height=\"2\" rx=\"0.5\"/>"
                              "<ellipse cx=\"7\" cy=\"6\" rx=\"2\" ry=\"1\"/>"
                              "<line x1=\"0\" y1=\"9\" x2=\"9\" y2=\"9\" stroke=\"black\"/>"
                              "<polyline points=\"0,8 1,8 1,7\"/>"
                              "<polygon points=\"5,8 6,8 6,9\"/>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  // The path gives two outlines, since it moves again after its first z, and the five basic shapes
  // give one each.
  ASSERT_EQ(r.outlines.size(), 7u);
  EXPECT_TRUE(r.outlines[0].closed);
  EXPECT_EQ(r.outlines[0].segments.size(), 3u);  // h v H; the close is implied
  EXPECT_TRUE(r.outlines[1].closed);
  EXPECT_EQ(r.outlines[1].start.x, 5000);  // relative move after a close starts from the first point
  EXPECT_TRUE(r.outlines[2].closed);       // rounded rectangle
  // Only the kinds of segment are counted. How many curves make up a corner is left open, as long
  // as the four corners get equal numbers and there is at least one.
  size_t curves = 0;
  for (const OutlineSegment& s : r.outlines[2].segments) curves += s.curve ? 1 : 0;
  EXPECT_EQ(curves % 4, 0u);  // the same pieces at each corner
  EXPECT_GT(curves, 0u);
  EXPECT_TRUE(r.outlines[3].closed);   // ellipse
  EXPECT_FALSE(r.outlines[4].closed);  // line
  EXPECT_TRUE(r.outlines[5].closed);   // polyline: filled, so closed
  EXPECT_TRUE(r.outlines[6].closed);   // polygon
}

// Letter "O" with a dot in its hole, and an open stroke.
TEST(SvgContours, EvenOddNestingAndOrientation) {
  // The dot lies inside two contours and so is an outer one again. The last rectangle is mirrored:
  // its x from 20 to 21 becomes -10 to -9 after the translation and 10 to 9 after the scale, which
  // puts it beside the large square and reverses its drawing direction.
  const Read r = ReadText(
      Svg("width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\"",
          // outer drawn clockwise on the page, hole drawn the same way
          "<path d=\"M1 1 H9 V9 H1 Z M3 3 H7 V7 H3 Z\"/>"
          "<circle cx=\"5\" cy=\"5\" r=\"1\"/>"
          "<path d=\"M0 0 L10 10\"/>"
          "<rect x=\"20\" y=\"1\" width=\"1\" height=\"1\" transform=\"scale(-1 1) translate(-30 0)\"/>"));
  ASSERT_EQ(r.result, kDesignOk);
  // Area signs are checked after classification, on the same outlines that were passed to it. The
  // large square and its hole are drawn the same way round, yet must end with opposite signs.
  std::vector<Outline> outlines = r.outlines;
  const std::vector<uint8_t> codes = ClassifyOutlines(outlines);
  ASSERT_EQ(codes,
            (std::vector<uint8_t>{CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_OUTER, CONTOUR_OPEN, CONTOUR_OUTER}));
  for (size_t i = 0; i < outlines.size(); ++i) {
    // An open outline encloses nothing, so it has no direction to check.
    if (codes[i] == CONTOUR_OPEN) continue;
    SCOPED_TRACE(i);
    // Outer contours must run counterclockwise in world coordinates and inner ones clockwise,
    // whatever direction the drawing gave them.
    if (codes[i] == CONTOUR_OUTER) {
      EXPECT_GT(SignedArea2(outlines[i]), 0);
    } else {
      EXPECT_LT(SignedArea2(outlines[i]), 0);
    }
  }
}

// Records come through the design-file enumeration exactly as a design
// file's would: header first with the count and extents, then shapes.
TEST(SvgEnumeration, DeliversHeaderThenOneRecordPerSubpath) {
  const std::string text = Svg("width=\"10in\" height=\"5in\" viewBox=\"0 0 10 5\"",
                               "<path d=\"M1 1 H9 V4 H1 Z M3 2 V3 H7 V2 Z\"/><path d=\"M0 0 L5 5\"/>");
  HandleHeap heap;
  std::vector<std::vector<uint8_t>> records;
  const int result = EnumerateDesignBytes(heap, AsBytes(text), [&](ObjectHandle h) {
    const auto b = heap.Bytes(h);
    // The bytes are copied out here because the handle is freed two lines further on, while the
    // checks run after the enumeration is over.
    records.emplace_back(b.begin(), b.end());
    // A first byte of zero marks the header. The callback frees the shape records and leaves the
    // header alone, and the live count of zero at the end shows that the enumeration clears it up.
    if (b[0] != 0) heap.Free(h);
    return true;
  });
  ASSERT_EQ(result, kDesignOk);
  // The header and three shapes: two sub-paths from the first path and the open line from the
  // second.
  ASSERT_EQ(records.size(), 4u);
  ASSERT_EQ(records[0].size(), hdr::kSize);
  DesignHeader header;
  std::copy(records[0].begin(), records[0].end(), header.bytes.begin());
  EXPECT_EQ(header.ObjectCount(), 3);
  // The extents join the line from (0,0) to (5,5) with the rectangle from (1,1) to (9,4). The line
  // gives both minimums and the greatest y of 5 in, and the rectangle gives the greatest x of 9
  // in.
  EXPECT_EQ(header.XMin(), 0);
  EXPECT_EQ(header.YMin(), 0);
  EXPECT_EQ(header.XMax(), 9000);
  EXPECT_EQ(header.YMax(), 5000);
  const uint8_t expected[] = {CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_OPEN};
  // Starts after the header, so record i is matched with expected[i - 1].
  for (size_t i = 1; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(IsWellFormedRecord(records[i]));
    RecordRef r(records[i].data());
    EXPECT_EQ(r.Type(), kFileShapeType);
    EXPECT_TRUE(r.Has(OF_LIBRARY_BIT));
    // ContourCode wants a heap and a handle, and the original handle has been freed, so the saved
    // bytes are put into a small heap of their own.
    HandleHeap one;
    const ObjectHandle h = one.Alloc(records[i].size());
    std::copy(records[i].begin(), records[i].end(), one.Data(h));
    EXPECT_EQ(ContourCode(one, h), expected[i - 1]);
  }
  EXPECT_EQ(heap.LiveCount(), 0u);
}

TEST(SvgDetection, ByContentNotByName) {
  // A byte order mark, white space, an XML declaration, a comment or a doctype may come before the
  // root. The bare word without its angle bracket and an empty text are not taken for SVG.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<svg/>", true},
      {"\xEF\xBB\xBF  \n<?xml version=\"1.0\"?><svg/>", true},
      {"<!-- Generator: some tool --><svg/>", true},
      {"<!DOCTYPE svg><svg/>", true},
      {"OPLT\x01\x00", false},
      {"svg", false},
      {"", false},
  };
  for (const auto& [text, svg] : cases) EXPECT_EQ(LooksLikeSvg(AsBytes(text)), svg) << text;
}

// UTF-16 bytes of the text, in either order, with or without the mark.
std::string Utf16Bytes(const std::u16string& text, bool big, bool mark) {
  // Works unit by unit. A letter beyond 16 bits is already two units in a u16string, so surrogate
  // pairs need no special care.
  std::string b;
  auto put = [&](char16_t u) {
    // For '<', which is U+003C, little endian gives the bytes 3C 00 and big endian 00 3C. The mark
    // goes through the same function, so it comes out as FF FE or FE FF to match the text.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    b += big ? hi : lo;
    b += big ? lo : hi;
  };
  if (mark) put(0xFEFF);
  for (const char16_t u : text) put(u);
  return b;
}

TEST(SvgEncoding, UTF16ReadsAsItsUTF8) {
  // Letters beyond ASCII, and one beyond 16 bits (a surrogate pair), in a
  // comment, an id and the reference to it.
  const std::string utf8 =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- Gr\xC3\xB6\xC3\x9F"
      "e \xF0\x9F\x98\x80 -->\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"2in\" "
      "height=\"1in\" viewBox=\"0 0 2 1\"><path id=\"\xC3\xA9\xF0\x9F\x98\x80\" d=\"M0 0h1v1z\"/>"
      "<use xlink:href=\"#\xC3\xA9\xF0\x9F\x98\x80\" x=\"1\"/></svg>\n";
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- Gr\u00F6\u00DFe \U0001F600 -->\n"
      u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"2in\" "
      u"height=\"1in\" viewBox=\"0 0 2 1\"><path id=\"\u00E9\U0001F600\" d=\"M0 0h1v1z\"/>"
      u"<use xlink:href=\"#\u00E9\U0001F600\" x=\"1\"/></svg>\n";
  // The yardstick for the rest. Its declaration names UTF-16 although its bytes are UTF-8, and it
  // must read all the same. Two outlines show that the reference found the id with its letters
  // beyond ASCII.
  const Read expected = ReadText(utf8);
  ASSERT_EQ(expected.result, kDesignOk) << Joined(expected.warnings);
  ASSERT_EQ(expected.outlines.size(), 2u);
  for (const bool big : {false, true}) {
    // Without the mark, the byte order has to be found from the text itself.
    for (const bool mark : {true, false}) {
      SCOPED_TRACE(std::string(big ? "big" : "little") + (mark ? " endian with its mark" : " endian"));
      const std::string bytes = Utf16Bytes(text, big, mark);
      EXPECT_TRUE(LooksLikeSvg(AsBytes(bytes)));
      const Read r = ReadText(bytes);
      ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
      EXPECT_EQ(r.warnings, expected.warnings);
      ASSERT_EQ(r.outlines.size(), expected.outlines.size());
      for (size_t i = 0; i < r.outlines.size(); ++i) {
        // Exact equality is right here: both texts hold the same digits, so the same numbers must
        // come out of them.
        EXPECT_EQ(r.outlines[i].start.x, expected.outlines[i].start.x);
        EXPECT_EQ(r.outlines[i].start.y, expected.outlines[i].start.y);
        EXPECT_EQ(r.outlines[i].segments.size(), expected.outlines[i].segments.size());
      }
      HandleHeap heap;
      int shapes = 0;
      EXPECT_EQ(EnumerateDesignBytes(heap, AsBytes(bytes),
                                     [&](ObjectHandle h) {
                                       // Counts the records that are not the header; their number
                                       // is compared with the drawing's two shapes below.
                                       shapes += heap.Bytes(h)[0] != 0 ? 1 : 0;
                                       if (heap.Bytes(h)[0] != 0) heap.Free(h);
                                       return true;
                                     }),
                kDesignOk);
      EXPECT_EQ(shapes, 2);
    }
  }
  // White space before the first mark, as in UTF-8.
  EXPECT_TRUE(LooksLikeSvg(AsBytes(Utf16Bytes(u"\r\n  <svg/>", false, true))));
  EXPECT_FALSE(LooksLikeSvg(AsBytes(Utf16Bytes(u"OPLT", false, true))));
}

TEST(SvgEncoding, DamagedUTF16IsRefusedNamingTheEncoding) {
  const std::string good = Utf16Bytes(
      u"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"/></svg>", false, true);
  // The same start tag as above, with a comment opened after it. Cutting the good text at this
  // length drops "<rec" as well, so what is put back after the comment is plain text and the
  // root's end tag. That leaves the single surrogate as the damage under test. The length is even,
  // so the units stay aligned.
  const std::string lone = Utf16Bytes(u"<svg xmlns=\"http://www.w3.org/2000/svg\"><!--", false, true);
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"an odd byte at the end", good + " "},
                        Case{"a high surrogate alone",
                             lone + Utf16Bytes(u"\xD83D -->", false, false) + good.substr(lone.size())},
                        Case{"a low surrogate alone",
                             lone + Utf16Bytes(u"\xDE00 -->", false, false) + good.substr(lone.size())}}) {
    SCOPED_TRACE(c.what);
    // The damage lies behind the start tag, so the text still counts as SVG and the refusal can
    // name the encoding instead of an unknown kind of file.
    ASSERT_TRUE(LooksLikeSvg(AsBytes(c.bytes)));
    HandleHeap heap;
    std::vector<std::string> warnings;
    EXPECT_EQ(EnumerateDesignBytes(
                  heap, AsBytes(c.bytes), [](ObjectHandle) { return true; }, &warnings),
              kDesignSvgMalformed);
    EXPECT_NE(Joined(warnings).find("not valid UTF-16"), std::string::npos) << Joined(warnings);
  }
}

TEST(SvgBadInput, RefusedWithACauseAndNothingDelivered) {
  const std::string big = "width=\"1in\" height=\"1in\" viewBox=\"0 0 1 1\"";
  std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  for (int i = 0; i < 5000; ++i) deep += "<g>";
  for (int i = 0; i < 5000; ++i) deep += "</g>";
  deep += "</svg>";
  // A large drawing is held to the same depth.
  std::string deepLarge = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  while (deepLarge.size() < (2u << 20)) deepLarge += "<path d=\"M0 0 h1 v1 h-1 z\"/>";
  // The limit named in the expected warning is 256, so 300 open groups pass it.
  for (int i = 0; i < 300; ++i) deepLarge += "<g>";
  for (int i = 0; i < 300; ++i) deepLarge += "</g>";
  deepLarge += "</svg>";
  // Group a refers to b and b back to a. The rectangle outside the loop is the one shape expected
  // from this drawing.
  std::string loop = Svg(big,
                         "<g id=\"a\"><use xlink:href=\"#b\"/></g><g id=\"b\"><use xlink:href=\"#a\"/></g>"
                         "<rect width=\"1\" height=\"1\"/>");
  // Ten references to the level below, eight levels: 10^8 empty groups.
  std::string fanOut = "<g id=\"l0\"/>";
  // Each level multiplies the elements by ten while the text grows by just ten references, so the
  // refusal cannot rest on the size of the text. It has to come while the references are followed.
  for (int level = 1; level <= 8; ++level) {
    fanOut += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) fanOut += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    fanOut += "</g>";
  }
  fanOut = Svg(big, "<defs>" + fanOut + "</defs><use xlink:href=\"#l8\"/><rect width=\"1\" height=\"1\"/>");
  struct Case {
    const char* name;
    std::string text;
    int result;
    const char* warning;
  };
  // The two transforms fail in different ways. Scaling by 1e200 twice makes 1e400, more than a
  // double can hold, so the coordinate is infinite and the number itself is bad. Scaling by 1e12
  // gives a finite coordinate that is too large for a design.
  const std::vector<Case> cases = {
      {"malformed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>", kDesignSvgMalformed,
       "not well-formed"},
      {"truncated", "<?xml version=\"1.0\"?><svg", kDesignSvgMalformed, "not well-formed"},
      {"undeclared prefix", "<svg xmlns=\"http://www.w3.org/2000/svg\"><x:g/></svg>", kDesignSvgMalformed,
       "XML"},
      {"not an svg", "<?xml version=\"1.0\"?><html/>", kDesignSvgNotSvg, "not <svg>"},
      {"infinite", Svg(big, "<path d=\"M0 0 L1 0\" transform=\"scale(1e200) scale(1e200)\"/>"),
       kDesignSvgBadNumber, "not a finite"},
      {"overflowing transform", Svg(big, "<rect width=\"1\" height=\"1\" transform=\"scale(1e12)\"/>"),
       kDesignSvgOutOfRange, "beyond"},
      {"nested too deep", deep, kDesignSvgTooComplex, "nested"},
      {"a large drawing nested too deep", deepLarge, kDesignSvgTooComplex, "nested more than 256 deep"},
      {"references fanning out", fanOut, kDesignSvgTooComplex, "too many elements"},
      {"only text", Svg(big, "<text>HELLO</text><text><tspan>A</tspan></text>"), kDesignSvgNoShapes,
       "no shapes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleHeap heap;
    std::vector<std::string> warnings;
    int calls = 0;
    const int result = EnumerateDesignBytes(
        heap, AsBytes(c.text), [&](ObjectHandle) { return ++calls, true; }, &warnings);
    EXPECT_EQ(result, c.result) << Joined(warnings);
    // Not even the header may arrive: a refusal has to be known before the first call.
    EXPECT_EQ(calls, 0);
    EXPECT_NE(Joined(warnings).find(c.warning), std::string::npos) << Joined(warnings);
    EXPECT_EQ(heap.LiveCount(), 0u);
  }
  // A reference loop is cut, and the rest still reads.
  const Read r = ReadText(loop);
  EXPECT_EQ(r.result, kDesignOk);
  EXPECT_EQ(r.outlines.size(), 1u);
  EXPECT_NE(Joined(r.warnings).find("<use>"), std::string::npos) << Joined(r.warnings);
}

TEST(SvgBadInput, AQuotedAngleBracketIsNotTakenForTheEndOfATag) {
  // Labels such as "a > b" are valid XML; counting them as open tags once
  // refused drawings of a few hundred shapes as nested too deep.
  std::string body;
  // There are 400 of them because the depth limit is 256: if each quoted bracket were counted as
  // one open level, the limit would be passed. The x value stands in single quotes to cover that
  // form too.
  for (int i = 0; i < 400; ++i)
    body += "<rect data-label=\"a > b\" width=\"1\" height=\"1\" x='" + std::to_string(i) + "'/>";
  const Read r = ReadText(Svg("width=\"4in\" height=\"4in\" viewBox=\"0 0 400 4\"", body));
  EXPECT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  EXPECT_EQ(r.outlines.size(), 400u);
}

TEST(SvgBadInput, NonFatalProblemsKeepWhatWasCompleteAndWarnOnce) {
  const Read r = ReadText(Svg("width=\"4in\" height=\"4in\" viewBox=\"0 0 4 4\"",
                              "<path d=\"M0 0 L1 0 L1 1 L 2\"/>"
                              "<frobnicate/><frobnicate/>"
                              "<text x=\"1\">A</text><text>B</text><text>C</text>"
                              "<rect width=\"-1\" height=\"1\"/>"
                              "<rect width=\"1\" height=\"1\" data-tool=\"x\" href=\"#nothing\"/>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  // The cut-off path and the last rectangle. The rectangle's href leads nowhere, which must not
  // keep it from being drawn.
  ASSERT_GE(r.outlines.size(), 2u);
  EXPECT_EQ(r.outlines[0].segments.size(), 2u);  // up to the broken command
  EXPECT_TRUE(r.outlines[0].closed);             // and filled as drawn
  // The warnings carry totals: three text elements make one line with the number 3, and the two
  // unknown elements make one line with the number 2.
  const std::string w = Joined(r.warnings);
  EXPECT_NE(w.find("SVG: 3 text element(s) skipped"), std::string::npos) << w;
  EXPECT_NE(w.find("SVG: 2 unknown element(s) skipped"), std::string::npos) << w;
  EXPECT_NE(w.find("broken attribute value"), std::string::npos) << w;
}

TEST(SvgBadInput, APathTakesItsOwnTransformOnlyWhenItReads) {
  struct Case {
    const char* what;
    const char* attributes;
    double startX;  // world units of the path's first point, M1 0
    size_t broken;
  };
  const std::string svg = "xmlns:x=\"urn:other\" width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\"";
  // In the first case x = 1 is tripled and then moved by 2, giving 5 in. In the second, keeping
  // the translation that does read would give 3 in; 1 in shows that the whole attribute is
  // dropped.
  for (const Case& c :
       {Case{"a list, applied in order", "transform=\"translate(2 0) scale(3)\"", 5000, 0},
        Case{"a broken one is left out and counted", "transform=\"translate(2 0) scale(\"", 1000, 1},
        Case{"one of another namespace is not ours", "x:transform=\"translate(4 0)\"", 1000, 0}}) {
    const Read r = ReadText(Svg(svg, std::string("<g transform=\"translate(1 0)\"><path ") + c.attributes +
                                         " d=\"M1 0 L1 1\"/></g>"));
    ASSERT_EQ(r.result, kDesignOk) << c.what << Joined(r.warnings);
    ASSERT_EQ(r.outlines.size(), 1u) << c.what;
    // The expected values leave out the surrounding group's translation of 1 in, which is added
    // here. It must apply even where the path's own transform is dropped.
    EXPECT_NEAR(r.outlines[0].start.x, c.startX + 1000, 1e-6) << c.what;
    EXPECT_EQ(Joined(r.warnings).find("broken attribute value") != std::string::npos, c.broken > 0) << c.what;
  }
}

TEST(SvgBadInput, MissingNamespaceIsSupplied) {
  // The root has no xmlns at all, yet its elements must be drawn as though the SVG namespace had
  // been declared.
  const Read r = ReadText(
      "<svg width=\"2in\" height=\"1in\" viewBox=\"0 0 2 1\"><rect width=\"2\" height=\"1\"/></svg>");
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  ASSERT_EQ(r.outlines.size(), 1u);
  EXPECT_NEAR(EndPointBox(r.outlines).maxX, 2000, 1e-6);
}

// A heap holding all its handles but 535: room for 519 shapes.
void FillHeap(HandleHeap& heap) {
  // The handles stay allocated, which is why the tests expect 65000 live ones afterwards.
  // ASSERT_NE needs a function returning void; when it fails it leaves this function, not the test
  // that called it.
  for (int i = 0; i < 65000; ++i) ASSERT_NE(heap.Alloc(1), 0);
}

TEST(SvgTooManyShapes, MoreShapesThanHandlesIsRefusedBeforeAnyIsDelivered) {
  // Just past the room and far past it: the same refusal, the same words.
  for (const int count : {520, 600, 5000}) {
    SCOPED_TRACE(count);
    HandleHeap heap;
    FillHeap(heap);
    std::string d;
    // Each "M0 0h1" is a sub-path of its own and so one open shape. A single path element can thus
    // go past the room.
    for (int i = 0; i < count; ++i) d += "M0 0h1";
    const std::string text = Svg("viewBox=\"0 0 10 10\"", "<text>x</text><path d=\"" + d + "\"/>");
    std::vector<std::string> warnings;
    int calls = 0;
    const int result = EnumerateDesignBytes(
        heap, AsBytes(text), [&](ObjectHandle) { return ++calls, true; }, &warnings);
    EXPECT_EQ(result, kDesignSvgTooManyShapes);
    EXPECT_EQ(calls, 0);
    // The whole list is compared: the drawing also has a text element, but the refusal must stand
    // alone without a note about skipped text.
    EXPECT_EQ(warnings,
              std::vector<std::string>{"SVG: the drawing holds more shapes than a design can (519)"});
    EXPECT_EQ(heap.LiveCount(), 65000u);
  }
  // Exactly as many as there is room for are read.
  HandleHeap heap;
  FillHeap(heap);
  std::string d;
  for (int i = 0; i < 519; ++i) d += "M0 0h1";
  int calls = 0;
  EXPECT_EQ(EnumerateDesignBytes(heap, AsBytes(Svg("viewBox=\"0 0 10 10\"", "<path d=\"" + d + "\"/>")),
                                 [&](ObjectHandle h) { return heap.Free(h), ++calls, true; }),
            kDesignOk);
  // The header and the 519 shapes.
  EXPECT_EQ(calls, 520);
}

TEST(SvgTooManyShapes, TheReadingStopsOnceTheRoomIsPassed) {
  // Shapes far past the room, then a coordinate that would refuse the
  // drawing: it is never reached. Separate paths (read in parts), paths in
  // groups, basic shapes (read by the walk) and the sub-paths of one path.
  std::string paths, grouped, rects, subpaths;
  for (int i = 0; i < 3000; ++i) {
    // Spreads the shapes over a grid 50 wide and 60 high, inside the viewBox.
    const std::string at = std::to_string(i % 50) + " " + std::to_string(i / 50);
    paths += "<path d=\"M" + at + "h1v1z\"/>\n";
    grouped += "<g><path d=\"M" + at + "h1v1z\"/></g>\n";
    rects += "<rect x=\"" + std::to_string(i % 50) + "\" y=\"" + std::to_string(i / 50) +
             "\" width=\"1\" height=\"1\"/>\n";
    subpaths += "M" + at + "h1v1z";
  }
  const std::string root = "viewBox=\"0 0 100 100\"";
  // A finite number, but far out of range. Reaching it would end the reading with
  // kDesignSvgOutOfRange, so the result code tells whether the reading stopped before it.
  const std::string far = "<path d=\"M1e300 0h1\"/>";
  struct Case {
    const char* what;
    std::string text;
  };
  for (const Case& c :
       {Case{"paths", Svg(root, paths + far)}, Case{"grouped paths", Svg(root, grouped + far)},
        Case{"rectangles", Svg(root, rects + "<rect width=\"1e300\" height=\"1\"/>")},
        Case{"sub-paths", Svg(root, "<path d=\"" + subpaths + "M1e300 0h1\"/>")}}) {
    SCOPED_TRACE(c.what);
    // On one thread the parts are read in order: where it stops is certain.
    SetWorkerLimit(1);
    HandleHeap heap;
    FillHeap(heap);
    std::vector<std::string> warnings;
    int calls = 0;
    const int result = EnumerateDesignBytes(
        heap, AsBytes(c.text), [&](ObjectHandle) { return ++calls, true; }, &warnings);
    // The limit holds beyond this call, so it is lifted again before the next reading; 0 means no
    // limit.
    SetWorkerLimit(0);
    EXPECT_EQ(result, kDesignSvgTooManyShapes) << Joined(warnings);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(heap.LiveCount(), 65000u);
    // The coordinate itself is refused when there is room.
    HandleHeap empty;
    // An empty heap has room for the 3000 shapes, so the same text is now read as far as the bad
    // coordinate. This shows that the first result came from the lack of room and not from the
    // reader overlooking the number.
    EXPECT_EQ(EnumerateDesignBytes(empty, AsBytes(c.text), [&](ObjectHandle) { return ++calls, true; }),
              kDesignSvgOutOfRange);
  }
}

TEST(SvgTooManyShapes, AFullSinkIsGivenHardlyMoreThanItsRoom) {
  // A sink with room for 100 outlines, on every thread there is.
  struct Counting : SvgOutlineSink {
    // Take is called from several threads at once, so the count has to be atomic.
    std::atomic<size_t> taken{0};
    void Parts(size_t) override {}
    void Take(size_t, Outline&, const SvgOutlineSource&) override { taken.fetch_add(1); }
    // This is also the number that the refusal must name in its warning.
    size_t Capacity() const override { return 100; }
    // Greater than, not equal: a drawing of exactly 100 outlines still fits, and it takes the
    // 101st to prove that there are too many.
    bool Full() const override { return taken.load() > 100; }
  };
  std::string body;
  // About 23 bytes each, some 1.14 million in all, which is just over the size asserted below.
  // Shortening the path text or lowering the count could bring the drawing under it.
  for (int i = 0; i < 50000; ++i) body += "<path d=\"M" + std::to_string(i % 100) + " 0h1v1z\"/>\n";
  for (int i = 0; i < 50; ++i) body += "<circle cx=\"" + std::to_string(i % 100) + "\" cy=\"5\" r=\"1\"/>\n";
  const std::string text = Svg("viewBox=\"0 0 100 10\"", body);
  ASSERT_GT(text.size(), 1u << 20);  // large enough to be read on many threads
  Counting sink;
  std::vector<SvgRun> order;
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadSvg(AsBytes(text), sink, order, &warnings), kDesignSvgTooManyShapes);
  // Each thread may take one more before it sees that the sink is full.
  EXPECT_GT(sink.taken.load(), 100u);
  // The upper bound depends on the machine, since it allows one outline for each worker. The lower
  // bound follows from Full, which does not report true before the 101st.
  EXPECT_LE(sink.taken.load(), 100u + WorkerCount());
  EXPECT_EQ(warnings, std::vector<std::string>{"SVG: the drawing holds more shapes than a design can (100)"});
}

// Unlike EndPointBox this follows the curves, at 32 steps to a segment. Samples can miss the very
// edge of a curve by a little, so sizes taken from it need some tolerance. The steps start at 1
// because the point at 0 was taken as the start or as the end before.
Box SampledBox(const Outline& o) {
  Box b;
  b.Take(o.start);
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    for (int k = 1; k <= 32; ++k) b.Take(s.curve ? CubicAt(from, s, k / 32.0) : s.end);
    from = s.end;
  }
  return b;
}

TEST(SvgFixtures, TheExampleSignHasItsLettersAndHoles) {
  std::ifstream in(ORVANE_SOURCE_DIR "/examples/sign.svg", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  Read r = ReadText(text);
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  EXPECT_TRUE(r.warnings.empty()) << Joined(r.warnings);
  // B with two holes, O with one, A with one, T, then four mounting holes.
  EXPECT_EQ(ClassifyOutlines(r.outlines),
            (std::vector<uint8_t>{CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_INNER, CONTOUR_OUTER, CONTOUR_INNER,
                                  CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_OUTER, CONTOUR_OUTER, CONTOUR_OUTER,
                                  CONTOUR_OUTER, CONTOUR_OUTER}));
  ASSERT_EQ(r.outlines.size(), 12u);
  // The letters come first: three outlines for B, two for O, two for A and one for T make eight.
  // The mounting holes, from index 8, are left out of this box.
  const Box b = EndPointBox({r.outlines.begin(), r.outlines.begin() + 8});
  EXPECT_NEAR(b.minX, 500, 1e-6);
  EXPECT_NEAR(b.maxX, 11500, 1e-6);
  EXPECT_NEAR(b.minY, 500, 1e-6);
  EXPECT_NEAR(b.maxY, 3500, 1e-6);
  // The mounting holes: circles of 1/4 in, centred 1/4 in in from the corners.
  const double centres[4][2] = {{250, 3750}, {11750, 3750}, {250, 250}, {11750, 250}};
  for (size_t i = 0; i < 4; ++i) {
    const Box h = SampledBox(r.outlines[8 + i]);
    // The centre is held to 1e-6, since small errors on opposite sides cancel in the mean. The
    // diameter gets 0.5, as both the curves and their sampling are approximate.
    EXPECT_NEAR((h.minX + h.maxX) / 2, centres[i][0], 1e-6) << i;
    EXPECT_NEAR((h.minY + h.maxY) / 2, centres[i][1], 1e-6) << i;
    EXPECT_NEAR(h.maxX - h.minX, 250, 0.5) << i;
    EXPECT_NEAR(h.maxY - h.minY, 250, 0.5) << i;
  }
}

// The source directory is a macro that must expand to a string literal, since it is joined to the
// path by the preprocessor's neighbouring literals. Binary mode keeps the bytes as they are on
// disk, and a file that cannot be opened gives an empty text.
std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR "/tests/core/files/svg/fixtures/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Exported by Inkscape 1.2 with --export-text-to-path --export-plain-svg from
// the *.source.svg beside them: a document in mm and one in inches over px.
TEST(SvgFixtures, InkscapeExportsHaveTheirSizesAndContourCodes) {
  Read oak = ReadText(FixtureText("inkscape_oak_mm.svg"));
  ASSERT_EQ(oak.result, kDesignOk) << Joined(oak.warnings);
  EXPECT_TRUE(oak.warnings.empty()) << Joined(oak.warnings);
  ASSERT_EQ(oak.outlines.size(), 6u);  // the rectangle, O (two), A (two), K
  const Box rect = SampledBox(oak.outlines[0]);
  EXPECT_NEAR(rect.maxX - rect.minX, 2000, 1);
  EXPECT_NEAR(rect.maxY - rect.minY, 1000, 1);
  // The rectangle starts 10 mm from the left, which is 10 / 25.4 in or about 393.7 world units.
  EXPECT_NEAR(rect.minX, 10 / 25.4 * 1000, 1);
  EXPECT_EQ(ClassifyOutlines(oak.outlines),
            (std::vector<uint8_t>{CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_OUTER, CONTOUR_OUTER, CONTOUR_INNER,
                                  CONTOUR_OUTER}));

  Read ring = ReadText(FixtureText("inkscape_ring_in.svg"));
  ASSERT_EQ(ring.result, kDesignOk) << Joined(ring.warnings);
  ASSERT_EQ(ring.outlines.size(), 6u);  // two circles, a rounded rectangle, B (three)
  // The outer circle is 2 in across with its centre at (2, 2.5) in, so its sides lie 1000 units
  // either way from 2000 and 2500.
  const Box outer = SampledBox(ring.outlines[0]);
  EXPECT_NEAR(outer.minX, 1000, 1);
  EXPECT_NEAR(outer.maxX, 3000, 1);
  EXPECT_NEAR(outer.minY, 1500, 1);
  EXPECT_NEAR(outer.maxY, 3500, 1);
  const Box rounded = SampledBox(ring.outlines[2]);
  EXPECT_NEAR(rounded.maxX - rounded.minX, 2000, 1);
  EXPECT_NEAR(rounded.maxY - rounded.minY, 1000, 1);
  // The glyph lists its two counters before its outline.
  EXPECT_EQ(ClassifyOutlines(ring.outlines),
            (std::vector<uint8_t>{CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_OUTER, CONTOUR_INNER, CONTOUR_INNER,
                                  CONTOUR_OUTER}));
  // The counters are outlines 3 and 4 and the letter's own outline is 5. Comparing a left and a
  // top side checks that these sampled shapes really are holes within the letter, in the order the
  // codes say.
  const Box glyph = SampledBox(ring.outlines[5]);
  for (size_t counter : {3u, 4u}) {
    const Box c = SampledBox(ring.outlines[counter]);
    EXPECT_GT(c.minX, glyph.minX);
    EXPECT_LT(c.maxY, glyph.maxY);
  }
}

}  // namespace
}  // namespace orv
