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
    const ObjectHandle list =
        MakeHatchLines(heap, c.horizontal, c.xmin, c.ymin, c.xmax, c.ymax, 0.125, 0.9, scales);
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
  ToolpathParams& Params() { return runParams; }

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
  for (const Case& c :
       {Case{"horizontal", kDirectionHorizontal, true}, Case{"vertical", kDirectionVertical, false},
        Case{"any other direction", 1200, false}}) {
    SCOPED_TRACE(c.name);
    ResetObjectLists(session.doc.lists);
    services.log.clear();
    const ObjectHandle shape = AddShape({kPocket});
    Params().SetDirection(c.direction);
    ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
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
  ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
  const std::vector<ObjectHandle> lines = Paths(PT_CLEAN_LINE);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(Paths(PT_CLEAN_FINISH).size(), 1u);
  const std::vector<InchPoint> pts = PointsInches(lines[0]);
  const std::vector<double> across = Positions(pts, true);
  ASSERT_EQ(across.size(), 4u);  // 1.05 in / 0.225 in
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(across[k], 1.125 + 0.225 * static_cast<double>(k + 1), kTol);
  for (const InchPoint& p : pts)
    EXPECT_TRUE(std::fabs(p.x - 1.125) < kTol || std::fabs(p.x - 2.175) < kTol) << p.x;
}

// Without safety distance the pieces end on the boundary, and their nodes,
// rounded to whole world units, can lie just outside it: with a 1/8 in tool
// the boundary of a square lies on half units, lines longer than 30 in round
// to two units, and a path's first piece can be a unit off where its offset is
// truncated. The links between them stay in the pocket all the same, and the
// tool must not lift at every one.
TEST_F(CleanoutTest, WithoutSafetyDistanceAConvexPocketIsClearedInOnePath) {
  const Outline square = Rect(1, 1, 3, 3);
  const Outline wide = Rect(8.013, 8.013, 48.013, 10.013);
  const Outline diamond = Polygon({{9.013, 8.013}, {10.313, 9.013}, {9.013, 10.113}, {7.813, 9.013}});
  struct Case {
    const char* name;
    const Outline& shape;
    double tool;
    int16_t overlap;
    int16_t direction;
    bool diagonals;
    HatchAlgorithms algorithms;
    size_t passes;  // for the square, (2 in - tool) / (0.9 tool)
  };
  constexpr int16_t kH = kDirectionHorizontal, kV = kDirectionVertical;
  constexpr HatchAlgorithms kProd = HatchAlgorithms::kProduction, kRef = HatchAlgorithms::kReference;
  const Case cases[] = {
      {"square, 1/8, horizontal", square, 0.125, 10, kH, false, kProd, 16},
      {"square, 1/8, horizontal, diagonals", square, 0.125, 10, kH, true, kProd, 16},
      {"square, 1/8, vertical", square, 0.125, 10, kV, false, kProd, 16},
      {"square, 1/8, vertical, diagonals", square, 0.125, 10, kV, true, kProd, 16},
      {"square, 1/16, horizontal", square, 0.0625, 10, kH, false, kProd, 34},
      {"square, 1/16, vertical, diagonals", square, 0.0625, 10, kV, true, kProd, 34},
      {"square, 1/8, horizontal, reference", square, 0.125, 10, kH, false, kRef, 16},
      {"square, 1/8, vertical, diagonals, reference", square, 0.125, 10, kV, true, kRef, 16},
      {"40 in wide, 1/4, horizontal", wide, 0.25, 10, kH, false, kProd, 7},
      {"diamond, 1/8, vertical", diamond, 0.125, 0, kV, false, kProd, 18},
  };
  Params().SetSafetyDistance(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetObjectLists(session.doc.lists);
    AddShape({c.shape});
    UseTool(tp::KIND_CLEANOUT, c.tool);
    Params().SetOverlap(c.overlap);
    Params().SetDirection(c.direction);
    Params().SetUseDiagonals(c.diagonals);
    ASSERT_EQ(GenerateCleanoutUsing(session.doc, session.services, runParams, true, c.algorithms), 1);
    std::vector<InchPoint> pts;
    for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
      const std::vector<InchPoint> p = PointsInches(h);
      pts.insert(pts.end(), p.begin(), p.end());
    }
    EXPECT_EQ(Paths(PT_CLEAN_LINE).size(), 1u);
    EXPECT_EQ(Positions(pts, c.direction == kH).size(), c.passes);
  }
}

// Round pockets of thousands of nodes, as a drawing program exports a
// circle: their boundary and clip contours have more nodes than fit a 64 KB
// working form. Every hatch pass is made, from edge to edge of the clip
// contour.
TEST_F(CleanoutTest, PolygonsOfThousandsOfNodesAreClearedEdgeToEdge) {
  constexpr double kCentre = 6, kRadius = 5;  // inches
  constexpr double kClipRadius = kRadius - 0.125 - 0.025;
  for (const int n : {3000, 10000}) {
    SCOPED_TRACE(n);
    ResetObjectLists(session.doc.lists);
    std::vector<InchPoint> corners;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      corners.push_back({kCentre + kRadius * std::cos(a), kCentre + kRadius * std::sin(a)});
    }
    AddShape({Polygon(corners)});
    ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
    EXPECT_TRUE(services.boxes.empty());

    const std::vector<ObjectHandle> finish = Paths(PT_CLEAN_FINISH);
    ASSERT_EQ(finish.size(), 1u);
    for (const InchPoint& p : PointsInches(finish[0]))
      ASSERT_NEAR(std::hypot(p.x - kCentre, p.y - kCentre), kRadius - 0.125, kTol);

    // Passes 0.225 in apart over the clip contour's height, each reaching
    // its chord's two ends.
    struct Pass {
      double y, from, to;
    };
    std::vector<Pass> passes;
    for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
      for (const InchPoint& p : PointsInches(h)) {
        auto it = std::find_if(passes.begin(), passes.end(),
                               [&](const Pass& q) { return std::fabs(q.y - p.y) < kTol; });
        if (it == passes.end()) {
          passes.push_back({p.y, p.x, p.x});
        } else {
          it->from = std::min(it->from, p.x);
          it->to = std::max(it->to, p.x);
        }
      }
    }
    std::sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) { return a.y < b.y; });
    ASSERT_EQ(passes.size(), static_cast<size_t>(2 * kClipRadius / 0.225));
    for (size_t k = 0; k < passes.size(); ++k) {
      const Pass& p = passes[k];
      EXPECT_NEAR(p.y, kCentre - kClipRadius + 0.225 * static_cast<double>(k + 1), kTol);
      EXPECT_NEAR(std::hypot(p.from - kCentre, p.y - kCentre), kClipRadius, kTol) << "pass " << k;
      EXPECT_NEAR(std::hypot(p.to - kCentre, p.y - kCentre), kClipRadius, kTol) << "pass " << k;
      EXPECT_LT(p.from, kCentre);
      EXPECT_GT(p.to, kCentre);
    }
  }
}

TEST_F(CleanoutTest, InlayBoundaryNamesTheDesignShapes) {
  Params().SetInlay(true);
  const ObjectHandle a = AddShape({kPocket});
  const ObjectHandle b = AddShape({Circle(5, 2, 1.5)});
  ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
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
      ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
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
  ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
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
  EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 0);
  EXPECT_TRUE(Paths().empty());
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].request.text,
            "1 of 1 selected shapes made no path: 0 open, 1 too small for the tool");
  // Only the new group is left, without a member list, for the next commit to drop.
  EXPECT_EQ(Heap().LiveCount(), before + 1);
  EXPECT_EQ(GroupOf(Heap(), OnlyGroup())->MemberList(), 0);
  EXPECT_EQ(LoadU16(Params().bytes.data() + tp::kSourceObjects), 0);
}

TEST_F(CleanoutTest, NothingToWorkOnOrAnOverlapThatNeverAdvances) {
  EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 0);
  AddShape({kPocket}, /*selected=*/false);
  EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 0);
  EXPECT_TRUE(services.boxes.empty());

  AddShape({kPocket});
  Params().SetOverlap(100);
  EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 0);
  EXPECT_EQ(services.boxes.size(), 1u);
  EXPECT_TRUE(Paths().empty());
}

// A negative overlap spaces the hatch wider than the tool, a negative safety
// distance cuts outside the shape: both are refused like an overlap that
// never advances, with nothing made.
TEST_F(CleanoutTest, OverlapAndSafetyDistanceOutOfRangeAreRefused) {
  AddShape({kPocket});
  const struct {
    int16_t overlap, safety;
    int message;  // 0: the run goes ahead
  } cases[] = {{100, 10, 2052}, {-10, 10, 2052}, {10, -10, 2053}, {99, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.overlap << " " << c.safety);
    services.boxes.clear();
    Params().SetOverlap(c.overlap);
    Params().SetSafetyDistance(c.safety);
    const size_t before = Paths().size();
    if (c.message == 0) {
      EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
      EXPECT_TRUE(services.boxes.empty());
      EXPECT_GT(Paths().size(), before);
      continue;
    }
    EXPECT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 0);
    EXPECT_EQ(services.Numbers(), (std::vector<int>{c.message}));
    EXPECT_EQ(Paths().size(), before);
  }
}

class CleanoutStopTest : public CleanoutTest, public ::testing::WithParamInterface<HatchAlgorithms> {};

TEST_P(CleanoutStopTest, StopWhileClippingLeavesThePathListAndHeapAsTheyWere) {
  AddShape({kPocket});
  const ObjectHandle old = BuildRecord(Heap(), {Rect(5, 5, 6, 6)}, PT_ENGRAVE, OF_VISIBLE, 0);
  AppendToList(session.doc.lists, kPathList, old);
  const size_t before = Heap().LiveCount();
  services.stopIn = "Generating Cleanouts";

  EXPECT_EQ(GenerateCleanoutUsing(session.doc, session.services, runParams, true, GetParam()), 0);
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
  ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
  const ObjectHandle group = OnlyGroup();
  const std::vector<ObjectHandle> old = Paths();
  ASSERT_GT(old.size(), 2u);
  for (ObjectHandle p : old) Rec(p).SetState(static_cast<uint8_t>(OF_VISIBLE | OF_SELECTED));
  StoreU16(Params().bytes.data() + tp::kSourceObjects, GroupOf(Heap(), group)->MemberList());
  const size_t before = Heap().LiveCount();
  services.stopIn = "Optimizing Cleanouts";
  services.stopAfter = 10;  // some paths are finished by then
  services.log.clear();

  EXPECT_EQ(
      GenerateCleanoutUsing(session.doc, session.services, runParams, false, HatchAlgorithms::kReference), 0);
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
        o.push_back(
            Circle(x0 + d * (0.3 + 0.2 * k), y0 + d * (0.35 + 0.3 * u(rng)), 0.05 + 0.35 * u(rng), true));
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
    ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);

    std::vector<std::vector<InchPoint>> boundary;
    for (ObjectHandle h : Paths(PT_CLEAN_FINISH)) boundary.push_back(PointsInches(h));
    ASSERT_FALSE(boundary.empty());
    for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
      ++hatched;
      const std::vector<InchPoint> pts = PointsInches(h);
      for (size_t i = 1; i < pts.size(); ++i) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          const InchPoint p{pts[i - 1].x + t * (pts[i].x - pts[i - 1].x),
                            pts[i - 1].y + t * (pts[i].y - pts[i - 1].y)};
          ASSERT_TRUE(InsideAll(boundary, p)) << "segment " << i << " of path " << h
                                              << " leaves the pocket at (" << p.x << ", " << p.y << ")";
        }
      }
    }
  }
  EXPECT_GT(hatched, 60);
}

// Distance (inches) from p to the nearest edge of the closed polygons.
double DistanceToEdges(const std::vector<std::vector<InchPoint>>& polygons, InchPoint p) {
  double best = INFINITY;
  for (const std::vector<InchPoint>& poly : polygons) {
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const double ex = poly[i].x - poly[j].x, ey = poly[i].y - poly[j].y, len = ex * ex + ey * ey;
      const double t =
          len > 0 ? std::clamp(((p.x - poly[j].x) * ex + (p.y - poly[j].y) * ey) / len, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(p.x - poly[j].x - t * ex, p.y - poly[j].y - t * ey));
    }
  }
  return best;
}

// Without safety distance the hatch ends on the boundary, rounded to whole
// world units; a link may stray by that rounding and no further, and the
// tool lifts where it would cut across a notch, an island or a corner.
TEST_F(CleanoutTest, WithoutSafetyDistanceNoLinkLeavesThePocketByMoreThanTheRounding) {
  constexpr double kRounding = 0.003;  // inches, beyond the 2 world units per axis the check allows
  Params().SetSafetyDistance(0);
  const auto check = [&] {
    std::vector<std::vector<InchPoint>> boundary;
    for (ObjectHandle h : Paths(PT_CLEAN_FINISH)) boundary.push_back(PointsInches(h));
    ASSERT_FALSE(boundary.empty());
    for (ObjectHandle h : Paths(PT_CLEAN_LINE)) {
      const std::vector<InchPoint> pts = PointsInches(h);
      for (size_t i = 1; i < pts.size(); ++i) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          const InchPoint p{pts[i - 1].x + t * (pts[i].x - pts[i - 1].x),
                            pts[i - 1].y + t * (pts[i].y - pts[i - 1].y)};
          ASSERT_TRUE(InsideAll(boundary, p) || DistanceToEdges(boundary, p) < kRounding)
              << "segment " << i << " of path " << h << ", from (" << pts[i - 1].x << ", " << pts[i - 1].y
              << ") to (" << pts[i].x << ", " << pts[i].y << "), leaves the pocket at (" << p.x << ", " << p.y
              << ")";
        }
      }
    }
  };

  // A slot 0.1 in wide cut down from the top: the link between the hatch
  // lines either side of its rounded end would run across it, so the tool
  // lifts there and the two arms are cleared apart.
  {
    SCOPED_TRACE("slot");
    UseTool(tp::KIND_CLEANOUT, 0.125);
    Params().SetDirection(kDirectionVertical);
    AddShape({Polygon({{1, 1}, {3, 1}, {3, 3}, {2.05, 3}, {2.05, 2}, {1.95, 2}, {1.95, 3}, {1, 3}})});
    ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
    check();
    EXPECT_GT(Paths(PT_CLEAN_LINE).size(), 1u);
  }

  std::mt19937 rng(20260317);
  const double tools[] = {0.25, 0.125, 0.0625};
  for (int design = 0; design < 60; ++design) {
    ResetObjectLists(session.doc.lists);
    const int family = design % 5;
    AddShape(GeneratedShape(rng, family));
    UseTool(tp::KIND_CLEANOUT, tools[design % 3]);
    Params().SetDirection(design % 2 ? kDirectionVertical : kDirectionHorizontal);
    Params().SetUseDiagonals(design % 4 >= 2);
    SCOPED_TRACE("design " + std::to_string(design) + ", family " + std::to_string(family));
    ASSERT_EQ(GenerateCleanout(session.doc, session.services, runParams, true), 1);
    check();
  }
}

}  // namespace
}  // namespace orv
