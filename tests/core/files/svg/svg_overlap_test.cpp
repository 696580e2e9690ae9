// What a drawing paints is what is cut: overlapping outlines come in as the
// region their paint covers, fill rules decide which nested sub-paths are
// holes, and everything that does not overlap keeps its exact records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "files/design_file.h"
#include "files/svg_reader.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

// A drawing of 10 by 10 inches, one user unit an inch.
std::string Svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\">" +
         body + "</svg>";
}

struct Imported {
  int result = 0;
  std::vector<std::vector<uint8_t>> shapes;
  std::vector<std::string> warnings;
};

Imported Import(const std::string& text, bool keepOverlaps = false, bool strokeOutlines = false) {
  Imported im;
  HandleHeap heap;
  SvgReadOptions options;
  options.keepOverlaps = keepOverlaps;
  options.strokeOutlines = strokeOutlines;
  im.result = EnumerateSvgBytes(
      heap, AsBytes(text),
      [&](ObjectHandle h) {
        const auto b = heap.Bytes(h);
        if (b[0] != 0) {
          im.shapes.emplace_back(b.begin(), b.end());
          heap.Free(h);
        }
        return true;
      },
      &im.warnings, options);
  return im;
}

// The records of every sub-path as drawn, coded by even-odd nesting.
std::vector<std::vector<uint8_t>> AsDrawn(const std::string& text) {
  std::vector<Outline> outlines;
  EXPECT_EQ(ReadSvgOutlines(AsBytes(text), outlines), kDesignOk);
  const std::vector<uint8_t> codes = ClassifyOutlines(outlines);
  HandleHeap heap;
  std::vector<std::vector<uint8_t>> records;
  for (size_t i = 0; i < outlines.size(); ++i) {
    const ObjectHandle h = BuildRecord(heap, {outlines[i]}, kFileShapeType, OF_LIBRARY_BIT, codes[i]);
    const auto b = heap.Bytes(h);
    records.emplace_back(b.begin(), b.end());
    heap.Free(h);
  }
  return records;
}

struct Contour {
  std::vector<WorldPoint> points;  // curves finely cut
  uint8_t code = 0;
  bool hasCurves = false;
};

Contour ContourOf(const std::vector<uint8_t>& record) {
  Contour c;
  const std::vector<Node> nodes = ReadNodes(record);
  const double sx = LoadF64(record.data() + rec::kXScale), sy = LoadF64(record.data() + rec::kYScale);
  const double ox = LoadI32(record.data() + rec::kXOffset), oy = LoadI32(record.data() + rec::kYOffset);
  auto world = [&](int16_t x, int16_t y) { return WorldPoint{x * sx + ox, y * sy + oy}; };
  c.code = nodes.empty() ? 0 : nodes[0].flags & NF_CONTOUR_MASK;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const WorldPoint p = world(nodes[i].x, nodes[i].y);
    if (i > 0 && nodes[i].IsCurve()) {
      c.hasCurves = true;
      const WorldPoint a = c.points.back(), b = world(nodes[i].c1x, nodes[i].c1y),
                       d = world(nodes[i].c2x, nodes[i].c2y);
      for (int k = 1; k < 64; ++k) {
        const double t = k / 64.0, u = 1 - t;
        c.points.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * d.x + t * t * t * p.x,
                            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * d.y + t * t * t * p.y});
      }
    }
    c.points.push_back(p);
  }
  return c;
}

double TwiceArea(const std::vector<WorldPoint>& q) {
  double a = 0;
  for (size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) a += q[j].x * q[i].y - q[i].x * q[j].y;
  return a;
}

bool InsidePolygon(const std::vector<WorldPoint>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

// A region in the drawing's user units (y down).
using Painted = std::function<bool(double x, double y)>;

bool InDisc(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}
bool InBox(double x, double y, double x0, double y0, double x1, double y1) {
  return x > x0 && x < x1 && y > y0 && y < y1;
}

// Checks the shapes against the region the drawing paints, by the even-odd
// fill of their closed contours at points a twentieth of an inch apart
// (those within a hundredth of an inch of the region's edge, corners too,
// are passed over); and that outer contours run counter-clockwise, holes clockwise.
void ExpectPaints(const Imported& im, const Painted& painted) {
  std::vector<Contour> contours;
  for (const std::vector<uint8_t>& s : im.shapes) {
    Contour c = ContourOf(s);
    ASSERT_NE(c.code, CONTOUR_OPEN);
    const double area = TwiceArea(c.points);
    EXPECT_EQ(area > 0, c.code == CONTOUR_OUTER) << "a contour runs the wrong way for its code";
    contours.push_back(std::move(c));
  }
  int wrong = 0, looked = 0;
  for (int i = 1; i < 200; ++i) {
    for (int j = 1; j < 200; ++j) {
      const double x = i * 0.05, y = j * 0.05, e = 0.01;
      const bool want = painted(x, y);
      bool edge = false;
      for (const double dx : {-e, 0.0, e}) {
        for (const double dy : {-e, 0.0, e}) edge = edge || painted(x + dx, y + dy) != want;
      }
      if (edge) continue;
      bool in = false;
      for (const Contour& c : contours) in = in != InsidePolygon(c.points, x * 1000, (10 - y) * 1000);
      ++looked;
      if (in != want) ++wrong;
    }
  }
  EXPECT_GT(looked, 0);
  EXPECT_EQ(wrong, 0) << "points painted otherwise than the drawing paints them, of " << looked;
}

std::string Merged(size_t n) {
  return "SVG: " + std::to_string(n) + " overlapping outline(s) merged into their painted region";
}

TEST(SvgOverlaps, TwoOverlappingRectanglesBecomeTheOutlineOfTheirUnion) {
  const std::string text =
      Svg("<rect x=\"1\" y=\"1\" width=\"4\" height=\"3\"/><rect x=\"3\" y=\"2\" width=\"4\" height=\"4\"/>");
  const Imported im = Import(text);
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(2)});
  ASSERT_EQ(im.shapes.size(), 1u);
  const Contour c = ContourOf(im.shapes[0]);
  EXPECT_EQ(c.code, CONTOUR_OUTER);
  // The union's eight corners, each once, and the closing node on the first.
  std::vector<std::pair<double, double>> corners;
  for (size_t i = 0; i + 1 < c.points.size(); ++i) corners.emplace_back(c.points[i].x, c.points[i].y);
  std::sort(corners.begin(), corners.end());
  const std::vector<std::pair<double, double>> expected = {{1000, 6000}, {1000, 9000}, {3000, 4000},
                                                           {3000, 6000}, {5000, 8000}, {5000, 9000},
                                                           {7000, 4000}, {7000, 8000}};
  EXPECT_EQ(corners, expected);
  EXPECT_EQ(c.points.front().x, c.points.back().x);
  EXPECT_EQ(c.points.front().y, c.points.back().y);
  ExpectPaints(im, [](double x, double y) { return InBox(x, y, 1, 1, 5, 4) || InBox(x, y, 3, 2, 7, 6); });

  // Kept as drawn: the records of every sub-path, as before, and no note.
  const Imported kept = Import(text, true);
  ASSERT_EQ(kept.result, kDesignOk);
  EXPECT_TRUE(kept.warnings.empty());
  EXPECT_TRUE(kept.shapes == AsDrawn(text));
  EXPECT_EQ(kept.shapes.size(), 2u);
}

TEST(SvgOverlaps, ThinBarsThatCrossAreOneOutline) {
  // Their common square is tiny beside their outlines, but no sliver.
  const Imported im =
      Import(Svg("<rect x=\"1\" y=\"4.99\" width=\"8\" height=\"0.02\"/>"
                 "<rect x=\"4.99\" y=\"1\" width=\"0.02\" height=\"8\"/>"));
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(2)});
  ASSERT_EQ(im.shapes.size(), 1u);
  EXPECT_EQ(ContourOf(im.shapes[0]).points.size(), 13u);  // twelve corners, the first again at the end
}

TEST(SvgOverlaps, ASquareAcrossACirclesEdgeJoinsItFromAnyCornerEitherWayRound) {
  // The square's corners, counter-clockwise on the page (y down).
  const char* const corners[] = {"5 4", "5 6", "7 6", "7 4"};
  for (const bool circleFirst : {true, false}) {
    for (int start = 0; start < 4; ++start) {
      for (const bool reversed : {false, true}) {
        std::string d = "M";
        for (int k = 0; k < 4; ++k) {
          const int at = reversed ? (start - k + 4) % 4 : (start + k) % 4;
          d += std::string(k == 0 ? "" : " L") + corners[at];
        }
        d += " Z";
        const std::string square = "<path d=\"" + d + "\"/>";
        const std::string circle = "<circle cx=\"4\" cy=\"5\" r=\"2\"/>";
        const std::string text = Svg(circleFirst ? circle + square : square + circle);
        SCOPED_TRACE(text);
        const Imported im = Import(text);
        ASSERT_EQ(im.result, kDesignOk);
        ASSERT_EQ(im.shapes.size(), 1u);
        EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(2)});
        ExpectPaints(im, [](double x, double y) { return InDisc(x, y, 4, 5, 2) || InBox(x, y, 5, 4, 7, 6); });
      }
    }
  }
}

TEST(SvgOverlaps, UnweldedScriptLettersJoinAndKeepTheirCounter) {
  // An "o" (its counter drawn the other way round), a joining stroke into
  // its bowl and an "l" across the stroke: three elements, one region with
  // the o's counter as its hole.
  const std::string text =
      Svg("<path d=\"M1 5 A2 2 0 1 1 5 5 A2 2 0 1 1 1 5 Z M2 5 A1 1 0 1 0 4 5 A1 1 0 1 0 2 5 Z\"/>"
          "<path d=\"M4.5 4.6 L8 4.4 L8 5.6 L4.5 5.4 Z\"/>"
          "<rect x=\"7.5\" y=\"2\" width=\"0.8\" height=\"5\"/>");
  const Imported im = Import(text);
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(4)});
  ASSERT_EQ(im.shapes.size(), 2u);
  EXPECT_EQ(ContourOf(im.shapes[0]).code, CONTOUR_OUTER);
  EXPECT_EQ(ContourOf(im.shapes[1]).code, CONTOUR_INNER);
  const std::vector<WorldPoint> stroke = {{4500, 5400}, {8000, 5600}, {8000, 4400}, {4500, 4600}};
  ExpectPaints(im, [&](double x, double y) {
    return (InDisc(x, y, 3, 5, 2) && !InDisc(x, y, 3, 5, 1)) ||
           InsidePolygon(stroke, x * 1000, (10 - y) * 1000) || InBox(x, y, 7.5, 2, 8.3, 7);
  });
}

TEST(SvgOverlaps, FillRulesDecideWhichNestedSubPathsAreHoles) {
  // Squares round (5, 5) of half-sides 4, 3 and 1, each way round on the page.
  auto square = [](double h, bool clockwise) {
    const std::string lo = std::to_string(5 - h), hi = std::to_string(5 + h);
    return clockwise ? "M" + lo + " " + lo + " H" + hi + " V" + hi + " H" + lo + " Z"
                     : "M" + lo + " " + lo + " V" + hi + " H" + hi + " V" + lo + " Z";
  };
  const std::string same = square(4, true) + " " + square(3, true);
  const std::string opposite = square(4, true) + " " + square(3, false);
  auto ring = [](double x, double y) { return InBox(x, y, 1, 1, 9, 9) && !InBox(x, y, 2, 2, 8, 8); };
  auto whole = [](double x, double y) { return InBox(x, y, 1, 1, 9, 9); };
  struct Case {
    const char* what;
    std::string body;
    size_t shapes;
    bool asDrawn;  // the records of every sub-path, unchanged
    Painted painted;
  };
  const Case cases[] = {
      {"nonzero, the same way round: filled", "<path d=\"" + same + "\"/>", 1, false, whole},
      {"even-odd, the same way round: a hole", "<path fill-rule=\"evenodd\" d=\"" + same + "\"/>", 2, true,
       ring},
      {"even-odd from the group", "<g fill-rule=\"evenodd\"><path d=\"" + same + "\"/></g>", 2, true, ring},
      {"even-odd from the style attribute", "<path style=\"fill-rule: evenodd\" d=\"" + same + "\"/>", 2,
       true, ring},
      {"even-odd from a style sheet",
       "<style>.e { fill-rule: evenodd }</style><path class=\"e\" d=\"" + same + "\"/>", 2, true, ring},
      {"nonzero from the style attribute over an even-odd attribute",
       "<path fill-rule=\"evenodd\" style=\"fill-rule:nonzero\" d=\"" + same + "\"/>", 1, false, whole},
      {"nonzero again inside an even-odd group",
       "<g fill-rule=\"evenodd\"><path fill-rule=\"nonzero\" d=\"" + same + "\"/></g>", 1, false, whole},
      {"nonzero, the other way round: a hole", "<path d=\"" + opposite + "\"/>", 2, true, ring},
      {"nonzero, windings 1, 2 and 1: all filled", "<path d=\"" + same + " " + square(1, false) + "\"/>", 1,
       false, whole},
      {"even-odd, three deep: an island in the hole",
       "<path fill-rule=\"evenodd\" d=\"" + same + " " + square(1, false) + "\"/>", 3, true,
       [&](double x, double y) { return ring(x, y) || InBox(x, y, 4, 4, 6, 6); }},
      {"another element across the outline and over the hole fills it",
       "<path d=\"" + opposite + "\"/><rect x=\"0.5\" y=\"0.5\" width=\"8\" height=\"8\"/>", 1, false,
       [&](double x, double y) { return whole(x, y) || InBox(x, y, 0.5, 0.5, 8.5, 8.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Svg(c.body);
    const Imported im = Import(text);
    ASSERT_EQ(im.result, kDesignOk);
    EXPECT_EQ(im.shapes.size(), c.shapes);
    EXPECT_EQ(im.shapes == AsDrawn(text), c.asDrawn);
    EXPECT_EQ(im.warnings.empty(), c.asDrawn) << ::testing::PrintToString(im.warnings);
    ExpectPaints(im, c.painted);
  }
}

TEST(SvgOverlaps, RepeatedContoursDoNotCancel) {
  const std::string circle = "<circle cx=\"5\" cy=\"5\" r=\"3\"/>";
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"the same circle twice", circle + circle},
      {"a sub-path repeated in one element", "<path d=\"M2 2 H8 V8 H2 Z M2 2 H8 V8 H2 Z\"/>"},
      {"once more the other way round from another corner",
       "<path d=\"M2 2 H8 V8 H2 Z\"/><path d=\"M8 8 H2 V2 H8 Z\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported im = Import(Svg(c.body));
    ASSERT_EQ(im.result, kDesignOk);
    EXPECT_EQ(im.shapes.size(), 1u);
    EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(2)});
    const bool disc = c.body == circle + circle;
    ExpectPaints(im,
                 [&](double x, double y) { return disc ? InDisc(x, y, 5, 5, 3) : InBox(x, y, 2, 2, 8, 8); });
  }
}

TEST(SvgOverlaps, ShapesThatDoNotOverlapKeepTheirExactRecords) {
  // Letters with counters and dots, a dot of its own in a counter, shapes
  // whose boxes overlap without touching (an L round a square, two arcs a
  // thousandth of an inch apart), all on a plate drawn first.
  const std::string text =
      Svg("<rect x=\"0.2\" y=\"0.2\" width=\"9.6\" height=\"9.6\"/>"
          "<path d=\"M1 3 A1.5 1.5 0 1 1 4 3 A1.5 1.5 0 1 1 1 3 Z M1.8 3 A0.7 0.7 0 1 0 3.2 3 A0.7 0.7 0 1 0 "
          "1.8 3 Z\"/>"
          "<circle cx=\"2.5\" cy=\"3\" r=\"0.3\"/>"
          "<path d=\"M5 2 h0.5 v3 h-0.5 z M5 1 h0.5 v0.5 h-0.5 z\"/>"
          "<path d=\"M6 1 h0.5 v3 h2 v0.5 h-2.5 z\"/><rect x=\"7\" y=\"2\" width=\"1\" height=\"1\"/>"
          "<path d=\"M1 7 C2 6 3 6 4 7 L4 8 C3 7 2 7 1 8 Z\"/>"
          "<path d=\"M1 8.001 C2 7.001 3 7.001 4 8.001 L4 9 L1 9 Z\"/>");
  const Imported im = Import(text);
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_TRUE(im.warnings.empty()) << ::testing::PrintToString(im.warnings);
  EXPECT_TRUE(im.shapes == AsDrawn(text));
  ASSERT_EQ(im.shapes.size(), 10u);
  EXPECT_TRUE(ContourOf(im.shapes[1]).hasCurves);
  // Separate elements that nest without touching stay as drawn: the plate
  // outer, the letters holes in it, the counter outer again, the dot in it
  // a hole once more.
  EXPECT_EQ(ContourOf(im.shapes[0]).code, CONTOUR_OUTER);
  EXPECT_EQ(ContourOf(im.shapes[1]).code, CONTOUR_INNER);
  EXPECT_EQ(ContourOf(im.shapes[2]).code, CONTOUR_OUTER);
  EXPECT_EQ(ContourOf(im.shapes[3]).code, CONTOUR_INNER);
}

TEST(SvgOverlaps, OutlinesThatOnlyTouchStayAsDrawn) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"a wheel touching the body at one point",
       "<rect x=\"1\" y=\"1\" width=\"4\" height=\"2\"/><circle cx=\"3\" cy=\"4\" r=\"1\"/>"},
      {"tiles sharing an edge",
       "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/><rect x=\"3\" y=\"1\" width=\"2\" height=\"2\"/>"},
      {"a counter touching its letter from inside",
       "<path d=\"M2 5 A3 3 0 1 1 8 5 A3 3 0 1 1 2 5 Z M4 3 A1 1 0 1 0 6 3 A1 1 0 1 0 4 3 Z\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Svg(c.body);
    const Imported im = Import(text);
    ASSERT_EQ(im.result, kDesignOk);
    EXPECT_TRUE(im.warnings.empty()) << ::testing::PrintToString(im.warnings);
    EXPECT_TRUE(im.shapes == AsDrawn(text));
  }
}

TEST(SvgOverlaps, ASubPathOfNoAreaFillsNothingToDisagreeAbout) {
  // Minified icons leave sub-paths like "M10.365 0h.002z": a line there and
  // back, nested in the element's other outlines. Whatever the fill rule, it
  // paints nothing, so the ring round it keeps its exact curves.
  const std::string ring = "M1 5 A4 4 0 1 1 9 5 A4 4 0 1 1 1 5 Z M3 5 A2 2 0 1 0 7 5 A2 2 0 1 0 3 5 Z";
  for (const char* line : {" M5 1.5 h0.002 z", " M5 5 h0.002 z", " M5 1.5 l0.5 0.5 l-0.5 -0.5 z"}) {
    SCOPED_TRACE(line);
    const std::string text = Svg("<path d=\"" + ring + line + "\"/>");
    const Imported im = Import(text);
    ASSERT_EQ(im.result, kDesignOk);
    EXPECT_TRUE(im.warnings.empty()) << ::testing::PrintToString(im.warnings);
    EXPECT_TRUE(im.shapes == AsDrawn(text));
    ASSERT_EQ(im.shapes.size(), 3u);
    EXPECT_TRUE(ContourOf(im.shapes[0]).hasCurves);
  }
  // A bow tie has no area either, its lobes turning opposite ways, but
  // paints them: nonzero on a plate fills one lobe and cuts the other.
  const Imported tie = Import(Svg("<path d=\"M1 1 H9 V9 H1 Z M3 3 L7 7 L7 3 L3 7 Z\"/>"));
  ASSERT_EQ(tie.result, kDesignOk);
  EXPECT_EQ(tie.warnings, std::vector<std::string>{Merged(2)});
}

TEST(SvgOverlaps, AnUnfilledOutlinePaintsNoAreaAndStaysAsDrawn) {
  // A stroked frame across a filled disc, and one round it: the frames are
  // lines to follow, not areas to unite.
  const std::string text =
      Svg("<circle cx=\"5\" cy=\"5\" r=\"2\"/>"
          "<rect x=\"4\" y=\"4\" width=\"4\" height=\"4\" fill=\"none\" stroke=\"black\"/>"
          "<path d=\"M1 1 H9 V9 H1 Z\" fill=\"none\" stroke=\"black\"/>");
  const Imported im = Import(text);
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_EQ(im.warnings, std::vector<std::string>{"SVG: 2 stroked element(s) imported as centre lines (use "
                                                  "--strokes outline to cut their outlines)"});
  EXPECT_EQ(im.shapes.size(), 3u);
  EXPECT_TRUE(im.shapes == AsDrawn(text));
}

TEST(SvgOverlaps, AnOutlinedStrokePaintsItsWidthAndJoinsWhatItCrosses) {
  // The frame's stroke, outlined, is a ring half an inch each side of the
  // rectangle from (4, 4) to (8, 8): it crosses the disc and becomes one
  // region with it; the outer frame's ring touches nothing and stays apart.
  const std::string text =
      Svg("<circle cx=\"4\" cy=\"4\" r=\"2\"/>"
          "<rect x=\"4\" y=\"4\" width=\"4\" height=\"4\" fill=\"none\" stroke=\"black\" stroke-width=\"1\"/>"
          "<path d=\"M0.5 0.5 H9.5 V9.5 H0.5 Z\" fill=\"none\" stroke=\"black\" stroke-width=\"0.2\"/>");
  const Imported im = Import(text, false, true);
  ASSERT_EQ(im.result, kDesignOk);
  EXPECT_EQ(im.warnings, std::vector<std::string>{Merged(3)});
  ExpectPaints(im, [](double x, double y) {
    return InDisc(x, y, 4, 4, 2) || (InBox(x, y, 3.5, 3.5, 8.5, 8.5) && !InBox(x, y, 4.5, 4.5, 7.5, 7.5)) ||
           (InBox(x, y, 0.4, 0.4, 9.6, 9.6) && !InBox(x, y, 0.6, 0.6, 9.4, 9.4));
  });
}

}  // namespace
}  // namespace orv
