// What the drawing says about painting decides what is imported: invisible
// elements stay out, style sheets and style attributes count as a browser
// counts them, and clip paths cut what they clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "files/design_file.h"
#include "files/svg_clip.h"
#include "files/svg_reader.h"
#include "files/svg_style.h"
#include "model/object_record.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

// A 10 in square page, one user unit an inch (1000 world units).
std::string Page(const std::string& body, const std::string& rootAttributes = "") {
  // With a viewBox of 10 by 10 on a page of 10 in by 10 in, one user unit is 1000 world units.
  // World y runs up while page y runs down, so a square at page y 1 to 2 comes in at world y 8000
  // to 9000. The extents expected further down are written in that flipped y.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
         "width=\"10in\" height=\"10in\" viewBox=\"0 0 10 10\" " +
         rootAttributes + ">" + body + "</svg>";
}

// The number in the note that ends with `what`, 0 when there is none.
size_t NoteCount(const std::vector<std::string>& warnings, const std::string& what) {
  // The first note that fits gives the count, so a wording that came up in two notes would not be
  // added up.
  for (const std::string& w : warnings) {
    size_t count = 0;
    char rest[200] = {};
    // Both the number and the text after it must be read. That text is then compared from its
    // beginning, so `what` may be just the opening words of a longer note. The width 199 leaves
    // room in `rest` for the terminating zero.
    if (std::sscanf(w.c_str(), "SVG: %zu %199[^\n]", &count, rest) == 2 &&
        std::string(rest).starts_with(what))
      return count;
  }
  // A missing note and a note counting 0 look the same to the callers, so expecting 0 means that
  // nothing of the kind was reported.
  return 0;
}
constexpr const char* kInvisible = "element(s) skipped as invisible";
// This counts elements that lost something to a clip, including those that vanished altogether.
// Elements lying wholly inside the region are not counted.
constexpr const char* kClipped = "element(s) clipped by a clip path";

// The x of each outline's start, in inches: which elements came in.
std::vector<double> StartsX(const Read& r) {
  std::vector<double> xs;
  // Rounding to whole world units before dividing lets the tests compare doubles with ==. A start
  // of 1999.9999 becomes 2000 and then exactly 2. The order of the outlines is kept, so the lists
  // compared also check the order of import.
  for (const Outline& o : r.outlines) xs.push_back(std::round(o.start.x) / 1000);
  return xs;
}

// A unit square at x (inches), with more attributes.
std::string Square(int x, const std::string& attributes = "") {
  // Without attributes the square has SVG's default black fill, so it counts as visible unless a
  // test takes its fill away or hides it.
  return "<rect x=\"" + std::to_string(x) + "\" y=\"1\" width=\"1\" height=\"1\" " + attributes + "/>";
}
// The same as a path, read on the parallel path.
std::string SquarePath(int x, const std::string& attributes = "") {
  return "<path d=\"M" + std::to_string(x) + " 1h1v1h-1z\" " + attributes + "/>";
}

// One drawing with the squares that should survive it. The outlines must match `kept` in number
// and order, so an element too many fails as surely as one missing.
struct VisibilityCase {
  const char* what;
  std::string body;
  std::vector<double> kept;  // the x of the squares that come in
  // Hidden shapes and references are counted one by one, not the groups that hide them: a hidden
  // layer holding a square, a path in a nested group and a reference gives 3.
  size_t invisible;
  // Attributes for the svg element itself. The default lets the cases that need none leave the
  // field out.
  std::string root = "";
};

// Reads each case as a page of its own and compares what came in with what was reported as left
// out. The trace names the case when a check fails.
void CheckVisibility(const std::vector<VisibilityCase>& cases) {
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(Page(c.body, c.root));
    // A failed ASSERT returns from this helper, so the cases after it in the same table are not
    // run. The EXPECT lines below let the loop go on.
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    EXPECT_EQ(StartsX(r), c.kept) << Joined(r.warnings);
    EXPECT_EQ(NoteCount(r.warnings, kInvisible), c.invisible) << Joined(r.warnings);
  }
}

// Each case mixes squares that must stay with squares that must go, at different x, so the list of
// x tells which rule failed. Where it matters, rects and paths are both used, because paths are
// read apart from the walk over the tree and need the same inherited paint.
TEST(SvgPaint, InvisibleElementsAreLeftOutAndCounted) {
  // In the case of references, #p with fill none and the use with display:none make the 2
  // invisible ones. The group #g holds a square at x 1, so placed at x 1 with a red stroke it
  // starts at 2, and placed at x 3 it starts at 4. Among the transparent fills, alpha 0 hides four
  // squares, while alpha 0.5 still paints the fifth.
  CheckVisibility({
      {"a helper rectangle without fill or stroke, as icon sets carry",
       "<rect width=\"10\" height=\"10\" fill=\"none\"/>" + SquarePath(1),
       {1},
       1},
      {"the same as a path, and with stroke=none said outright",
       SquarePath(0, "fill=\"none\" stroke=\"none\"") + Square(1),
       {1},
       1},
      {"no fill but a stroke is drawn", Square(0, "fill=\"none\" stroke=\"#000\"") + Square(1), {0, 1}, 0},
      {"a stroke of no width or no opacity is not",
       Square(0, "fill=\"none\" stroke=\"red\" stroke-width=\"0\"") +
           SquarePath(1, "fill=\"none\" stroke=\"red\" stroke-opacity=\"0\"") + Square(2),
       {2},
       2},
      {"transparent fills",
       Square(0, "fill=\"transparent\"") + Square(1, "fill=\"rgba(0,0,0,0)\"") +
           SquarePath(2, "fill=\"#0000\"") + Square(3, "fill-opacity=\"0\"") +
           Square(4, "fill=\"rgba(0,0,0,0.5)\""),
       {4},
       4},
      {"a hidden Inkscape layer and everything in it",
       "<g inkscape:groupmode=\"layer\" style=\"display:none\">" + Square(0) + "<g>" + SquarePath(1) +
           "<use xlink:href=\"#s\"/></g></g>" + Square(2, "id=\"s\""),
       {2},
       3},
      {"display:none cannot be undone below",
       "<g display=\"none\">" + Square(0, "display=\"inline\"") + "</g>" + Square(1),
       {1},
       1},
      {"visibility is inherited, and a child may show itself again",
       "<g visibility=\"hidden\">" + Square(0) + SquarePath(1, "visibility=\"visible\"") +
           Square(2, "style=\"visibility:visible\"") + "</g>",
       {1, 2},
       1},
      {"a transparent group hides its children whatever their opacity",
       "<g opacity=\"0\">" + Square(0, "opacity=\"1\"") + SquarePath(1) + "</g>" +
           Square(2, "opacity=\"0.5\"") + SquarePath(3, "style=\"opacity:0%\""),
       {2},
       3},
      {"fill is inherited and a child overrides it",
       "<g fill=\"none\">" + Square(0) + SquarePath(1, "fill=\"#123\"") + Square(2, "stroke=\"blue\"") +
           "</g>",
       {1, 2},
       1},
      {"the root's paint reaches the paths read apart from the walk",
       SquarePath(0) + SquarePath(1, "stroke=\"black\"") + Square(2, "fill=\"currentColor\""),
       {1, 2},
       1,
       "fill=\"none\""},
      {"a line has no inside: without a stroke nothing of it shows",
       "<line x1=\"0\" y1=\"1\" x2=\"5\" y2=\"1\"/><line x1=\"1\" y1=\"1\" x2=\"5\" y2=\"1\" "
       "stroke=\"#000\"/>",
       {1},
       1},
      {"a reference passes its paint on and can be hidden itself",
       "<defs><path id=\"p\" d=\"M0 1h1v1h-1z\"/><g id=\"g\">" + Square(1) +
           "</g></defs>"
           "<use xlink:href=\"#p\" fill=\"none\"/><use xlink:href=\"#g\" x=\"1\" fill=\"none\" "
           "stroke=\"red\"/>"
           "<use xlink:href=\"#p\" x=\"5\" style=\"display:none\"/><use xlink:href=\"#g\" x=\"3\"/>",
       {2, 4},
       2},
      {"inherit, initial and unset",
       "<g fill=\"none\">" + Square(0, "fill=\"inherit\"") + Square(1, "fill=\"initial\"") +
           Square(2, "style=\"fill:unset\"") + "</g>",
       {1},
       2},
  });
}

// Whether a square comes in shows which declaration won, since the rules mostly set fill to none
// or to a colour. The sheets are often written against the expected outcome: the id rule stands
// first and the type rule last, so a reader that went by order alone would get it wrong.
TEST(SvgPaint, StyleSheetsAndStyleAttributesTakeTheirPlaceInTheCascade) {
  // With rules .a, .b, .c, .d in that order, class "b a" takes its fill from .b, which is none,
  // and class "d c" takes it from .d, which is black. In the case of unmatched selectors, .b is
  // the one selector of the list that applies, so the square at 3 goes and the three others stay.
  CheckVisibility({
      {"a sheet rule beats a presentation attribute",
       "<style>rect{fill:none}</style>" + Square(0, "fill=\"black\"") + SquarePath(1, "fill=\"none\""),
       {},
       2},
      {"a style attribute beats a sheet rule",
       "<style>rect{fill:none}</style>" + Square(0, "style=\"fill:black\""),
       {0},
       0},
      {"a class beats a type, an id beats a class",
       "<style>#keep{fill:red} .helper{fill:none} rect{fill:black}</style>" + Square(0, "class=\"helper\"") +
           Square(1, "class=\"helper\" id=\"keep\"") + Square(2),
       {1, 2},
       1},
      {"on equal terms the later rule wins, whatever the order of the classes",
       "<style>.a{fill:black} .b{fill:none} .c{fill:none} .d{fill:black}</style>" +
           Square(0, "class=\"b a\"") + Square(1, "class=\"d c\""),
       {1},
       1},
      {"!important lifts a rule over the style attribute",
       "<style>.h{fill:none !important}</style>" + Square(0, "class=\"h\" style=\"fill:red\"") +
           Square(1, "class=\"h\" style=\"fill:red!important\""),
       {1},
       1},
      {"a compound selector needs every part",
       "<style>rect.a{fill:none} path.a#p{fill:none}</style>" + Square(0, "class=\"a\"") + Square(1) +
           SquarePath(2, "class=\"a\"") + SquarePath(3, "class=\"a\" id=\"p\""),
       {1, 2},
       2},
      {"selectors this reader cannot match are left out; the rest of the list counts",
       "<style>g rect, g > path, rect:hover, [x], .b {fill:none} @media print{rect{fill:none}} "
       "@import url(x.css); * .a{fill:none}</style>" +
           Square(0) + "<g>" + Square(1) + SquarePath(2) + "</g>" + Square(3, "class=\"b\""),
       {0, 1, 2},
       1},
      {"comments, CDATA and a sheet after the elements it styles",
       Square(0, "class=\"x\"") + Square(1, "class=\"y\"") +
           "<defs><style type=\"text/css\"><![CDATA[ /* .y{fill:none} */ .x{ fill : none ; stroke:none } ]]>"
           "</style></defs>",
       {1},
       1},
      {"a sheet of another language is not read",
       "<style type=\"text/x-other\">rect{fill:none}</style>" + Square(0),
       {0},
       0},
      {"the universal selector and several sheets in order",
       "<style>*{fill:none}</style><style>path{fill:black}</style>" + Square(0) + SquarePath(1),
       {1},
       1},
      {"sheet rules reach paths read apart from the walk, and what they hide in groups",
       "<style>.st0{fill:none}.st1{display:none}</style>" + SquarePath(0, "class=\"st0\"") +
           "<g class=\"st1\">" + SquarePath(1) + "</g>" + SquarePath(2, "class=\"st2\""),
       {2},
       2},
  });
}

// A point lies on the circle (cx, cy, r) or on the line x = xLine (inches).
double DistanceToCircleOrLine(const WorldPoint& p, double cx, double cy, double r, double xLine) {
  // Both distances are in world units while the arguments are in inches. The centre's y is not
  // flipped, which fits the circle used here because y 5 is the middle of the page.
  const double onCircle = std::fabs(std::hypot(p.x - cx * 1000, p.y - cy * 1000) - r * 1000);
  const double onLine = std::fabs(p.x - xLine * 1000);
  // A cut outline runs partly along the circle and partly along the clip edge, so a point needs to
  // be near one of the two. The line has no ends here; the extent checks in the test bound the
  // outline along it.
  return std::min(onCircle, onLine);
}

// The shoelace sum over the segment ends, in square world units. Curves count as their chords, so
// the result is the area of the polygon through the end points, which suits flattened outlines.
double Area(const Outline& o) {
  std::vector<WorldPoint> pts{o.start};
  for (const OutlineSegment& s : o.segments) pts.push_back(s.end);
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const WorldPoint& p = pts[i];
    // The modulo joins the last point to the first, which supplies the closing edge. If the last
    // point repeats the start, that edge adds nothing.
    const WorldPoint& q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  // The sign of the sum depends on which way the outline turns; the absolute value makes the
  // direction irrelevant.
  return std::fabs(a) / 2;
}

struct Extent {
  // The bounds start inside out, so the first point sets all four. With no outlines they stay at
  // 1e300 and -1e300, and any comparison with a real extent fails.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};
// Takes starts and segment ends, not control points, so a curve that bulges past its ends is
// measured too small. The extents checked here are those of straight-sided outlines.
Extent ExtentOf(const std::vector<Outline>& outlines) {
  Extent e;
  auto take = [&](const WorldPoint& p) {
    e.minX = std::min(e.minX, p.x);
    e.minY = std::min(e.minY, p.y);
    e.maxX = std::max(e.maxX, p.x);
    e.maxY = std::max(e.maxY, p.y);
  };
  for (const Outline& o : outlines) {
    take(o.start);
    for (const OutlineSegment& s : o.segments) take(s.end);
  }
  return e;
}

TEST(SvgClip, ACircleClippedByARectangleKeepsItsLeftHalf) {
  // How far the imported curves themselves stray from the circle.
  const Read whole = ReadText(Page("<circle cx=\"5\" cy=\"5\" r=\"4\"/>"));
  ASSERT_EQ(whole.outlines.size(), 1u);
  // The largest distance between the imported curves and the true circle. It is measured first so
  // that the clip is not blamed for an error already present in the unclipped import.
  double arcError = 0;
  WorldPoint at = whole.outlines[0].start;
  for (const OutlineSegment& s : whole.outlines[0].segments) {
    // Evaluates the cubic at 65 parameters from 0 to 1, both ends included. The segment starts
    // where the previous one ended, hence `at`.
    for (int k = 0; k <= 64; ++k) {
      const double t = k / 64.0, u = 1 - t;
      const WorldPoint p{
          u * u * u * at.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.end.x,
          u * u * u * at.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.end.y};
      arcError = std::max(arcError, std::fabs(std::hypot(p.x - 5000, p.y - 5000) - 4000));
    }
    at = s.end;
  }
  // Page y runs down: the circle is centred at (5, 5) either way.
  for (const char* where :
       {"<circle cx=\"5\" cy=\"5\" r=\"4\" clip-path=\"url(#left)\"/>",
        "<path d=\"M1 5a4 4 0 1 0 8 0a4 4 0 1 0 -8 0z\" clip-path=\"url(#left)\"/>",
        "<g clip-path=\"url(&quot;#left&quot;)\"><path d=\"M1 5a4 4 0 1 0 8 0a4 4 0 1 0 -8 0z\"/></g>"}) {
    SCOPED_TRACE(where);
    // The clip rectangle has fill none and still cuts: for a clip path the geometry counts, not
    // the paint. It covers x 0 to 5, the left half of the page.
    const Read r =
        ReadText(Page("<defs><clipPath id=\"left\"><rect width=\"5\" height=\"10\" fill=\"none\"/>"
                      "</clipPath></defs>" +
                      std::string(where)));
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    ASSERT_EQ(r.outlines.size(), 1u);
    const Outline& o = r.outlines[0];
    EXPECT_TRUE(o.closed);
    // `worst` covers the corners of the outline and `worstMid` the middles of its edges, because
    // the two have different limits below.
    double worst = DistanceToCircleOrLine(o.start, 5, 5, 4, 5), worstMid = 0;
    WorldPoint from = o.start;
    for (const OutlineSegment& s : o.segments) {
      // A cut outline comes back as straight chords, even where it follows the circle.
      EXPECT_FALSE(s.curve);
      worst = std::max(worst, DistanceToCircleOrLine(s.end, 5, 5, 4, 5));
      // The middle of a chord is where it lies farthest from its arc, so one probe for each edge
      // is enough. The edge along x = 5 has its middle on the line and gives a distance of 0.
      worstMid = std::max(
          worstMid, DistanceToCircleOrLine({(from.x + s.end.x) / 2, (from.y + s.end.y) / 2}, 5, 5, 4, 5));
      from = s.end;
    }
    // The corners lie on the curves as imported, the chords within the
    // flattening tolerance of them.
    EXPECT_LT(worst, arcError + 0.01);
    // Edge middles may stray by the import error plus the flattening tolerance, whereas the
    // corners get just 0.01 beyond the import error.
    EXPECT_LT(worstMid, arcError + kSvgClipToleranceWorld);
    const Extent e = ExtentOf(r.outlines);
    // The clip edge itself fixes the right side at 5000. The top and bottom lie where that edge
    // meets the circle, so they get the looser tolerance of the flattened arc.
    EXPECT_NEAR(e.minX, 1000, 0.01);
    EXPECT_NEAR(e.maxX, 5000, 0.01);
    EXPECT_NEAR(e.minY, 1000, arcError + kSvgClipToleranceWorld);
    EXPECT_NEAR(e.maxY, 9000, arcError + kSvgClipToleranceWorld);
    // Half of the circle, to the flattening: chords within half a world unit
    // of an arc of 4000 lose at most about 0.5 x its length.
    const double half = M_PI * 4000 * 4000 / 2;
    // The half disc measures about 25.13 million square world units, and the allowance is about
    // 6283, the arc's length of 12566 times 0.5.
    EXPECT_NEAR(Area(o), half, 0.5 * M_PI * 4000);
    EXPECT_EQ(NoteCount(r.warnings, kClipped), 1u) << Joined(r.warnings);
  }
}

TEST(SvgClip, ARegionThatHoldsTheWholeElementLeavesItsCurvesExact) {
  // As design tools export every icon: a clip of the whole artboard.
  const Read r =
      ReadText(Page("<g clip-path=\"url(#board)\"><circle cx=\"5\" cy=\"5\" r=\"4\"/>" + SquarePath(4) +
                    "</g><defs><clipPath id=\"board\"><rect width=\"10\" "
                    "height=\"10\" fill=\"white\"/></clipPath></defs>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  ASSERT_EQ(r.outlines.size(), 2u);
  bool curves = false;
  // One curve among the segments is enough to show that the outline was not flattened. The circle
  // stands first in the drawing, so it is outline 0.
  for (const OutlineSegment& s : r.outlines[0].segments) curves |= s.curve;
  EXPECT_TRUE(curves);
  EXPECT_EQ(NoteCount(r.warnings, kClipped), 0u) << Joined(r.warnings);
}

// A turned or round region holds outlines whose boxes reach past it: they too
// come in as drawn. The region is a square turned 45 degrees about the page's
// centre, its sides 3.5 in from it, its corners 4.95 in.
TEST(SvgClip, AnOutlineInsideATurnedRegionStaysExactThoughItsBoxReachesOut) {
  // In page units the region is a diamond about (5, 5) whose sides are 3.5 away, with corners at
  // 3.5 times the square root of 2, or 4.95.
  const std::string defs =
      "<defs><clipPath id=\"d\"><rect x=\"1.5\" y=\"1.5\" width=\"7\" height=\"7\" "
      "transform=\"rotate(45 5 5)\"/></clipPath></defs>";
  // `closed` and `curves` describe the outline as drawn, which is how it must come back.
  struct Case {
    const char* what;
    std::string shape;
    bool closed, curves;
  };
  // The circle of radius 3 stays inside the 3.5 of the sides, but the corner of its box is 4.24
  // away along the diagonal. The line passes 2.83 from the centre with its ends 4 away, inside,
  // while the corner of its box at (1, 9) is 5.66 away. A test of boxes alone would cut both.
  const std::vector<Case> cases = {
      {"a circle", "<circle cx=\"5\" cy=\"5\" r=\"3\"/>", true, true},
      {"a line beside a side", "<path d=\"M1 5L5 9\" fill=\"none\" stroke=\"#000\"/>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(Page(defs + "<g clip-path=\"url(#d)\">" + c.shape + "</g>"));
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    ASSERT_EQ(r.outlines.size(), 1u);
    EXPECT_EQ(r.outlines[0].closed, c.closed);
    bool curves = false;
    for (const OutlineSegment& seg : r.outlines[0].segments) curves |= seg.curve;
    EXPECT_EQ(curves, c.curves);
    EXPECT_EQ(NoteCount(r.warnings, kClipped), 0u) << Joined(r.warnings);
  }
  // One that does reach out is cut as before.
  const Read cut = ReadText(Page(defs + "<g clip-path=\"url(#d)\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></g>"));
  ASSERT_EQ(cut.result, kDesignOk) << Joined(cut.warnings);
  EXPECT_EQ(NoteCount(cut.warnings, kClipped), 1u) << Joined(cut.warnings);
}

// `outlines` counts what is left after the cut, while `clipped` counts elements affected. A hole
// therefore raises the first and not the second, and an element that disappears raises the second
// alone.
struct ClipCase {
  const char* what;
  std::string body;
  // Written as minX, minY, maxX, maxY with y running up: page y 2 to 4 stands here as 6 to 8.
  Extent expected;  // inches
  size_t outlines;
  size_t clipped;
};

TEST(SvgClip, UnitsTransformsRulesAndNesting) {
  // The regions on the page are: moved, x 2 to 4, its rectangle first doubled in width and then
  // shifted; compact, the same x with y from -1 to 9, since "2-1" reads as 2 and -1; top, y 0 to
  // 5, its second rectangle not being displayed; ring, everything but the square from 3 to 7;
  // byReference, y 3 to 4.
  const std::string defs =
      "<defs>"
      "<clipPath id=\"half\" clipPathUnits=\"objectBoundingBox\"><rect width=\"0.5\" "
      "height=\"1\"/></clipPath>"
      "<clipPath id=\"moved\" transform=\"translate(2 0)\"><rect width=\"1\" height=\"10\" "
      "transform=\"scale(2 1)\"/></clipPath>"
      "<clipPath id=\"compact\" transform=\"translate(2-1)\"><rect width=\"1\" height=\"10\" "
      "transform=\"scale(2 1)\"/></clipPath>"
      "<clipPath id=\"top\"><rect width=\"10\" height=\"5\"/><rect width=\"10\" height=\"10\" "
      "display=\"none\"/>"
      "</clipPath>"
      "<clipPath id=\"ring\" clip-rule=\"evenodd\"><path d=\"M0 0H10V10H0Z M3 3H7V7H3Z\"/></clipPath>"
      "<clipPath id=\"far\"><rect x=\"20\" width=\"1\" height=\"1\"/></clipPath>"
      "<rect id=\"band\" y=\"3\" width=\"10\" height=\"1\"/>"
      "<clipPath id=\"byReference\"><use xlink:href=\"#band\" style=\"overflow:visible\"/></clipPath>"
      "</defs>";
  // For the group in box units, the paths span x 2 to 3 and 5 to 6, so the box runs from 2 to 6
  // and its half ends at 4: the first path stays whole and the second goes. For the transformed
  // element, the region x 2 to 4 moves with it by 1 to 3 to 5, and the group's shift of 2 down
  // puts page y 0 to 1 at world 7 to 8.
  const std::vector<ClipCase> cases = {
      {"objectBoundingBox units measure the element itself",
       "<rect x=\"2\" y=\"2\" width=\"4\" height=\"2\" clip-path=\"url(#half)\"/>",
       {2, 6, 4, 8},
       1,
       1},
      {"the same for a group, measured on its content",
       "<g clip-path=\"url(#half)\">" + SquarePath(2) + SquarePath(5) + "</g>",
       {2, 8, 3, 9},
       1,
       1},
      {"and for a reference, measured on what it draws",
       "<defs><path id=\"wide\" d=\"M0 1h4v1h-4z\"/></defs><use xlink:href=\"#wide\" x=\"2\" "
       "clip-path=\"url(#half)\"/>",
       {2, 8, 4, 9},
       1,
       1},
      {"the clip path's transform and its children's",
       "<rect width=\"10\" height=\"1\" clip-path=\"url(#moved)\"/>",
       {2, 9, 4, 10},
       1,
       1},
      {"a clip path's transform in compact numbers",
       "<rect width=\"10\" height=\"1\" clip-path=\"url(#compact)\"/>",
       {2, 9, 4, 10},
       1,
       1},
      {"a transformed element's clip lies in its own space",
       "<g transform=\"translate(0 2)\"><rect width=\"10\" height=\"1\" clip-path=\"url(#moved)\" "
       "transform=\"translate(1 0)\"/></g>",
       {3, 7, 5, 8},
       1,
       1},
      {"a child the clip path does not display does not count",
       "<rect width=\"10\" height=\"10\" clip-path=\"url(#top)\"/>",
       {0, 5, 10, 10},
       1,
       1},
      {"clip-rule evenodd leaves a hole",
       "<rect width=\"10\" height=\"10\" clip-path=\"url(#ring)\"/>",
       {0, 0, 10, 10},
       2,
       1},
      {"a group's clip and its child's own both cut",
       "<g clip-path=\"url(#top)\"><rect width=\"10\" height=\"10\" clip-path=\"url(#moved)\"/></g>",
       {2, 5, 4, 10},
       1,
       1},
      {"a stroked line is cut as a line",
       "<path d=\"M0 1H10\" fill=\"none\" stroke=\"black\" clip-path=\"url(#moved)\"/>",
       {2, 9, 4, 9},
       1,
       1},
      {"what lies beside the region goes, the rest stays",
       "<g clip-path=\"url(#top)\">" + SquarePath(1) + "<rect x=\"1\" y=\"7\" width=\"1\" height=\"1\"/></g>",
       {1, 8, 2, 9},
       1,
       1},
      {"a region of nothing leaves nothing",
       "<g clip-path=\"url(#far)\">" + SquarePath(1) + "</g>" + Square(5),
       {5, 8, 6, 9},
       1,
       1},
      {"a clip path made of a reference, as some programs write every one",
       "<path style=\"clip-path:url(#byReference);fill:#FFFFFF\" d=\"M1 0h1v10h-1z\"/>",
       {1, 6, 2, 7},
       1,
       1},
      {"an unknown clip is no clip",
       "<rect width=\"2\" height=\"2\" clip-path=\"url(#nothing)\"/>",
       {0, 8, 2, 10},
       1,
       0},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(Page(defs + c.body));
    ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
    // The extent alone would not notice a lost hole or a split outline. The ring case has the same
    // extent as an uncut rectangle, and its 2 outlines tell them apart.
    EXPECT_EQ(r.outlines.size(), c.outlines);
    const Extent e = ExtentOf(r.outlines);
    EXPECT_NEAR(e.minX, c.expected.minX * 1000, 0.01);
    EXPECT_NEAR(e.minY, c.expected.minY * 1000, 0.01);
    EXPECT_NEAR(e.maxX, c.expected.maxX * 1000, 0.01);
    EXPECT_NEAR(e.maxY, c.expected.maxY * 1000, 0.01);
    EXPECT_EQ(NoteCount(r.warnings, kClipped), c.clipped) << Joined(r.warnings);
  }
}

// A symbol clipped in objectBoundingBox units is measured as placed in the
// use's viewport; measuring it says nothing of its own.
TEST(SvgClip, AClippedSymbolIsMeasuredWhereItIsPlaced) {
  // The symbol's square viewBox is fitted into 4 x 2 at the smaller scale, 2, and centred, giving
  // x 3 to 5 and y 2 to 4. Half of that box is x 3 to 4. Half of the whole viewport would be x 2
  // to 4, and the left edge would still come out at 3 but the right edge is the same, so the tight
  // extent and the single outline are checked together.
  const Read r = ReadText(Page(
      "<defs><clipPath id=\"half\" clipPathUnits=\"objectBoundingBox\"><rect width=\"0.5\" height=\"1\"/>"
      "</clipPath><symbol id=\"sq\" viewBox=\"0 0 1 1\"><path d=\"M0 0H1V1H0\"/></symbol></defs>"
      "<use xlink:href=\"#sq\" x=\"2\" y=\"2\" width=\"4\" height=\"2\" clip-path=\"url(#half)\"/>"));
  ASSERT_EQ(r.result, kDesignOk) << Joined(r.warnings);
  ASSERT_EQ(r.outlines.size(), 1u) << Joined(r.warnings);
  // The square fills 2 x 2 in the middle of the 4 x 2 viewport; its left half stays.
  const Extent e = ExtentOf(r.outlines);
  EXPECT_NEAR(e.minX, 3000, 0.01);
  EXPECT_NEAR(e.maxX, 4000, 0.01);
  EXPECT_NEAR(e.minY, 6000, 0.01);
  EXPECT_NEAR(e.maxY, 8000, 0.01);
  EXPECT_EQ(NoteCount(r.warnings, kClipped), 1u) << Joined(r.warnings);
  // The path in the symbol has no closing z. It is gone through for measuring and for drawing, yet
  // its closing must be reported once.
  EXPECT_EQ(NoteCount(r.warnings, "sub-path(s) closed as filled"), 1u) << Joined(r.warnings);
}

TEST(SvgClip, ReferencesReadForClipsHaveABudgetOfTheirOwn) {
  // Each clip path holds a reference: many clipped groups are no attack.
  std::string body =
      "<defs><rect id=\"r\" width=\"1\" height=\"1\"/><clipPath id=\"c\">"
      "<use xlink:href=\"#r\"/></clipPath></defs>";
  // Places 100 groups in a row, 205 rows in all, most of them beyond the 10 x 10 page, and they
  // are still imported. The region moves with each group, so each 2 x 0.5 rectangle is cut to 1 x
  // 0.5 and counted.
  for (int i = 0; i < 20500; ++i)
    body += "<g transform=\"translate(" + std::to_string(i % 100) + " " + std::to_string(i / 100) +
            ")\" clip-path=\"url(#c)\"><rect width=\"2\" height=\"0.5\"/></g>";
  const Read many = ReadText(Page(body));
  ASSERT_EQ(many.result, kDesignOk) << Joined(many.warnings);
  EXPECT_EQ(many.outlines.size(), 20500u);
  EXPECT_EQ(NoteCount(many.warnings, kClipped), 20500u);
  // References fanning out inside one clip path still end the read.
  std::string fanOut = "<g id=\"l0\"/>";
  // Each level refers ten times to the one below, so 80 written references unfold into 10 to the
  // power 8 at level 8. The innermost group is empty, so the limit has to act on the elements
  // visited and not on the outlines drawn.
  for (int level = 1; level <= 8; ++level) {
    fanOut += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) fanOut += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    fanOut += "</g>";
  }
  const Read attack = ReadText(Page("<defs>" + fanOut +
                                    "<clipPath id=\"c\"><use xlink:href=\"#l8\"/></clipPath>"
                                    "</defs>" +
                                    Square(1, "clip-path=\"url(#c)\"")));
  // The read must fail as a whole, although the drawing has just one visible square, and a warning
  // must give the reason.
  EXPECT_EQ(attack.result, kDesignSvgTooComplex);
  EXPECT_NE(Joined(attack.warnings).find("too many elements"), std::string::npos) << Joined(attack.warnings);
}

TEST(SvgClip, ALineCutByTheRegionStaysOpen) {
  // This test works on the region directly, in world units, without a drawing or a page.
  SvgClipRegion region;
  const Outline square{
      {0, 0}, {{false, {}, {}, {10, 0}}, {false, {}, {}, {10, 10}}, {false, {}, {}, {0, 10}}}, true};
  // The square has three segments and relies on its closed flag for the fourth side. Finish
  // follows the last shape and comes before the first Clip.
  region.AddShape(std::span<const Outline>(&square, 1), kSvgNonZero);
  region.Finish();
  std::vector<Outline> lines{Outline{{-5, 5}, {{false, {}, {}, {15, 5}}}, false}};
  // Stroked and not filled, the outline has to be cut as a line. Treated as an area it would
  // enclose nothing.
  SvgPaint stroke;
  stroke.filled = false;
  stroke.stroked = true;
  // Clip replaces the contents of the vector, which then holds the pieces that remain: the line
  // from x -5 to 15 becomes 0 to 10.
  ASSERT_EQ(region.Clip(lines, stroke), SvgClipRegion::Result::kCut);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].closed);
  const Extent e = ExtentOf(lines);
  EXPECT_NEAR(e.minX, 0, 1e-3);
  EXPECT_NEAR(e.maxX, 10, 1e-3);
  // A vertical line crossing the edge has a box of no area: it is still cut.
  std::vector<Outline> vertical{Outline{{5, 5}, {{false, {}, {}, {5, 30}}}, false}};
  // The region serves a second Clip without being built again. The line starts inside at y 5 and
  // must end at the edge, y 10, instead of 30.
  ASSERT_EQ(region.Clip(vertical, stroke), SvgClipRegion::Result::kCut);
  EXPECT_NEAR(ExtentOf(vertical).maxY, 10, 1e-3);
}

// Many groups, references and paths read in parts on several threads: the
// styles, hidden layers and clips they inherit reach every part alike.
TEST(SvgClip, ALargeStyledDrawingReadsAlikeOnOneThreadAndOnMany) {
  std::string body =
      "<style>.helper{fill:none}.off{display:none}</style>"
      "<defs><clipPath id=\"c\"><rect width=\"400\" height=\"150\"/></clipPath></defs>";
  char line[400];
  for (int i = 0; i < 24000; ++i) {
    // The integer division gives 200 columns and 120 rows, 2 apart in x and 2.5 in y, so y runs
    // from 0 to 297.5. The squares are 1.5 x 1 and do not touch each other.
    const double x = (i % 200) * 2.0, y = (i / 200) * 2.5;
    // Each kind gets 6000 elements: hidden by a class of its own, in a group whose class hides
    // every second one, in a clipped group, and drawn plainly with a curve.
    switch (i % 4) {
      case 0:
        std::snprintf(line, sizeof line, "<path class=\"helper\" d=\"M%.1f %.1fh1.5v1h-1.5z\"/>\n", x, y);
        break;
      case 1:
        std::snprintf(line, sizeof line, "<g class=\"%s\"><path d=\"M%.1f %.1fh1.5v1h-1.5z\"/></g>\n",
                      i % 8 == 1 ? "off" : "on", x, y);
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "<g clip-path=\"url(#c)\"><path d=\"M%.1f %.1fh1.5v1h-1.5z\"/></g>\n", x, y);
        break;
      default:
        std::snprintf(line, sizeof line, "<path d=\"M%.1f %.1fc.5 0 1 .5 1.5 0v1h-1.5z\" fill=\"#%03x\"/>\n",
                      x, y, i % 4096);
        break;
    }
    body += line;
  }
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"300mm\" viewBox=\"0 0 400 300\">" +
      body + "</svg>";
  // Keeps the drawing from shrinking unnoticed when its lines are changed: 24000 elements need
  // about 44 bytes each to pass 1048576.
  ASSERT_GT(text.size(), 1u << 20);
  struct Import {
    int result;
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> warnings;
  };
  // Reads the same text under a given worker limit and returns copies of all that it produced, so
  // that two runs can be compared after their heaps are gone.
  auto importOn = [&](size_t threads) {
    SetWorkerLimit(threads);
    Import im{};
    HandleHeap heap;
    im.result = EnumerateSvgBytes(
        heap, AsBytes(text),
        [&](ObjectHandle h) {
          const auto b = heap.Bytes(h);
          // The bytes are copied before the handle is freed, since `b` looks into the heap's own
          // memory. The first byte also has to be read before Free.
          im.records.emplace_back(b.begin(), b.end());
          if (b[0] != 0) heap.Free(h);
          return true;
        },
        &im.warnings);
    // The limit outlives the import, so it is set back to 0 for whatever runs next. 0 is also the
    // setting used for the run on many threads.
    SetWorkerLimit(0);
    return im;
  };
  const Import one = importOn(1);
  const Import many = importOn(0);
  ASSERT_EQ(one.result, kDesignOk) << Joined(one.warnings);
  EXPECT_EQ(many.result, kDesignOk);
  // Texts, counts and order of the notes must match, so counts gathered in separate parts have to
  // add up to those of a single pass.
  EXPECT_EQ(many.warnings, one.warnings);
  // Compares every record byte for byte and in order. Using EXPECT_TRUE keeps a failure to this
  // one message instead of a dump of the records.
  EXPECT_TRUE(many.records == one.records) << "the records differ between one thread and many";
  // 6000 helpers and 3000 hidden groups; of the 6000 clipped squares the
  // 3000 above y 150 are whole, those below are gone, none is cut in two.
  EXPECT_EQ(NoteCount(one.warnings, kInvisible), 9000u) << Joined(one.warnings);
  // The clip ends at y 150. Row 59 lies at 147.5 to 148.5 and is whole; row 60 starts at 150,
  // touches the edge and is gone. That leaves 60 rows of 50 clipped squares on either side.
  EXPECT_EQ(NoteCount(one.warnings, kClipped), 3000u) << Joined(one.warnings);
  // The three groups are the 3000 paths in shown groups, the 3000 clipped squares left whole and
  // the 6000 curved paths. One more record comes besides these outlines.
  EXPECT_EQ(one.records.size(), 1 + 3000u + 3000u + 6000u);
}

}  // namespace
}  // namespace orv
