// Drawings as their authors made them: sub-paths the fill closes, symbols
// placed through <use>, and the compact number forms of minified files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "files/design_file.h"
#include "files/svg_reader.h"
#include "model/object_record.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

std::string Svg(const std::string& rootAttributes, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         rootAttributes + ">" + body + "</svg>";
}

// One user unit is one world unit on this page.
const std::string kWorldPage = "width=\"10in\" height=\"10in\" viewBox=\"0 0 10000 10000\"";
// One user unit is one inch.
const std::string kInchPage = "width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\"";

// A shape record as the import delivers it.
struct Shape {
  uint8_t code = 0;
  std::vector<Node> nodes;
  bool EndsAtStart() const {
    return nodes.size() > 1 && nodes.front().x == nodes.back().x && nodes.front().y == nodes.back().y;
  }
};

struct Import {
  int result = 0;
  std::vector<Shape> shapes;
  std::vector<std::string> warnings;
};

Import ImportText(const std::string& text) {
  Import im;
  HandleHeap heap;
  im.result = EnumerateDesignBytes(
      heap, AsBytes(text),
      [&](ObjectHandle h) {
        const auto b = heap.Bytes(h);
        if (b[0] != 0) {
          Shape s;
          s.nodes = ReadNodes(b);
          if (!s.nodes.empty()) s.code = s.nodes[0].flags & NF_CONTOUR_MASK;
          im.shapes.push_back(s);
          heap.Free(h);
        }
        return true;
      },
      &im.warnings);
  return im;
}

// A sub-path without Z is closed when its element is filled (by default it
// is; attributes, style attributes and style sheets can say it is not); only
// unfilled ones stay open. Ends within half a world unit of each
// other meet exactly, before they are rounded, with no closing line between.
TEST(SvgClosing, FilledSubPathsCloseAndOnlyUnfilledOnesStayOpen) {
  const char* const square = "d=\"M1000 1000 H9000 V9000 H1000\"";
  struct Case {
    const char* what;
    std::string body;
    uint8_t code;
    size_t nodes;
  };
  const std::vector<Case> cases = {
      {"filled by default: the closing line added", std::string("<path ") + square + "/>", CONTOUR_OUTER, 5},
      {"closed with Z as before", "<path d=\"M1000 1000 H9000 V9000 H1000 Z\"/>", CONTOUR_OUTER, 5},
      {"unfilled and stroked", std::string("<path fill=\"none\" stroke=\"black\" ") + square + "/>",
       CONTOUR_OPEN, 4},
      {"unfilled by its group", std::string("<g fill=\"none\" stroke=\"black\"><path ") + square + "/></g>",
       CONTOUR_OPEN, 4},
      {"inherit keeps the group's none",
       std::string("<g fill=\" None \" stroke=\"red\"><g fill=\"inherit\"><path ") + square + "/></g></g>",
       CONTOUR_OPEN, 4},
      {"unfilled by its style attribute",
       std::string("<path style=\"fill:none;stroke:black\" ") + square + "/>", CONTOUR_OPEN, 4},
      {"unfilled by a style sheet",
       std::string("<style>.line{fill:none;stroke:red}</style><path class=\"line\" ") + square + "/>",
       CONTOUR_OPEN, 4},
      {"a group's style unfills, the path's attribute fills again",
       std::string("<g style=\"fill:none;stroke:red\"><path fill=\"black\" ") + square + "/></g>",
       CONTOUR_OUTER, 5},
      {"its own fill wins over the group's",
       std::string("<g fill=\"none\" stroke=\"red\"><path fill=\"#000\" ") + square + "/></g>", CONTOUR_OUTER,
       5},
      {"a filled polyline", "<polyline points=\"1000,1000 9000,1000 9000,9000\"/>", CONTOUR_OUTER, 4},
      {"an unfilled polyline",
       "<polyline fill=\"none\" stroke=\"red\" points=\"1000,1000 9000,1000 9000,9000\"/>", CONTOUR_OPEN, 3},
      // (A line shows only by its stroke: without one it is not imported.)
      {"a line encloses nothing", "<line stroke=\"black\" x1=\"1000\" y1=\"1000\" x2=\"9000\" y2=\"9000\"/>",
       CONTOUR_OPEN, 2},
      {"nor does one straight segment", "<path d=\"M1000 1000 L9000 9000\"/>", CONTOUR_OPEN, 2},
      {"one curve does", "<path d=\"M1000 1000 C3000 5000 7000 5000 9000 1000\"/>", CONTOUR_OUTER, 3},
      {"a filled shape through use",
       std::string("<defs><path id=\"p\" ") + square +
           "/></defs><g fill=\"none\"><use href=\"#p\" fill=\"red\"/></g>",
       CONTOUR_OUTER, 5},
      {"an unfilled use",
       std::string("<defs><path id=\"p\" ") + square +
           "/></defs><use href=\"#p\" fill=\"none\" stroke=\"red\"/>",
       CONTOUR_OPEN, 4},
      // 1000.45 and 1000.55 round to neighbouring world units.
      {"ends a tenth apart, unfilled",
       "<path fill=\"none\" stroke=\"red\" d=\"M1000.45 1000 H9000 V9000 L1000.55 1000\"/>", CONTOUR_OUTER,
       4},
      {"ends a tenth apart, filled", "<path d=\"M1000.45 1000 H9000 V9000 L1000.55 1000\"/>", CONTOUR_OUTER,
       4},
      {"ends apart diagonally by less than half", "<path d=\"M1000.3 1000.3 H9000 V9000 L1000.6 1000.6\"/>",
       CONTOUR_OUTER, 4},
      {"ends 0.7 apart, unfilled",
       "<path fill=\"none\" stroke=\"red\" d=\"M1000 1000 H9000 V9000 L1000.7 1000\"/>", CONTOUR_OPEN, 4},
      {"ends 0.7 apart, filled: a short closing line", "<path d=\"M1000 1000 H9000 V9000 L1000.7 1000\"/>",
       CONTOUR_OUTER, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Import im = ImportText(Svg(kWorldPage, c.body));
    ASSERT_EQ(im.result, kDesignOk) << Joined(im.warnings);
    ASSERT_EQ(im.shapes.size(), 1u);
    const Shape& s = im.shapes[0];
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.nodes.size(), c.nodes);
    EXPECT_EQ(s.EndsAtStart(), c.code != CONTOUR_OPEN);
  }
}

// A letter whose outline lacks Z and whose dot has it: both are cut, the
// counter of the letter becomes its hole, and the import says what it closed.
TEST(SvgClosing, AnUnclosedLetterGetsItsContoursAndOneNote) {
  const Import im = ImportText(Svg(kWorldPage,
                                   "<path d=\"M1000 1000 H5000 V9000 H1000 M2000 2000 V8000 H4000 V2000\"/>"
                                   "<circle cx=\"7000\" cy=\"2000\" r=\"500\"/>"
                                   "<path fill=\"none\" stroke=\"black\" d=\"M6000 6000 H9000 V9000\"/>"));
  ASSERT_EQ(im.result, kDesignOk) << Joined(im.warnings);
  ASSERT_EQ(im.shapes.size(), 4u);
  EXPECT_EQ(im.shapes[0].code, CONTOUR_OUTER);
  EXPECT_EQ(im.shapes[1].code, CONTOUR_INNER);
  EXPECT_EQ(im.shapes[2].code, CONTOUR_OUTER);
  EXPECT_EQ(im.shapes[3].code, CONTOUR_OPEN);
  const std::string w = Joined(im.warnings);
  EXPECT_NE(w.find("SVG: 2 sub-path(s) closed as filled\n"), std::string::npos) << w;

  // Nothing to say when the drawing closes its own sub-paths.
  const Import closed = ImportText(Svg(kWorldPage, "<path d=\"M1000 1000 H5000 V9000 Z\"/>"));
  EXPECT_TRUE(closed.warnings.empty()) << Joined(closed.warnings);
}

// A drawing large enough to be read in parts, its paths straight under the
// root: they inherit the root's fill and read their compact transforms as
// the walk's own elements do, on one thread and on many.
TEST(SvgClosing, ALargeDrawingReadInPartsClosesAndMovesAsASmallOne) {
  std::string body;
  char line[120];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(line, sizeof line, "<path transform=\"translate(%d-1)\" d=\"M0 0h50v50h-50\"/>\n", i);
    body += line;
  }
  const std::string page = "width=\"100in\" height=\"100in\" viewBox=\"0 0 100000 100000\"";
  for (const bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "filled" : "unfilled");
    const std::string text = Svg(page + (filled ? "" : " fill=\"none\" stroke=\"black\""), body);
    ASSERT_GT(text.size(), 1u << 20);
    for (const size_t threads : {size_t{1}, size_t{0}}) {
      SCOPED_TRACE(threads);
      SetWorkerLimit(threads);
      const Read r = ReadText(text);
      SetWorkerLimit(0);
      ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
      ASSERT_EQ(r.outlines.size(), 20000u);
      size_t wrong = 0;
      for (size_t i = 0; i < r.outlines.size(); ++i) {
        const Outline& o = r.outlines[i];
        wrong += o.closed != filled || std::fabs(o.start.x - static_cast<double>(i)) > 1e-6 ||
                 std::fabs(o.start.y - 100001) > 1e-6;
      }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(Joined(r.warnings).find("SVG: 20000 sub-path(s) closed as filled") != std::string::npos,
                filled)
          << Joined(r.warnings);
    }
  }
}

// The box of a shape's nodes, in world units.
struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

Box BoxOf(const std::vector<Outline>& outlines) {
  Box b;
  auto take = [&](const WorldPoint& p) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  };
  for (const Outline& o : outlines) {
    take(o.start);
    for (const OutlineSegment& s : o.segments) take(s.end);
  }
  return b;
}

// A symbol is placed as a viewport of the use's size: its viewBox fitted by
// preserveAspectRatio, as a nested <svg> is. The symbol holds a 2 x 1
// rectangle filling its viewBox, once as a rect and once as a path.
TEST(SvgSymbols, UseOfASymbolFitsItsViewBoxIntoTheUsesViewport) {
  struct Case {
    const char* what;
    std::string symbolAttributes, useAttributes;
    Box expected;  // world units, y up on the 10 in page
  };
  const std::vector<Case> cases = {
      // 4 x 4 at (1, 1): meet scales by 2, the 4 x 2 centred vertically.
      {"meet, centred",
       "viewBox=\"0 0 2 1\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 6000, 5000, 8000}},
      {"meet at the end",
       "viewBox=\"0 0 2 1\" preserveAspectRatio=\"xMaxYMax meet\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 5000, 5000, 7000}},
      // slice scales by 4: 8 x 4 from the top left, cut to the 4 x 4 viewport.
      {"slice",
       "viewBox=\"0 0 2 1\" preserveAspectRatio=\"xMinYMin slice\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 5000, 5000, 9000}},
      {"none stretches",
       "viewBox=\"0 0 2 1\" preserveAspectRatio=\"none\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 5000, 5000, 9000}},
      // Without a size the use's viewport is the whole page, 10 x 10: scale 5.
      {"the page by default", "viewBox=\"0 0 2 1\"", "x=\"1\" y=\"1\"", {1000, 1500, 11000, 6500}},
      {"the symbol's own size",
       "viewBox=\"0 0 2 1\" width=\"4\" height=\"4\"",
       "x=\"1\" y=\"1\"",
       {1000, 6000, 5000, 8000}},
      {"the use's size over the symbol's",
       "viewBox=\"0 0 2 1\" width=\"8\" height=\"8\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 6000, 5000, 8000}},
      {"the symbol's own place",
       "viewBox=\"0 0 2 1\" x=\"1\" y=\"2\" width=\"4\" height=\"4\"",
       "x=\"1\" y=\"1\"",
       {2000, 4000, 6000, 6000}},
      {"without a viewBox only moved",
       "",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\"",
       {1000, 8000, 3000, 9000}},
      {"with the use's transform",
       "viewBox=\"0 0 2 1\"",
       "x=\"1\" y=\"1\" width=\"4\" height=\"4\" transform=\"translate(2 0)\"",
       {3000, 6000, 7000, 8000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* content : {"<rect width=\"2\" height=\"1\"/>", "<path d=\"M0 0 H2 V1 H0 Z\"/>"}) {
      SCOPED_TRACE(content);
      const Read r =
          ReadText(Svg(kInchPage, "<defs><symbol id=\"s\" " + c.symbolAttributes + ">" + content +
                                      "</symbol></defs><use xlink:href=\"#s\" " + c.useAttributes + "/>"));
      ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
      ASSERT_EQ(r.outlines.size(), 1u);
      const Box b = BoxOf(r.outlines);
      EXPECT_NEAR(b.minX, c.expected.minX, 1e-6);
      EXPECT_NEAR(b.minY, c.expected.minY, 1e-6);
      EXPECT_NEAR(b.maxX, c.expected.maxX, 1e-6);
      EXPECT_NEAR(b.maxY, c.expected.maxY, 1e-6);
    }
  }
}

TEST(SvgSymbols, ASymbolIsDrawnOnlyThroughUseAndEachUseOnce) {
  const Read r =
      ReadText(Svg(kInchPage,
                   "<symbol id=\"s\" viewBox=\"0 0 1 1\"><rect width=\"1\" height=\"1\"/></symbol>"
                   "<g><use href=\"#s\" width=\"1\" height=\"1\"/>"
                   "<use href=\"#s\" x=\"2\" width=\"2\" height=\"2\"/></g>"
                   // A size given to an outer use is not the size of an inner one.
                   "<g id=\"g\"><use href=\"#s\" x=\"5\"/></g><use href=\"#g\" width=\"1\" height=\"1\"/>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  EXPECT_TRUE(r.warnings.empty()) << Joined(r.warnings);
  ASSERT_EQ(r.outlines.size(), 4u);
  EXPECT_NEAR(BoxOf({r.outlines[0]}).maxX, 1000, 1e-6);
  EXPECT_NEAR(BoxOf({r.outlines[1]}).maxX, 4000, 1e-6);
  // The group's symbol fills the page: 10 x 10 from x = 5.
  EXPECT_NEAR(BoxOf({r.outlines[2]}).maxX, 15000, 1e-6);
  EXPECT_NEAR(BoxOf({r.outlines[3]}).maxX, 15000, 1e-6);
}

// A placed symbol and a nested <svg> are viewports: what their content draws
// beyond them is cut away, unless their overflow is visible. Each holds a
// 4 x 1 rectangle from x = -1 in a 2 x 2 viewport at (2, 2).
TEST(SvgSymbols, ContentBeyondTheViewportIsCutUnlessOverflowIsVisible) {
  const std::string content = "<rect x=\"-1\" y=\"0\" width=\"4\" height=\"1\"/>";
  auto symbol = [&](const std::string& attributes, const std::string& sheet = "") {
    return sheet + "<defs><symbol id=\"s\" viewBox=\"0 0 2 2\" " + attributes + ">" + content +
           "</symbol></defs><use xlink:href=\"#s\" x=\"2\" y=\"2\" width=\"2\" height=\"2\"/>";
  };
  auto nested = [&](const std::string& attributes) {
    return "<svg x=\"2\" y=\"2\" width=\"2\" height=\"2\" viewBox=\"0 0 2 2\" " + attributes + ">" + content +
           "</svg>";
  };
  struct Case {
    const char* what;
    std::string body;
    double minX, maxX;  // world units; y runs from 7000 to 8000 in every case
    bool clipped;
  };
  const std::vector<Case> cases = {
      {"symbol", symbol(""), 2000, 4000, true},
      {"symbol, overflow hidden", symbol("overflow=\"hidden\""), 2000, 4000, true},
      {"symbol, overflow visible", symbol("overflow=\"visible\""), 1000, 5000, false},
      {"symbol, overflow auto", symbol("style=\"overflow:auto\""), 1000, 5000, false},
      {"symbol, visible by a sheet", symbol("", "<style>symbol { overflow: visible }</style>"), 1000, 5000,
       false},
      {"nested svg", nested(""), 2000, 4000, true},
      {"nested svg, overflow visible", nested("style=\"overflow:visible\""), 1000, 5000, false},
      // The viewport's cut comes on top of a clip path around it.
      {"within a clip path",
       "<clipPath id=\"c\"><rect x=\"3\" y=\"0\" width=\"9\" height=\"9\"/></clipPath>"
       "<g clip-path=\"url(#c)\">" +
           nested("") + "</g>",
       3000, 4000, true},
      // Overflow is not inherited: the inner viewport cuts.
      {"inner viewport of a visible one",
       "<svg x=\"0\" y=\"0\" width=\"1\" height=\"1\" overflow=\"visible\">" + nested("") + "</svg>", 2000,
       4000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(Svg(kInchPage, c.body));
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    ASSERT_EQ(r.outlines.size(), 1u);
    EXPECT_TRUE(r.outlines[0].closed);
    const Box b = BoxOf(r.outlines);
    EXPECT_NEAR(b.minX, c.minX, 1e-3);
    EXPECT_NEAR(b.maxX, c.maxX, 1e-3);
    EXPECT_NEAR(b.minY, 7000, 1e-3);
    EXPECT_NEAR(b.maxY, 8000, 1e-3);
    EXPECT_EQ(Joined(r.warnings).find("clipped") != std::string::npos, c.clipped) << Joined(r.warnings);
  }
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
