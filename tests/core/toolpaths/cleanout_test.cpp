// Cleanout runs end to end: the offsets of the boundary and the clip
// contours, the hatch lines, the stored paths and their order, the stop
// button in either stage, and the pocket property (no cut leaves the
// boundary) over generated shapes.
#include "toolpaths/cleanout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/toolpaths/run_fixture.h"
#include "toolpaths/hatch_clip.h"

namespace orv {
namespace {

using testing::Circle;
using testing::InchPoint;
using testing::Polygon;
using testing::Rect;

// The offset engine works to a thousandth of an inch; records hold whole
// world units.
constexpr double kTol = 0.0021;

// ---------------------------------------------------------------------------
// Hatch lines

struct LineCase {
  const char* name;
  bool horizontal;
  double xmin, ymin, xmax, ymax;
  std::vector<double> at;  // positions across the hatch, inches
  double from, to;         // the lines' extent along the hatch
  LineScales scales;
};

TEST(MakeHatchLinesTest, LinesOneStepApartReachingBeyondTheBoxWithScalesForTheirSpan) {
  const LineCase cases[] = {
      {"1 in box, horizontal", true, 0, 0, 1, 1, {0.225, 0.45, 0.675, 0.9}, -0.1, 1.1, {1, 1}},
      {"1 in box, vertical", false, 0, 0, 1, 1, {0.225, 0.45, 0.675, 0.9}, -0.1, 1.1, {1, 1}},
      {"offset box", true, 2, 3, 4, 3.5, {3.225, 3.45}, 1.8, 4.2, {1, 1}},
      {"40 in wide, horizontal", true, 0, 0, 40, 0.5, {0.225, 0.45}, -4, 44, {2, 1}},
      {"40 in high, vertical", false, 0, 0, 0.3, 40, {0.225}, -4, 44, {1, 2}},
      {"25 in wide: 30 in lines", true, 0, 0, 25, 0.3, {0.225}, -2.5, 27.5, {1, 1}},
      {"narrower than a step", true, 0, 0, 1, 0.2, {}, 0, 0, {1, 1}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandleHeap heap;
    LineScales scales{7, 7};
    const ObjectHandle list = MakeHatchLines(heap, c.horizontal, c.xmin, c.ymin, c.xmax, c.ymax, 0.125, 0.9, scales);
    ASSERT_NE(list, 0);
    EXPECT_EQ(scales.x, c.scales.x);
    EXPECT_EQ(scales.y, c.scales.y);
    ASSERT_EQ(HandleCount(heap, list), c.at.size());
    for (size_t k = 0; k < c.at.size(); ++k) {
      const ObjectHandle h = HandleAt(heap, list, static_cast<uint32_t>(k));
      const RecordRef r(heap.Data(h));
      EXPECT_EQ(r.Type(), 0);
      EXPECT_EQ(r.Attr(), AM_LINE_SET);
      EXPECT_EQ(r.UsedSize(), 78);
      EXPECT_EQ(r.XScale(), c.scales.x);
      EXPECT_EQ(r.YScale(), c.scales.y);
      const std::vector<Node> nodes = ReadNodes(heap.Bytes(h));
      ASSERT_EQ(nodes.size(), 2u);
      EXPECT_EQ(nodes[0].flags, CONTOUR_OPEN);
      const double x0 = r.XOffset() * 0.001, y0 = r.YOffset() * 0.001;
      const double x1 = x0 + nodes[1].x * r.XScale() * 0.001, y1 = y0 + nodes[1].y * r.YScale() * 0.001;
      const double across0 = c.horizontal ? y0 : x0, across1 = c.horizontal ? y1 : x1;
      const double along0 = c.horizontal ? x0 : y0, along1 = c.horizontal ? x1 : y1;
      EXPECT_NEAR(across0, c.at[k], 0.001);
      EXPECT_NEAR(across1, c.at[k], 0.001);
      EXPECT_NEAR(along0, c.from, 0.001);
      EXPECT_NEAR(along1, c.to, 0.001 * std::max(c.scales.x, c.scales.y));
    }
    FreeHandleList(heap, list);
    EXPECT_EQ(heap.LiveCount(), 0u);
  }
}

TEST(MakeHatchLinesTest, AStepThatNeverAdvancesMakesNoLines) {
  HandleHeap heap;
  LineScales scales;
  EXPECT_EQ(MakeHatchLines(heap, true, 0, 0, 1, 1, 0.125, HatchFactor(100), scales), 0);
  EXPECT_EQ(MakeHatchLines(heap, true, 0, 0, 1, 1, 0.125, HatchFactor(150), scales), 0);
  EXPECT_EQ(MakeHatchLines(heap, true, 0, 0, 1, 1, 0.0, 0.9, scales), 0);
  EXPECT_EQ(heap.LiveCount(), 0u);
  EXPECT_DOUBLE_EQ(HatchFactor(10), 0.9);
  EXPECT_DOUBLE_EQ(HatchFactor(-20), 1.2);
}

// ---------------------------------------------------------------------------
// Whole runs

class CleanoutTest : public testing::RunFixture {
 protected:
  CleanoutTest() {
    UseTool(tp::KIND_CLEANOUT, 0.25);
    Params().SetOverlap(10);
    Params().SetSafetyDistance(10);
    Params().SetDirection(kDirectionHorizontal);
  }
  ToolpathParams& Params() { return session.generationParams; }

  // The distinct positions across the hatch of a clean line's nodes, sorted.
  static std::vector<double> Positions(const std::vector<InchPoint>& pts, bool horizontal) {
    std::vector<double> out;
    for (const InchPoint& p : pts) {
      const double v = horizontal ? p.y : p.x;
      if (std::none_of(out.begin(), out.end(), [&](double o) { return std::fabs(o - v) < kTol; }))
        out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The square pocket every stage can be read off: 1.3 in across, so that the
// clip contours (0.15 in in) span exactly 1 in.
const Outline kPocket = Rect(1, 1, 2.3, 2.3);

TEST_F(CleanoutTest, SquarePocketGetsBoundaryAtTheRadiusAndHatchInsideTheSafetyDistance) {
  struct Case {
    const char* name;
    int16_t direction;
    bool horizontal;
  };
  for (const Case& c : {Case{"horizontal", kDirectionHorizontal, true}, Case{"vertical", kDirectionVertical, false},
                        Case{"any other direction", 1200, false}}) {
    SCOPED_TRACE(c.name);
    ResetObjectLists(session.doc.lists);
    services.log.clear();
    const ObjectHandle shape = AddShape({kPocket});
    Params().SetDirection(c.direction);
    ASSERT_EQ(GenerateCleanout(session, true), 1);
    EXPECT_TRUE(services.boxes.empty());

    // One zig-zag, then the finishing contour.
    const std::vector<ObjectHandle> paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    const ObjectHandle group = OnlyGroup();
    const RecordRef line = Rec(paths[0]);
    const RecordRef finish = Rec(paths[1]);
    EXPECT_EQ(line.Type(), PT_CLEAN_LINE);
    EXPECT_EQ(finish.Type(), PT_CLEAN_FINISH);
    EXPECT_EQ(line.Group(), group);
    EXPECT_EQ(finish.Group(), group);
    EXPECT_EQ(finish.Source(), shape);
    EXPECT_EQ(finish.State(), OF_VISIBLE | OF_NEW);
    EXPECT_EQ(finish.WorkWord(0), 0);
    EXPECT_EQ(finish.WorkWord(1), 0);
    EXPECT_EQ(finish.Attr() & AM_LINE_CLEAR, 0);

    const WorldRect b = BoxInches(paths[1]);
    EXPECT_NEAR(b.xmin, 1.125, kTol);
    EXPECT_NEAR(b.ymin, 1.125, kTol);
    EXPECT_NEAR(b.xmax, 2.175, kTol);
    EXPECT_NEAR(b.ymax, 2.175, kTol);

    // Four passes 0.225 in apart above the clip contours' edge, cut at the
    // clip contours 0.15 in inside the shape, starting nearest the origin.
    const std::vector<InchPoint> pts = PointsInches(paths[0]);
    ASSERT_EQ(pts.size(), 8u);
    const std::vector<double> across = Positions(pts, c.horizontal);
    ASSERT_EQ(across.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(across[k], 1.15 + 0.225 * static_cast<double>(k + 1), kTol);
    for (const InchPoint& p : pts) {
      const double along = c.horizontal ? p.x : p.y;
      EXPECT_TRUE(std::fabs(along - 1.15) < kTol || std::fabs(along - 2.15) < kTol) << along;
    }
    EXPECT_NEAR(pts[0].x, c.horizontal ? 1.15 : 1.375, kTol);
    EXPECT_NEAR(pts[0].y, c.horizontal ? 1.375 : 1.15, kTol);

    // The group takes the run's members.
    const ObjectHandle members = GroupOf(Heap(), group)->MemberList();
    ASSERT_EQ(HandleCount(Heap(), members), 1u);
    EXPECT_EQ(HandleAt(Heap(), members, 0), shape);
    EXPECT_EQ(services.log, (std::vector<std::string>{"progress open Generating Cleanouts", "progress close",
                                                      "progress open Optimizing Cleanouts", "progress close",
                                                      "status cleared"}));
  }
}

TEST_F(CleanoutTest, WithoutSafetyDistanceTheHatchIsCutAtTheBoundary) {
  Params().SetSafetyDistance(0);
  AddShape({kPocket});
  ASSERT_EQ(GenerateCleanout(session, true), 1);
  const std::vector<ObjectHandle> lines = Paths(PT_CLEAN_LINE);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(Paths(PT_CLEAN_FINISH).size(), 1u);
  const std::vector<InchPoint> pts = PointsInches(lines[0]);
  const std::vector<double> across = Positions(pts, true);
  ASSERT_EQ(across.size(), 4u);  // 1.05 in / 0.225 in
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(across[k], 1.125 + 0.225 * static_cast<double>(k + 1), kTol);
  for (const InchPoint& p : pts) EXPECT_TRUE(std::fabs(p.x - 1.125) < kTol || std::fabs(p.x - 2.175) < kTol) << p.x;
}

TEST_F(CleanoutTest, InlayBoundaryNamesTheDesignShapes) {
  Params().SetInlay(true);
  const ObjectHandle a = AddShape({kPocket});
  const ObjectHandle b = AddShape({Circle(5, 2, 1.5)});
  ASSERT_EQ(GenerateCleanout(session, true), 1);
  const std::vector<ObjectHandle> finish = Paths(PT_CLEAN_FINISH);
  ASSERT_EQ(finish.size(), 2u);
  std::vector<ObjectHandle> sources{Rec(finish[0]).Source(), Rec(finish[1]).Source()};
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<ObjectHandle>{std::min(a, b), std::max(a, b)}));
  const WorldRect box = BoxInches(Rec(finish[0]).Source() == a ? finish[0] : finish[1]);
  EXPECT_NEAR(box.xmin, 1.125, kTol);
  EXPECT_NEAR(box.xmax, 2.175, kTol);
  EXPECT_FALSE(Paths(PT_CLEAN_LINE).empty());
}

// A square over a circle's edge clears the union of the two, the overlap
// included, whichever corner its path starts at and whichever way it turns:
// one finishing contour, and hatch across the middle of the overlap.
TEST_F(CleanoutTest, ShapesThatOverlapAreClearedAsOneWhereverTheirPathsStart) {
  const std::vector<InchPoint> corners{{1.7, 1.7}, {2.9, 1.7}, {2.9, 2.9}, {1.7, 2.9}};
  const InchPoint overlap{2.3, 2.3};
  const double halfStep = 0.225 / 2;
  for (size_t first = 0; first < 4; ++first) {
    for (const bool clockwise : {false, true}) {
      SCOPED_TRACE("square from corner " + std::to_string(first) + (clockwise ? " clockwise" : ""));
      ResetObjectLists(session.doc.lists);
      std::vector<InchPoint> square;
      for (size_t k = 0; k < 4; ++k) square.push_back(corners[(clockwise ? first + 4 - k : first + k) % 4]);
      AddShape({Circle(2, 2, 2)});
      AddShape({Polygon(square)});
      ASSERT_EQ(GenerateCleanout(session, true), 1);
      EXPECT_EQ(Paths(PT_CLEAN_FINISH).size(), 1u);
      bool cleared = false;
      for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
        const std::vector<InchPoint> pts = PointsInches(h);
        for (size_t i = 1; i < pts.size(); ++i) {
          const InchPoint &a = pts[i - 1], &b = pts[i];
          const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
          const double t =
              len2 > 0 ? std::clamp(((overlap.x - a.x) * dx + (overlap.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
          cleared |= std::hypot(a.x + t * dx - overlap.x, a.y + t * dy - overlap.y) <= halfStep + kTol;
        }
      }
      EXPECT_TRUE(cleared);
    }
  }
}

TEST_F(CleanoutTest, PocketTooNarrowForTheSafetyOffsetGetsItsOutlineOnly) {
  // 0.3 in wide: the boundary is 0.05 in wide, the safety offset takes it all.
  const ObjectHandle shape = AddShape({Rect(0, 0, 3, 0.3)});
  ASSERT_EQ(GenerateCleanout(session, true), 1);
  const std::vector<ObjectHandle> paths = Paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(Rec(paths[0]).Type(), PT_CLEAN_FINISH);
  EXPECT_EQ(Rec(paths[0]).Source(), shape);
  EXPECT_TRUE(services.boxes.empty());
  EXPECT_TRUE(services.log.empty());  // no progress box for nothing to hatch
  EXPECT_EQ(HandleCount(Heap(), GroupOf(Heap(), OnlyGroup())->MemberList()), 1u);
}

TEST_F(CleanoutTest, ShapeSmallerThanTheToolIsAnOffsetFailure) {
  AddShape({Rect(0, 0, 0.2, 0.2)});
  const size_t before = Heap().LiveCount();
  EXPECT_EQ(GenerateCleanout(session, true), 0);
  EXPECT_TRUE(Paths().empty());
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].request.style.icon, Icon::kHand);
  // Only the new group is left, without a member list, for the next commit to drop.
  EXPECT_EQ(Heap().LiveCount(), before + 1);
  EXPECT_EQ(GroupOf(Heap(), OnlyGroup())->MemberList(), 0);
  EXPECT_EQ(LoadU16(Params().bytes.data() + tp::kSourceObjects), 0);
}

TEST_F(CleanoutTest, NothingToWorkOnOrAnOverlapThatNeverAdvances) {
  EXPECT_EQ(GenerateCleanout(session, true), 0);
  AddShape({kPocket}, /*selected=*/false);
  EXPECT_EQ(GenerateCleanout(session, true), 0);
  EXPECT_TRUE(services.boxes.empty());

  AddShape({kPocket});
  Params().SetOverlap(100);
  EXPECT_EQ(GenerateCleanout(session, true), 0);
  EXPECT_EQ(services.boxes.size(), 1u);
  EXPECT_TRUE(Paths().empty());
}

class CleanoutStopTest : public CleanoutTest, public ::testing::WithParamInterface<HatchAlgorithms> {};

TEST_P(CleanoutStopTest, StopWhileClippingLeavesThePathListAndHeapAsTheyWere) {
  AddShape({kPocket});
  const ObjectHandle old = BuildRecord(Heap(), {Rect(5, 5, 6, 6)}, PT_ENGRAVE, OF_VISIBLE, 0);
  AppendToList(session.doc.lists, kPathList, old);
  const size_t before = Heap().LiveCount();
  services.stopIn = "Generating Cleanouts";

  EXPECT_EQ(GenerateCleanoutUsing(session, true, GetParam()), 0);
  EXPECT_EQ(Paths(), std::vector<ObjectHandle>{old});
  EXPECT_EQ(Heap().LiveCount(), before + 1);  // the new group, dropped at the next commit
  EXPECT_EQ(services.log, (std::vector<std::string>{"progress open Generating Cleanouts", "progress close"}));
  EXPECT_TRUE(services.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, CleanoutStopTest,
                         ::testing::Values(HatchAlgorithms::kProduction, HatchAlgorithms::kReference),
                         [](const auto& p) {
                           return p.param == HatchAlgorithms::kProduction ? "Production" : "Reference";
                         });

// The reference joining asks for the stop button after every piece; the
// production code asks by work done, which a pocket this small never reaches.
TEST_F(CleanoutTest, StopWhileJoiningRemovesOnlyThisRunsPaths) {
  // A pocket with islands, so that the joining makes several paths, in a
  // re-run of a group whose old paths are selected (as when its dialog
  // regenerates them).
  AddShape({Rect(0.5, 0.5, 6.5, 4.5), Circle(2, 2.5, 1, true), Circle(5, 2.5, 1, true)});
  ASSERT_EQ(GenerateCleanout(session, true), 1);
  const ObjectHandle group = OnlyGroup();
  const std::vector<ObjectHandle> old = Paths();
  ASSERT_GT(old.size(), 2u);
  for (ObjectHandle p : old) Rec(p).SetState(static_cast<uint8_t>(OF_VISIBLE | OF_SELECTED));
  StoreU16(Params().bytes.data() + tp::kSourceObjects, GroupOf(Heap(), group)->MemberList());
  const size_t before = Heap().LiveCount();
  services.stopIn = "Optimizing Cleanouts";
  services.stopAfter = 10;  // some paths are finished by then
  services.log.clear();

  EXPECT_EQ(GenerateCleanoutUsing(session, false, HatchAlgorithms::kReference), 0);
  const std::vector<ObjectHandle> paths = Paths();
  ASSERT_GT(paths.size(), old.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i < old.size()) {
      EXPECT_EQ(Rec(paths[i]).State(), OF_VISIBLE | OF_SELECTED) << "old path " << i;
    } else {
      EXPECT_TRUE(Rec(paths[i]).Has(OF_DELETED)) << "new path " << i;
    }
  }
  // Nothing but the deleted new paths (freed at the next commit) stays behind.
  EXPECT_EQ(Heap().LiveCount(), before + (paths.size() - old.size()));
  EXPECT_EQ(services.log.back(), "progress close");
}


// ---------------------------------------------------------------------------
// The pocket property

// Even-odd inside test against closed polygons (inches).
bool InsideAll(const std::vector<std::vector<InchPoint>>& polygons, InchPoint p) {
  bool inside = false;
  for (const std::vector<InchPoint>& poly : polygons) {
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const InchPoint& a = poly[i];
      const InchPoint& b = poly[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

// A generated pocket: one of a few families of letter-like shapes, with
// holes, islands, notches and thin parts.
std::vector<Outline> GeneratedShape(std::mt19937& rng, int family) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x0 = 0.5 + 3 * u(rng), y0 = 0.5 + 3 * u(rng);
  switch (family) {
    case 0: {  // a ring of rectangles
      const double w = 1 + 2 * u(rng), h = 1 + 2 * u(rng), t = 0.3 + 0.3 * u(rng);
      return {Rect(x0, y0, x0 + w, y0 + h), Rect(x0 + t, y0 + t, x0 + w - t, y0 + h - t, true)};
    }
    case 1: {  // a disc with small round islands
      const double d = 2 + 2 * u(rng);
      std::vector<Outline> o{Circle(x0 + d / 2, y0 + d / 2, d)};
      for (int k = 0; k < 3; ++k)
        o.push_back(Circle(x0 + d * (0.3 + 0.2 * k), y0 + d * (0.35 + 0.3 * u(rng)), 0.05 + 0.35 * u(rng), true));
      return o;
    }
    case 2: {  // a star, deep notches between its points
      const int n = 5 + static_cast<int>(u(rng) * 5);
      const double ro = 1 + u(rng), ri = ro * (0.35 + 0.3 * u(rng)), turn = u(rng);
      std::vector<InchPoint> pts;
      for (int k = 0; k < 2 * n; ++k) {
        const double a = (k + turn) * std::numbers::pi / n;
        const double r = k % 2 ? ri : ro;
        pts.push_back({x0 + ro + r * std::cos(a), y0 + ro + r * std::sin(a)});
      }
      return {Polygon(pts)};
    }
    case 3: {  // a comb: slots cut in from the top, some of them thin
      const int teeth = 3 + static_cast<int>(u(rng) * 4);
      const double tw = 0.3 + 0.4 * u(rng), gap = 0.05 + 0.3 * u(rng), h = 1 + 1.5 * u(rng), base = 0.4;
      std::vector<InchPoint> pts{{x0, y0}};
      double x = x0;
      for (int k = 0; k < teeth; ++k) {
        pts.push_back({x, y0 + h});
        pts.push_back({x + tw, y0 + h});
        x += tw;
        if (k + 1 < teeth) {
          pts.push_back({x, y0 + base});
          pts.push_back({x + gap, y0 + base});
          x += gap;
        }
      }
      pts.push_back({x, y0});
      std::reverse(pts.begin() + 1, pts.end());  // counter-clockwise
      return {Polygon(pts)};
    }
    default: {  // a letter O, its counter off centre
      const double d = 1.5 + 2 * u(rng);
      return {Circle(x0 + d / 2, y0 + d / 2, d),
              Circle(x0 + d * (0.45 + 0.1 * u(rng)), y0 + d / 2, d * (0.3 + 0.3 * u(rng)), true)};
    }
  }
}

// Links shorter than 1.5 tool sizes are taken without a look at the
// boundary; beside a small island or a concave corner such a link would cut
// across it, and the tool has to lift there instead.
TEST_F(CleanoutTest, NoCleanoutPathLeavesThePocket) {
  std::mt19937 rng(20261222);
  const double tools[] = {0.25, 0.125, 0.0625};
  int hatched = 0;
  for (int design = 0; design < 60; ++design) {
    ResetObjectLists(session.doc.lists);
    const int family = design % 5;
    AddShape(GeneratedShape(rng, family));
    UseTool(tp::KIND_CLEANOUT, tools[design % 3]);
    Params().SetDirection(design % 2 ? kDirectionVertical : kDirectionHorizontal);
    Params().SetUseDiagonals(design % 4 >= 2);
    Params().SetOverlap(static_cast<int16_t>(design % 7 == 0 ? 40 : 10));
    Params().SetSafetyDistance(static_cast<int16_t>(design % 6 == 0 ? 5 : 10));
    SCOPED_TRACE("design " + std::to_string(design) + ", family " + std::to_string(family));
    ASSERT_EQ(GenerateCleanout(session, true), 1);

    std::vector<std::vector<InchPoint>> boundary;
    for (ObjectHandle h : Paths(PT_CLEAN_FINISH)) boundary.push_back(PointsInches(h));
    ASSERT_FALSE(boundary.empty());
    for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
      ++hatched;
      const std::vector<InchPoint> pts = PointsInches(h);
      for (size_t i = 1; i < pts.size(); ++i) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          const InchPoint p{pts[i - 1].x + t * (pts[i].x - pts[i - 1].x), pts[i - 1].y + t * (pts[i].y - pts[i - 1].y)};
          ASSERT_TRUE(InsideAll(boundary, p)) << "segment " << i << " of path " << h << " leaves the pocket at ("
                                              << p.x << ", " << p.y << ")";
        }
      }
    }
  }
  EXPECT_GT(hatched, 60);
}

}  // namespace
}  // namespace orv
