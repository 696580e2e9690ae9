#include "toolpaths/working_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/polynomial.h"
#include "geometry/transform.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "model/record_extents.h"

namespace orv {
namespace {

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  unsigned v = 0;
  int n = 0;
  while (std::sscanf(text, " %2x%n", &v, &n) == 1) {
    out.push_back(static_cast<uint8_t>(v));
    text += n;
  }
  return out;
}

Node Line(int16_t x, int16_t y, uint8_t flags = 0) {
  Node n;
  n.flags = flags;
  n.x = x;
  n.y = y;
  return n;
}
Node Curve(int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t x, int16_t y, uint8_t flags = 0) {
  Node n = Line(x, y, static_cast<uint8_t>(flags | NF_CURVE));
  n.c1x = c1x;
  n.c1y = c1y;
  n.c2x = c2x;
  n.c2y = c2y;
  return n;
}

class WorkingFormTest : public ::testing::Test {
 protected:
  // A record with the given scales, offsets and nodes, its boxes computed.
  ObjectHandle Record(double sx, double sy, int32_t ox, int32_t oy, std::vector<Node> nodes) {
    size_t size = rec::kHeaderSize;
    for (const Node& n : nodes) size += n.Size();
    const ObjectHandle h = heap.Alloc(size);
    RecordRef r(heap.Data(h));
    r.SetNodeCount(static_cast<uint16_t>(nodes.size()));
    r.SetXScale(sx);
    r.SetYScale(sy);
    r.SetXOffset(ox);
    r.SetYOffset(oy);
    r.SetUsedSize(static_cast<uint16_t>(size));
    r.SetAllocSize(static_cast<uint16_t>(size));
    size_t at = rec::kHeaderSize;
    for (Node& n : nodes) {
      n.offset = at;
      r.StoreNode(n);
      at += n.Size();
    }
    UpdateExtents(heap, h);
    return h;
  }
  ObjectHandle List(std::vector<ObjectHandle> handles) {
    const ObjectHandle list = heap.Alloc((handles.size() + 1) * sizeof(ObjectHandle));
    for (size_t i = 0; i < handles.size(); ++i) StoreU16(heap.Data(list) + 2 * i, handles[i]);
    return list;
  }
  std::vector<uint8_t> BytesOf(ObjectHandle h) {
    const auto b = heap.Bytes(h);
    return {b.begin(), b.end()};
  }
  ObjectHandle Entry(ObjectHandle list, uint32_t i) { return HandleAt(heap, list, i); }

  HandleHeap heap;
};

TEST_F(WorkingFormTest, WorkingRecordLayout) {
  const ObjectHandle h = Record(
      2.0, 0.5, 1000, -2000,
      {Line(-10, 20, NF_MOVE | 0x10 | CONTOUR_OUTER), Curve(0, 60, 20, -4, 30, 40, 0x04 | CONTOUR_INNER)});
  RecordRef r(heap.Data(h));
  r.SetType(1);
  r.SetSource(0x0203);
  r.SetLink(0x0405);
  r.SetState(0x09);
  r.SetGroup(0x0607);
  r.SetAttr(0x44);
  heap.Data(h)[rec::kReserved35] = 0x55;
  r.SetWorkCounter(0, 0x0201);
  r.SetWorkCounter(1, 0x0403);
  r.SetWorkWord(0, 0x0C0B);
  r.SetWorkWord(1, 0x0E0D);
  r.SetBox({-10, -4, 30, 60});  // the control points' box
  const ObjectHandle list = List({h});
  ASSERT_TRUE(ToWorkingForm(heap, list));

  const std::vector<uint8_t> golden = Hex(
      // bytes 0-47 of the record: type, source, link, state, group, node count,
      "01 03 02 05 04 09 07 06 02 00"
      // x scale 2, y scale 0.5, x offset 1000, y offset -2000,
      "00 00 00 00 00 00 00 40  00 00 00 00 00 00 e0 3f  e8 03 00 00  30 f8 ff ff"
      // attribute, reserved, work counters, reserved, work words
      "44 55 01 02 03 04 00 00 00 00 0b 0c 0d 0e"
      // world box 980, -2002, 1060, -1970 (local box -10, -4, 30, 60)
      "00 00 00 00 00 a0 8e 40  00 00 00 00 00 48 9f c0  00 00 00 00 00 90 90 40  00 00 00 00 00 c8 9e c0"
      // used size 150, allocated size 150
      "96 00 96 00"
      // line node: flags keep bits 0-3 only, then (980, -1990)
      "02  00 00 00 00 00 a0 8e 40  00 00 00 00 00 18 9f c0"
      // curve node: flags, point (1060, -1980), controls (1000, -1970), (1040, -2002)
      "0d  00 00 00 00 00 90 90 40  00 00 00 00 00 f0 9e c0"
      "    00 00 00 00 00 40 8f 40  00 00 00 00 00 c8 9e c0"
      "    00 00 00 00 00 40 90 40  00 00 00 00 00 48 9f c0");
  ASSERT_EQ(golden.size(), 150u);
  EXPECT_EQ(BytesOf(Entry(list, 0)), golden);

  EXPECT_NE(Entry(list, 0), h);
  EXPECT_FALSE(heap.IsLive(h));
}

TEST_F(WorkingFormTest, ConvertingThereAndBackGivesTheSameRecordsUnderNewHandles) {
  Outline small;
  small.start = {1200, -300};
  small.closed = true;
  small.segments = {{false, {}, {}, {2200, -300}},
                    {true, {2600, -100}, {2600, 500}, {2200, 700}},
                    {true, {1900, 900}, {1300, 400}, {1200, 700}}};
  Outline wide = small;  // wider than 30000 world units: x scale 2
  wide.segments[0].end.x = 42000;
  const ObjectHandle a = BuildRecord(heap, {small}, PT_MALE_FINISH, OF_VISIBLE, 0);
  const ObjectHandle b = BuildRecord(heap, {wide}, PT_FEMALE_FINISH, OF_VISIBLE | OF_SELECTED, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_EQ(RecordRef(heap.Data(b)).XScale(), 2.0);
  // Records come back with their boxes recomputed; start from such boxes.
  UpdateExtents(heap, a);
  UpdateExtents(heap, b);
  const std::vector<uint8_t> before[] = {BytesOf(a), BytesOf(b)};
  const ObjectHandle list = List({a, b});

  ASSERT_TRUE(ToWorkingForm(heap, list));
  const size_t live = heap.LiveCount();
  for (uint32_t i = 0; i < 2; ++i) {
    const std::vector<WorkingNode> nodes = ReadWorkingNodes(heap.Bytes(Entry(list, i)));
    const std::vector<Node> original = ReadNodes(before[i]);
    ASSERT_EQ(nodes.size(), original.size());
    RecordRef r(const_cast<uint8_t*>(before[i].data()));
    for (size_t k = 0; k < nodes.size(); ++k) {
      EXPECT_EQ(nodes[k].p.x, original[k].x * r.XScale() + r.XOffset());
      EXPECT_EQ(nodes[k].p.y, original[k].y * r.YScale() + r.YOffset());
      EXPECT_EQ(nodes[k].IsCurve(), original[k].IsCurve());
      if (original[k].IsCurve()) {
        EXPECT_EQ(nodes[k].c2.x, original[k].c2x * r.XScale() + r.XOffset());
      }
    }
  }
  ASSERT_TRUE(FromWorkingForm(heap, list));
  EXPECT_EQ(heap.LiveCount(), live);  // each working form freed as its record was made
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(BytesOf(Entry(list, i)), before[i]) << "record " << i;

  EXPECT_EQ(HandleCount(heap, list), 2u);
}

TEST_F(WorkingFormTest, FromWorkingFormRescalesWhenTheBoxReachesPast30000LocalSteps) {
  struct Case {
    const char* name;
    double worldX;  // of the second node, the box's far side in x
    double xScale, wantXScale;
    double wantLocalX;
  };
  const double up = 1.0 / 30000;
  const Case cases[] = {
      {"exactly 30000", 30000, 1, 1, 30000},
      {"30001", 30001, 1, 30001 * up + 1, std::round(30001 / (30001 * up + 1))},
      {"30000.49 rounds to 30000", 30000.49, 1, 1, 30000},
      {"30000.5 rounds away to 30001", 30000.5, 1, 30001 * up + 1, std::round(30000.5 / (30001 * up + 1))},
      {"the near side counts too", -30001, 1, 30001 * up + 1, std::round(-30001 / (30001 * up + 1))},
      {"in local steps of scale 2", 60002, 2, 2 * 30001 * up + 1, std::round(60002 / (2 * 30001 * up + 1))},
  };
  for (const Case& c : cases) {
    const ObjectHandle h = Record(c.xScale, 1, 0, 0, {Line(0, 0), Line(100, 50)});
    const ObjectHandle list = List({h});
    ASSERT_TRUE(ToWorkingForm(heap, list));
    // Move the second node as a generator would, box included.
    WorkingRef w(heap.Data(Entry(list, 0)));
    WorkingNode n = w.NodeAt(wrk::kHeaderSize + wrk::kLineNodeSize);
    n.p.x = c.worldX;
    w.StoreNode(n);
    WorldRect box = w.Box();
    box.xmin = std::min(0.0, c.worldX);
    box.xmax = std::max(0.0, c.worldX);
    w.SetBox(box);

    ASSERT_TRUE(FromWorkingForm(heap, list));
    RecordRef r(heap.Data(Entry(list, 0)));
    EXPECT_DOUBLE_EQ(r.XScale(), c.wantXScale) << c.name;
    EXPECT_EQ(r.YScale(), 1.0) << c.name;
    const std::vector<Node> nodes = ReadNodes(heap.Bytes(Entry(list, 0)));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].x, c.wantLocalX) << c.name;
    EXPECT_EQ(nodes[1].y, 50) << c.name;
    // The boxes follow the rebuilt nodes.
    EXPECT_EQ(r.Box().xmax, std::max<int16_t>(0, nodes[1].x)) << c.name;
    EXPECT_EQ(r.Box2(), r.Box()) << c.name;
  }
}

TEST_F(WorkingFormTest, FromWorkingFormCarriesTheMoveBitAndDropsTheOthers) {
  const ObjectHandle h = Record(1, 1, 0, 0, {Line(0, 0, CONTOUR_OPEN), Line(10, 0), Line(20, 0)});
  const ObjectHandle list = List({h});
  ASSERT_TRUE(ToWorkingForm(heap, list));
  WorkingRef w(heap.Data(Entry(list, 0)));
  WorkingNode n = w.NodeAt(wrk::kHeaderSize + wrk::kLineNodeSize);
  n.flags = 0xF5;  // NF_MOVE, three unused bits, bit 2, code 1
  w.StoreNode(n);
  ASSERT_TRUE(FromWorkingForm(heap, list));
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(Entry(list, 0)));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].flags, CONTOUR_OPEN);
  EXPECT_EQ(nodes[1].flags, NF_MOVE | 0x05);
}

TEST_F(WorkingFormTest, AFailedConversionLeavesThatEntryAndTheRestAsTheyWere) {
  std::vector<Node> many{Line(0, 0)};
  for (int i = 1; i < 40; ++i) many.push_back(Line(static_cast<int16_t>(i), 0));
  const ObjectHandle small = Record(1, 1, 0, 0, {Line(0, 0), Line(5, 5)});
  const ObjectHandle big = Record(1, 1, 0, 0, many);
  const ObjectHandle after = Record(1, 1, 0, 0, {Line(0, 0), Line(7, 7)});
  const std::vector<uint8_t> bigBytes = BytesOf(big), afterBytes = BytesOf(after);
  const ObjectHandle list = List({small, big, after});

  heap.SetBlockSizeLimit(wrk::kHeaderSize + 2 * wrk::kLineNodeSize);  // the small one fits
  EXPECT_FALSE(ToWorkingForm(heap, list));
  EXPECT_FALSE(heap.IsLive(small));
  EXPECT_TRUE(IsWellFormedWorking(heap.Bytes(Entry(list, 0))));
  EXPECT_EQ(Entry(list, 1), big);
  EXPECT_EQ(BytesOf(big), bigBytes);
  EXPECT_EQ(Entry(list, 2), after);
  EXPECT_EQ(BytesOf(after), afterBytes);
}

TEST_F(WorkingFormTest, AFailedReturnLeavesThatWorkingFormAndTheRestAsTheyWere) {
  std::vector<Node> many{Line(0, 0)};
  for (int i = 1; i < 40; ++i) many.push_back(Line(static_cast<int16_t>(i), 0));
  const ObjectHandle list = List({Record(1, 1, 0, 0, {Line(0, 0), Line(5, 5)}), Record(1, 1, 0, 0, many),
                                  Record(1, 1, 0, 0, {Line(0, 0), Line(7, 7)})});
  ASSERT_TRUE(ToWorkingForm(heap, list));
  const ObjectHandle bigWorking = Entry(list, 1), lastWorking = Entry(list, 2);
  const std::vector<uint8_t> bigBytes = BytesOf(bigWorking);

  heap.SetBlockSizeLimit(rec::kHeaderSize + 2 * kNodeSize);
  EXPECT_FALSE(FromWorkingForm(heap, list));
  EXPECT_TRUE(IsWellFormedRecord(heap.Bytes(Entry(list, 0))));
  EXPECT_EQ(Entry(list, 1), bigWorking);
  EXPECT_EQ(BytesOf(bigWorking), bigBytes);
  EXPECT_EQ(Entry(list, 2), lastWorking);

  // Something that is not a working form is refused the same way.
  heap.SetBlockSizeLimit(HandleHeap::kMaxBlockSize);
  const ObjectHandle record = Record(1, 1, 0, 0, {Line(0, 0), Line(1, 1)});
  const ObjectHandle mixed = List({record});
  EXPECT_FALSE(FromWorkingForm(heap, mixed));
  EXPECT_EQ(Entry(mixed, 0), record);
}

TEST_F(WorkingFormTest, RecordsWhoseWorkingFormPassesSixteenBitSizesConvertBothWays) {
  // Line nodes take 17 bytes here against 5 in a record, curve nodes 49
  // against 13: 3851 line nodes make a working form of 65551 bytes, and the
  // largest records (13093 line nodes; a line node and 5035 curve nodes) ones
  // of 222 665 and 246 816 bytes.
  struct Case {
    const char* name;
    int nodes;
    bool curves;
    size_t workingSize;
  };
  const Case cases[] = {
      {"65534 bytes", 3850, false, 65534},
      {"one line node more", 3851, false, 65551},
      {"a record full of line nodes", 13093, false, 222665},
      {"a record full of curve nodes", 5036, true, 246816},
  };
  for (const Case& c : cases) {
    // A comb: teeth 2 world units apart and 1000 high on a base 100 deep.
    std::vector<Node> nodes;
    const auto add = [&](int16_t x, int16_t y, int16_t fromX, int16_t fromY) {
      const uint8_t code = nodes.empty() ? CONTOUR_OUTER : 0;
      nodes.push_back(c.curves && !nodes.empty() ? Curve(fromX, fromY, x, y, x, y, code) : Line(x, y, code));
    };
    int16_t x = 0, y = 0;
    for (int i = 0; i + 3 < c.nodes; ++i) {
      const auto nx = static_cast<int16_t>(2 * i), ny = static_cast<int16_t>((i % 2) * 1000);
      add(nx, ny, x, y);
      x = nx;
      y = ny;
    }
    add(x, -100, x, y);
    add(0, -100, x, -100);
    add(0, 0, 0, -100);
    const ObjectHandle h = Record(1, 1, 0, 0, nodes);
    ASSERT_TRUE(IsWellFormedRecord(heap.Bytes(h))) << c.name;
    const std::vector<uint8_t> before = BytesOf(h);
    const ObjectHandle list = List({h});

    ASSERT_TRUE(ToWorkingForm(heap, list)) << c.name;
    const std::span<const uint8_t> w = heap.Bytes(Entry(list, 0));
    ASSERT_EQ(w.size(), c.workingSize) << c.name;
    EXPECT_TRUE(IsWellFormedWorking(w)) << c.name;
    const WorkingRef wr(heap.Data(Entry(list, 0)));
    EXPECT_EQ(wr.UsedSize(), std::min<size_t>(c.workingSize, 0xFFFF)) << c.name;
    EXPECT_EQ(wr.AllocSize(), std::min<size_t>(c.workingSize, 0xFFFF)) << c.name;
    const std::vector<WorkingNode> read = ReadWorkingNodes(w);
    ASSERT_EQ(read.size(), nodes.size()) << c.name;
    EXPECT_EQ(read[read.size() - 3].p.x, x) << c.name;
    EXPECT_EQ(read.back().p.y, 0) << c.name;
    // The side test walks the whole contour, up to the base's far end.
    EXPECT_EQ(ContourSide(1, 10, w), -1) << c.name;
    EXPECT_EQ(ContourSide(3, 990, w), 1) << c.name;
    EXPECT_EQ(ContourSide(x - 1.0, -50, w), -1) << c.name;
    EXPECT_EQ(ContourSide(x + 1.0, -50, w), 1) << c.name;

    ASSERT_TRUE(FromWorkingForm(heap, list)) << c.name;
    EXPECT_EQ(BytesOf(Entry(list, 0)), before) << c.name;
  }
}

TEST_F(WorkingFormTest, MalformedWorkingRecordsAreNotRead) {
  const ObjectHandle h = Record(1, 1, 0, 0, {Line(0, 0), Curve(1, 1, 2, 2, 3, 3)});
  const ObjectHandle list = List({h});
  ASSERT_TRUE(ToWorkingForm(heap, list));
  std::vector<uint8_t> good = BytesOf(Entry(list, 0));
  ASSERT_TRUE(IsWellFormedWorking(good));
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"node count one too many", [](std::vector<uint8_t>& b) { StoreU16(&b[rec::kNodeCount], 3); }},
      {"curve bit dropped", [](std::vector<uint8_t>& b) { b[wrk::kHeaderSize + wrk::kLineNodeSize] = 0; }},
      {"used size past the block", [](std::vector<uint8_t>& b) { StoreU16(&b[wrk::kUsedSize], 151); }},
      {"used size inside the header", [](std::vector<uint8_t>& b) { StoreU16(&b[wrk::kUsedSize], 10); }},
      {"used size held at the limit on a short form",
       [](std::vector<uint8_t>& b) { StoreU16(&b[wrk::kUsedSize], 0xFFFF); }},
      {"zero x scale", [](std::vector<uint8_t>& b) { StoreF64(&b[rec::kXScale], 0.0); }},
      {"y scale not a number", [](std::vector<uint8_t>& b) { StoreF64(&b[rec::kYScale], std::nan("")); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    EXPECT_FALSE(IsWellFormedWorking(bad)) << c.name;
    EXPECT_TRUE(ReadWorkingNodes(bad).empty()) << c.name;
    EXPECT_EQ(ContourSide(2, 2, bad), 1) << c.name;
  }
  EXPECT_FALSE(IsWellFormedWorking(std::span<const uint8_t>(good.data(), 60)));
}

// ---------------------------------------------------------------------------

PointXY At(const Segment& curve, double t) {
  PointXY p;
  CurvePoint(p, curve, t);
  return p;
}
PointXY Lerp(PointXY a, PointXY b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

Segment LineSeg(PointXY s, PointXY e) { return {Segment::kLine, s, e, {}, {}}; }
Segment CurveSeg(PointXY s, PointXY c1, PointXY c2, PointXY e) { return {Segment::kCubic, s, e, c1, c2}; }

TEST(CoordinateRootsTest, KeepsTheRootsWithinTheSegmentInTheSolversOrder) {
  // x(t) = 10t (controls at thirds); y(t) = 5.
  const Segment straight = CurveSeg({0, 5}, {10.0 / 3, 5}, {20.0 / 3, 5}, {10, 5});
  // x(t) = 102t^3 - 153t^2 + 60t: crosses x = 5 three times within [0, 1].
  const Segment wavy = CurveSeg({0, 0}, {20, 1}, {-11, 2}, {9, 3});
  struct Case {
    const char* name;
    Segment seg;
    CoordinateAxis axis;
    double value;
    int count;
  };
  const Case cases[] = {
      {"horizontal curve at its own y", straight, kAxisY, 5, -1},
      {"horizontal curve at its own y, within 1e-6", straight, kAxisY, 5 + 5e-7, -1},
      {"horizontal curve elsewhere", straight, kAxisY, 6, 0},
      {"inside", straight, kAxisX, 4, 1},
      {"at the start", straight, kAxisX, 0, 1},
      {"at the end", straight, kAxisX, 10, 1},
      {"just before the start, kept", straight, kAxisX, -5e-6, 1},
      {"before the start", straight, kAxisX, -2e-5, 0},
      {"just past the end, kept", straight, kAxisX, 10.000005, 1},
      {"past the end", straight, kAxisX, 10.00002, 0},
      {"three crossings", wavy, kAxisX, 5, 3},
      {"a line", LineSeg({0, 0}, {4, 8}), kAxisY, 2, 1},
      {"a horizontal line", LineSeg({0, 3}, {4, 3}), kAxisY, 3, -1},
  };
  for (const Case& c : cases) {
    double t[3] = {9, 9, 9};
    ASSERT_EQ(CoordinateRoots(c.seg, c.axis, c.value, t), c.count) << c.name;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_GE(t[i], -1e-6) << c.name;
      EXPECT_LE(t[i], 1.000001) << c.name;
      const PointXY p = c.seg.kind == Segment::kCubic ? At(c.seg, t[i]) : Lerp(c.seg.start, c.seg.end, t[i]);
      EXPECT_NEAR(c.axis == kAxisX ? p.x : p.y, c.value, 1e-6) << c.name;
    }
  }
  // The order is the solver's own, filtered.
  double t[3];
  ASSERT_EQ(CoordinateRoots(wavy, kAxisX, 5, t), 3);
  const RootSet raw = SolvePolynomial(102, -153, 60, -5, 0);
  ASSERT_EQ(raw.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i], raw.r[i]);
}

TEST(SegmentGeometryTest, SegmentDistanceSq) {
  struct Case {
    Segment line;
    PointXY p;
    double want;
  };
  const Case cases[] = {
      {LineSeg({0, 0}, {10, 0}), {4, 3}, 9},       // foot inside
      {LineSeg({0, 0}, {10, 0}), {13, 4}, 25},     // beyond the end
      {LineSeg({0, 0}, {10, 0}), {-3, -4}, 25},    // before the start
      {LineSeg({2, 2}, {2, 2}), {5, 6}, 25},       // a point
      {LineSeg({2, 2}, {2.0005, 2}), {5, 6}, 25},  // shorter than 1e-3: its start
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SegmentDistanceSq(c.line, c.p.x, c.p.y), c.want);
}

TEST(SegmentGeometryTest, PointOnSegment) {
  const Segment line = LineSeg({0, 0}, {100, 0});
  const Segment arch = CurveSeg({0, 0}, {0, 100}, {100, 100}, {100, 0});
  const Segment vertical = CurveSeg({5, 0}, {5, 10.0 / 3}, {5, 20.0 / 3}, {5, 10});
  const PointXY onArch = At(arch, 0.3);
  struct Case {
    const char* name;
    Segment seg;
    PointXY p;
    double tol;
    bool want;
    double wantT;
  };
  const Case cases[] = {
      {"on a line", line, {25, 0}, 0, true, 0.25},
      {"within 1e-3 of a line", line, {25, 0.0009}, 0, true, 0.25},
      {"off a line", line, {25, 0.002}, 0, false, 0},
      {"within the tolerance of a line", line, {25, 0.9}, 1, true, 0.25},
      {"on a curve", arch, onArch, 0, true, 0.3},
      {"off a curve", arch, {onArch.x, onArch.y + 0.01}, 0, false, 0},
      {"within the tolerance of a curve", arch, {onArch.x, onArch.y + 0.01}, 0.02, true, 0.3},
      {"at a curve's end", arch, {100, 0}, 0, true, 1},
      {"on a vertical curve", vertical, {5, 4}, 0, true, 0.4},
      {"beside a vertical curve", vertical, {6, 4}, 0, false, 0},
      {"beyond a vertical curve", vertical, {5, 11}, 0, false, 0},
  };
  for (const Case& c : cases) {
    double t = -1;
    ASSERT_EQ(PointOnSegment(c.seg, c.p.x, c.p.y, c.tol, t), c.want) << c.name;
    if (c.want) {
      EXPECT_NEAR(t, c.wantT, 1e-3) << c.name;
    }
  }
}

TEST(RayCrossingTest, CountsVerticesOnTheRayWhereTheContourPassesThrough) {
  // The ray leaves (10, 5) towards -x.
  struct Case {
    const char* name;
    PointXY a, b;
    int previous, first;
    bool last;
    int want;
  };
  const Case cases[] = {
      {"crosses left of the point", {0, 0}, {0, 10}, 0, 0, false, 1},
      {"crosses right of the point", {20, 0}, {20, 10}, 0, 0, false, 0},
      {"slanted, crossing left", {0, 0}, {19, 10}, 0, 0, false, 1},
      {"slanted, crossing right", {0, 0}, {21, 10}, 0, 0, false, 0},
      {"horizontal on the ray", {0, 5}, {5, 5}, 1, -1, false, 0},
      {"starts on the ray, first of the contour", {0, 5}, {0, 10}, 0, 0, false, 1},
      {"starts on the ray, goes on upwards", {0, 5}, {0, 10}, -1, -1, false, 1},
      {"starts on the ray, turns back up", {0, 5}, {0, 10}, 1, -1, false, 0},
      {"starts on the ray, goes on downwards", {0, 5}, {0, 0}, 1, -1, false, 1},
      {"starts on the ray right of the point", {15, 5}, {15, 0}, 1, -1, false, 0},
      {"ends on the ray: left to the next", {0, 0}, {0, 5}, 1, -1, false, 0},
      {"last ends on the ray, the first goes back up", {0, 10}, {0, 5}, 1, -1, true, 1},
      {"last ends on the ray, the first goes on up", {0, 0}, {0, 5}, -1, -1, true, 0},
      {"last ends on the ray, the first goes back down", {0, 0}, {0, 5}, -1, 1, true, 1},
      {"last is horizontal, turning back", {5, 5}, {0, 5}, 1, -1, true, 1},
      {"last is horizontal, going through", {5, 5}, {0, 5}, 1, 1, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RayCrossing(10, 5, c.a.x, c.a.y, c.b.x, c.b.y, c.previous, c.first, c.last), c.want) << c.name;
}

}  // namespace
}  // namespace orv
