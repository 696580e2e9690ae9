#include "model/path_reverse.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"
#include "geometry/segments.h"
#include "model/object_record.h"
#include "model/record_builder.h"

namespace orv {
namespace {

OutlineSegment Line(double x, double y) { return {false, {}, {}, {x, y}}; }
OutlineSegment Curve(WorldPoint c1, WorldPoint c2, WorldPoint end) { return {true, c1, c2, end}; }

// The segments of a record in travel order, in locals.
std::vector<Segment> Travel(const HandleHeap& heap, ObjectHandle h) {
  std::vector<Segment> out;
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(h));
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].flags & NF_MOVE) continue;
    Segment s;
    s.kind = nodes[i].IsCurve() ? Segment::kCubic : Segment::kLine;
    s.start = {static_cast<double>(nodes[i - 1].x), static_cast<double>(nodes[i - 1].y)};
    s.end = {static_cast<double>(nodes[i].x), static_cast<double>(nodes[i].y)};
    if (nodes[i].IsCurve()) {
      s.c1 = {static_cast<double>(nodes[i].c1x), static_cast<double>(nodes[i].c1y)};
      s.c2 = {static_cast<double>(nodes[i].c2x), static_cast<double>(nodes[i].c2y)};
    }
    out.push_back(s);
  }
  return out;
}

class PathReverseTest : public ::testing::Test {
 protected:
  // A closed outline of lines and curves, then an open one of its own.
  ObjectHandle Mixed() {
    Outline closed;
    closed.start = {0, 0};
    closed.closed = true;
    closed.segments = {Line(1000, 0), Curve({1500, 200}, {1500, 800}, {1000, 1000}), Line(0, 1000),
                       Curve({-300, 700}, {-200, 100}, {0, 0})};
    Outline open;
    open.start = {3000, 0};
    open.segments = {Curve({3100, 500}, {3400, 600}, {3500, 1000}), Line(3000, 1200)};
    const ObjectHandle h = BuildRecord(heap, {closed, open}, PT_MALE_BASIC, OF_VISIBLE, CONTOUR_OUTER);
    EXPECT_NE(h, 0);
    // A flag bit that belongs to a point rather than to the structure.
    heap.Data(h)[rec::kHeaderSize + kNodeSize] |= 0x04;
    return h;
  }
  std::vector<uint8_t> Bytes(ObjectHandle h) {
    const auto b = heap.Bytes(h);
    return {b.begin(), b.end()};
  }
  HandleHeap heap;
};

TEST_F(PathReverseTest, TravelsTheSameSegmentsBackwards) {
  const ObjectHandle h = Mixed();
  const std::vector<uint8_t> before = Bytes(h);
  const std::vector<Segment> forward = Travel(heap, h);
  ASSERT_TRUE(ReversePath(heap, h));

  const std::vector<Segment> backward = Travel(heap, h);
  ASSERT_EQ(backward.size(), forward.size());
  for (size_t i = 0; i < forward.size(); ++i) {
    SCOPED_TRACE(i);
    const Segment& f = forward[forward.size() - 1 - i];
    const Segment& b = backward[i];
    EXPECT_EQ(b.kind, f.kind);
    EXPECT_EQ(b.start, f.end);
    EXPECT_EQ(b.end, f.start);
    if (f.kind == Segment::kCubic) {
      EXPECT_EQ(b.c1, f.c2);
      EXPECT_EQ(b.c2, f.c1);
    }
  }
  // The header, boxes and sizes included, is untouched; the contour code
  // stays on the first node, the move flag marks the second sub-path's start.
  const std::vector<uint8_t> after = Bytes(h);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + rec::kHeaderSize, after.begin()));
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(h));
  EXPECT_EQ(nodes[0].flags & NF_CONTOUR_MASK, before[rec::kHeaderSize] & NF_CONTOUR_MASK);
  EXPECT_EQ(nodes[0].flags & NF_MOVE, 0);
  size_t moves = 0;
  for (const Node& n : nodes) moves += (n.flags & NF_MOVE) != 0;
  EXPECT_EQ(moves, 1u);
  EXPECT_TRUE(nodes[3].flags & NF_MOVE);  // the open outline, three nodes, now comes first
  EXPECT_TRUE(nodes[6].flags & 0x04);  // the point bit went with its point, now the closed outline's fourth
}

TEST_F(PathReverseTest, ReversingTwiceGivesTheRecordBackByteForByte) {
  const ObjectHandle h = Mixed();
  const std::vector<uint8_t> before = Bytes(h);
  ASSERT_TRUE(ReversePath(heap, h));
  EXPECT_NE(Bytes(h), before);
  ASSERT_TRUE(ReversePath(heap, h));
  EXPECT_EQ(Bytes(h), before);
}

TEST_F(PathReverseTest, RecordsItCannotReadAreLeftAlone) {
  const ObjectHandle malformed = Mixed();
  StoreU16(heap.Data(malformed) + rec::kNodeCount, 40);
  const ObjectHandle dead = heap.Alloc(4);
  heap.Free(dead);
  const std::vector<uint8_t> before = Bytes(malformed);
  EXPECT_FALSE(ReversePath(heap, malformed));
  EXPECT_EQ(Bytes(malformed), before);
  EXPECT_FALSE(ReversePath(heap, dead));
  EXPECT_FALSE(ReversePath(heap, 0));
}

}  // namespace
}  // namespace orv
