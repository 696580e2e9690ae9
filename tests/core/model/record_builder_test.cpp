#include "model/record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/transform.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"

namespace orv {
namespace {

OutlineSegment Line(double x, double y) { return {false, {}, {}, {x, y}}; }
OutlineSegment Curve(WorldPoint c1, WorldPoint c2, WorldPoint end) { return {true, c1, c2, end}; }

// A square of side 1000 at (x, y), counter-clockwise unless reversed, not
// repeating its start point.
Outline Square(double x, double y, bool closed, bool clockwise = false) {
  Outline o;
  o.start = {x, y};
  o.closed = closed;
  if (clockwise) {
    o.segments = {Line(x, y + 1000), Line(x + 1000, y + 1000), Line(x + 1000, y)};
  } else {
    o.segments = {Line(x + 1000, y), Line(x + 1000, y + 1000), Line(x, y + 1000)};
  }
  return o;
}

class BuildRecordTest : public ::testing::Test {
 protected:
  ObjectHandle Build(const std::vector<Outline>& outlines, uint8_t code = 0) {
    const ObjectHandle h = BuildRecord(heap, outlines, PT_ENGRAVE, OF_VISIBLE | OF_REDRAW, code);
    EXPECT_NE(h, 0);
    return h;
  }
  std::vector<Node> Nodes(ObjectHandle h) { return ReadNodes(heap.Bytes(h)); }
  RecordRef Rec(ObjectHandle h) { return RecordRef(heap.Data(h)); }

  HandleHeap heap;
};

TEST_F(BuildRecordTest, ClosedOutlinesEndOnTheirFirstNodeAndCarryTheirContourCode) {
  Outline alreadyClosed = Square(0, 0, true);
  alreadyClosed.segments.push_back(Line(0, 0));
  struct Case {
    const char* name;
    Outline outline;
    uint8_t askedCode;
    uint8_t wantCode;
    size_t wantNodes;
  };
  const Case cases[] = {
      {"closed, inner asked", Square(0, 0, true), CONTOUR_INNER, CONTOUR_INNER, 5},
      {"closed, outer asked", Square(0, 0, true), CONTOUR_OUTER, CONTOUR_OUTER, 5},
      {"closed at its start already", alreadyClosed, CONTOUR_OUTER, CONTOUR_OUTER, 5},
      {"closed counter-clockwise, classified", Square(0, 0, true), 0, CONTOUR_OUTER, 5},
      {"closed clockwise, classified", Square(0, 0, true, true), 0, CONTOUR_INNER, 5},
      {"open, outer asked", Square(0, 0, false), CONTOUR_OUTER, CONTOUR_OPEN, 4},
      {"open, nothing asked", Square(0, 0, false), 0, CONTOUR_OPEN, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectHandle h = Build({c.outline}, c.askedCode);
    const std::vector<Node> nodes = Nodes(h);
    ASSERT_EQ(nodes.size(), c.wantNodes);
    EXPECT_EQ(nodes.front().flags & NF_CONTOUR_MASK, c.wantCode);
    const bool sameEnds = nodes.front().x == nodes.back().x && nodes.front().y == nodes.back().y;
    EXPECT_EQ(sameEnds, c.outline.closed);
  }
}

TEST_F(BuildRecordTest, NodeFlagsSizesAndBoxesDescribeTheNodes) {
  Outline curved;
  curved.start = {3000, 500};
  curved.closed = true;
  curved.segments = {Curve({3500, -200}, {4200, 800}, {4000, 1500}), Line(3000, 1500)};
  const ObjectHandle h = Build({Square(0, 0, true), curved, Square(-2000, 4000, false)});

  const RecordRef r = Rec(h);
  EXPECT_EQ(r.Type(), PT_ENGRAVE);
  EXPECT_EQ(r.State(), OF_VISIBLE | OF_REDRAW);
  ASSERT_TRUE(IsWellFormedRecord(heap.Bytes(h)));
  const std::vector<Node> nodes = Nodes(h);
  EXPECT_EQ(r.NodeCount(), nodes.size());
  size_t bytes = rec::kHeaderSize;
  for (const Node& n : nodes) bytes += n.Size();
  EXPECT_EQ(r.UsedSize(), bytes);
  EXPECT_EQ(r.AllocSize(), bytes);
  EXPECT_EQ(heap.Size(h), bytes);

  // square: 5 nodes; curved: start, curve, line, closing node; open square: 4.
  const std::vector<uint8_t> wantFlags = {0,       0,        0, 0, 0,  //
                                          NF_MOVE, NF_CURVE, 0, 0,     //
                                          NF_MOVE, 0,        0, 0};
  ASSERT_EQ(nodes.size(), wantFlags.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint8_t flags = i == 0 ? static_cast<uint8_t>(nodes[i].flags & ~NF_CONTOUR_MASK) : nodes[i].flags;
    EXPECT_EQ(flags, wantFlags[i]) << "node " << i;
  }

  // One rule for every stored box: the outline's own, a curve counted with its
  // extreme points rather than its control points, exactly as UpdateExtents
  // recomputes it.
  const Box16 box = r.Box();
  EXPECT_EQ(r.Box2(), box);
  const Node& curve = nodes[6];
  ASSERT_TRUE(curve.IsCurve());
  EXPECT_LT(box.xmax, curve.c2x) << "the control point lies outside the curve";
  EXPECT_GT(box.xmax, curve.x) << "the curve bulges past its end";
  UpdateExtents(heap, h);
  EXPECT_EQ(Rec(h).Box(), box);
  EXPECT_EQ(Rec(h).Box2(), box);
}

TEST_F(BuildRecordTest, WideOutlinesGetAWholeScaleAndStillLandOnTheirPoints) {
  struct Case {
    double x0, y0, spanX, spanY;
    double wantXScale, wantYScale;
  };
  const Case cases[] = {
      {0, 0, 30000, 100, 1, 1},
      {0, 0, 30001, 0, 2, 1},
      {-50000, 12345, 100000, 65000, 4, 3},
      {1e6, -1e6, 90001, 29999, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spanX);
    Outline o;
    o.start = {c.x0, c.y0};
    const WorldPoint c1{c.x0 + c.spanX * 0.3, c.y0 + c.spanY}, c2{c.x0 + c.spanX * 0.7, c.y0};
    const WorldPoint mid{c.x0 + c.spanX * 0.9, c.y0 + c.spanY * 0.5};
    const WorldPoint end{c.x0 + c.spanX, c.y0 + c.spanY * 0.25};
    o.segments = {Curve(c1, c2, mid), Line(end.x, end.y)};
    const ObjectHandle h = Build({o});

    const RecordRef r = Rec(h);
    EXPECT_EQ(r.XScale(), c.wantXScale);
    EXPECT_EQ(r.YScale(), c.wantYScale);
    const std::vector<Node> nodes = Nodes(h);
    ASSERT_EQ(nodes.size(), 3u);
    auto near = [&](int16_t lx, int16_t ly, const WorldPoint& p) {
      const double wx = lx * r.XScale() + r.XOffset();
      const double wy = ly * r.YScale() + r.YOffset();
      EXPECT_LE(std::fabs(wx - p.x), r.XScale()) << p.x;
      EXPECT_LE(std::fabs(wy - p.y), r.YScale()) << p.y;
    };
    near(nodes[0].x, nodes[0].y, o.start);
    near(nodes[1].c1x, nodes[1].c1y, c1);
    near(nodes[1].c2x, nodes[1].c2y, c2);
    near(nodes[1].x, nodes[1].y, mid);
    near(nodes[2].x, nodes[2].y, end);
  }
}

TEST_F(BuildRecordTest, SmallSpansMayTakeAFinerPowerOfTwoScale) {
  struct Case {
    double span, finest, want;
  };
  const Case cases[] = {
      {100, 1.0 / 64, 1.0 / 64}, {1000, 1.0 / 64, 1.0 / 16}, {15000, 1.0 / 64, 0.5},
      {20000, 1.0 / 64, 1},      {60000, 1.0 / 64, 2},       {100, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleForSpan(c.span, c.finest), c.want) << c.span << " " << c.finest;

  Outline o;
  o.start = {10.3, 20.6};
  o.segments = {Line(700.45, 20.6), Line(10.3, 980.2)};
  const ObjectHandle h = BuildRecord(heap, {o}, PT_ENGRAVE, 0, 0, 1.0 / 64);
  const RecordRef r = Rec(h);
  EXPECT_EQ(r.XScale(), 1.0 / 32);
  EXPECT_EQ(r.YScale(), 1.0 / 16);
  const std::vector<Node> nodes = Nodes(h);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_NEAR(nodes[1].x * r.XScale() + r.XOffset(), 700.45, 1.0 / 64);
  EXPECT_NEAR(nodes[2].y * r.YScale() + r.YOffset(), 980.2, 1.0 / 32);
}

TEST_F(BuildRecordTest, NoRecordForNothingOrForMoreThanOneRecordHolds) {
  EXPECT_EQ(BuildRecord(heap, {}, PT_ENGRAVE, 0, 0), 0);
  Outline huge;
  for (int i = 0; i < 14000; ++i) huge.segments.push_back(Line(i % 100, i / 100));
  EXPECT_EQ(BuildRecord(heap, {huge}, PT_ENGRAVE, 0, 0), 0);
  EXPECT_EQ(heap.LiveCount(), 0u);
}

}  // namespace
}  // namespace orv
