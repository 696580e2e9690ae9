#include "views/art_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/object_lists.h"
#include "model/record_builder.h"
#include "views/record_polylines.h"

namespace orv {
namespace {

TEST(ArtMapping, IsIsotropicWithYUpAndTheOriginAtTheBottomLeft) {
  ArtView v;
  v.view = {100, 200, 1000, 500};
  v.viewportWidth = 500;
  v.viewportHeight = 400;  // the width limits: 2 logical units a pixel
  EXPECT_DOUBLE_EQ(LogicalPerPixel(v), 2.0);
  EXPECT_EQ(LogicalToDevice(v, 100, 200), (PointXY{0, 400}));
  EXPECT_EQ(LogicalToDevice(v, 1100, 450), (PointXY{500, 275}));
  EXPECT_EQ(DeviceToLogical(v, 500, 275), (LogicalPoint{1100, 450}));
}

struct Polylines {
  std::vector<std::vector<LogicalPoint>> lines;
  PolylineSink Sink() {
    return [this](std::span<const LogicalPoint> l) { lines.emplace_back(l.begin(), l.end()); };
  }
};

TEST(RecordPolylines, MovesSplitLinesAndFullBuffersHandOverTheirLastPoint) {
  HandleHeap heap;
  Outline a, b;
  a.start = {0, 0};
  for (int i = 1; i <= 4; ++i) a.segments.push_back({false, {}, {}, {i * 10.0, 0}});
  b.start = {0, 50};
  b.segments = {{false, {}, {}, {10, 50}}};
  const ObjectHandle h = BuildRecord(heap, {a, b}, 1, OF_VISIBLE, 0);
  ASSERT_NE(h, 0);
  Matrix identity;
  MatIdentity(identity);

  Polylines whole;
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 1600, whole.Sink());
  ASSERT_EQ(whole.lines.size(), 2u);
  EXPECT_EQ(whole.lines[0].size(), 5u);
  EXPECT_EQ(whole.lines[1], (std::vector<LogicalPoint>{{0, 50}, {10, 50}}));

  Polylines bounded;
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 3, bounded.Sink());
  ASSERT_EQ(bounded.lines.size(), 3u);
  EXPECT_EQ(bounded.lines[0], (std::vector<LogicalPoint>{{0, 0}, {10, 0}, {20, 0}}));
  EXPECT_EQ(bounded.lines[1], (std::vector<LogicalPoint>{{20, 0}, {30, 0}, {40, 0}}));
}

TEST(RecordPolylines, CurvesAreFlattenedToTheFlatness) {
  HandleHeap heap;
  Outline o;
  o.start = {0, 0};
  o.segments = {{true, {0, 1000}, {1000, 1000}, {1000, 0}}};
  const ObjectHandle h = BuildRecord(heap, {o}, 1, OF_VISIBLE, 0);
  Matrix identity;
  MatIdentity(identity);
  Polylines fine, coarse;
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 1600, fine.Sink());
  WalkRecordPolylines(heap.Bytes(h), identity, 50, 1600, coarse.Sink());
  ASSERT_EQ(fine.lines.size(), 1u);
  ASSERT_EQ(coarse.lines.size(), 1u);
  EXPECT_GT(fine.lines[0].size(), coarse.lines[0].size());
  EXPECT_EQ(fine.lines[0].back(), (LogicalPoint{1000, 0}));
}

}  // namespace
}  // namespace orv
