/*
 * Pins down the byte layouts of object records, group records and the design header, so that a
 * shifted offset or a changed field width fails at once. One hand-written record serves three
 * ways: the setters must produce it, the accessors and node codecs must read it back, and the
 * bounds check must reject it after single kinds of damage. The group and header tests compare
 * whole buffers, which also shows that bytes outside the named fields stay as they were. The last
 * test covers the step from the header's integer box to extents in inches.
 */
#include "model/object_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/design_header.h"
#include "model/group_record.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// A record with every header field distinct, a plain node and a curve node,
// in a block four bytes larger than the used size.
Bytes GoldenRecord() {
  // The sizes must agree with each other: 68 header bytes, 5 for the plain node and 13 for the
  // curve node make the used size 86, and the four tail bytes make 90. Distinct values let a
  // swapped pair of fields show up.
  return {
      0x13,                                            // 0 type
      0x34, 0x12,                                      // 1 source
      0x78, 0x56,                                      // 3 link
      0xA9,                                            // 5 state
      0xBC, 0x9A,                                      // 6 group
      0x02, 0x00,                                      // 8 node count
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 10 x scale 1.5
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // 18 y scale -2.0
      0x60, 0x79, 0xFE, 0xFF,                          // 26 x offset -100000
      0x04, 0x03, 0x02, 0x01,                          // 30 y offset 0x01020304
      0x45,                                            // 34 attributes
      0x00,                                            // 35 reserved
      0x02, 0x01, 0x04, 0x03,                          // 36 work counters
      0x00, 0x00, 0x00, 0x00,                          // 40 reserved
      0x06, 0x05, 0x08, 0x07,                          // 44 work words
      0xFF, 0xFF, 0xFE, 0xFF, 0x2C, 0x01, 0xFF, 0x7F,  // 48 box -1 -2 300 32767
      0x00, 0x80, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00,  // 56 box 2 -32768 5 6 7
      0x56, 0x00,                                      // 64 used size 86
      0x5A, 0x00,                                      // 66 allocated size 90
      0x82, 0xFD, 0xFF, 0x01, 0x02,                    // 68 node: move|outer, -3, 0x0201
      0x08, 0x0A, 0x00, 0xF6, 0xFF,                    // 73 curve node: 10, -10
      0x22, 0x11, 0x44, 0x33, 0x00, 0xFF, 0x00, 0x01,  // 78 controls
      0x00, 0x00, 0x00, 0x00,                          // 86 unused tail
  };
}

// The first member is the node's byte offset in the record, here right behind the header. The
// control points are left out and so are zero, as for a node that stores none.
const Node kPlainNode{68, 0x82, -3, 0x0201};
// Starts at 73, which is 68 plus the 5 bytes of the plain node before it.
const Node kCurveNode{73, NF_CURVE, 10, -10, 0x1122, 0x3344, -256, 256};

bool SameNode(const Node& a, const Node& b) {
  // The offset is compared too, so a node with the right values read from the wrong place does not
  // pass.
  return a.offset == b.offset && a.flags == b.flags && a.x == b.x && a.y == b.y && a.c1x == b.c1x &&
         a.c1y == b.c1y && a.c2x == b.c2x && a.c2y == b.c2y;
}

TEST(ObjectRecordLayout, SettersWriteTheFileLayoutLittleEndian) {
  // Starting from zeros means the reserved bytes and the tail must still be zero at the end, which
  // catches a setter that writes too wide.
  Bytes b(90, 0);
  RecordRef r(b.data());
  r.SetType(0x13);
  r.SetSource(0x1234);
  r.SetLink(0x5678);
  r.SetState(0xA9);
  r.SetGroup(0x9ABC);
  r.SetNodeCount(2);
  r.SetXScale(1.5);
  r.SetYScale(-2.0);
  r.SetXOffset(-100000);
  r.SetYOffset(0x01020304);
  r.SetAttr(0x45);
  r.SetWorkCounter(0, 0x0102);
  r.SetWorkCounter(1, 0x0304);
  r.SetWorkWord(0, 0x0506);
  r.SetWorkWord(1, 0x0708);
  r.SetBox({-1, -2, 300, 32767});
  r.SetBox2({-32768, 5, 6, 7});
  r.SetUsedSize(86);
  r.SetAllocSize(90);
  // Each node is written at the offset it carries, so these calls do not depend on one another's
  // order.
  r.StoreNode(kPlainNode);
  r.StoreNode(kCurveNode);
  EXPECT_EQ(b, GoldenRecord());
}

TEST(ObjectRecordLayout, GoldenBytesReadBackThroughAccessorsAndNodeCodecs) {
  Bytes b = GoldenRecord();
  const RecordRef r(b.data());
  EXPECT_EQ(r.Type(), 0x13);
  EXPECT_EQ(r.Source(), 0x1234);
  EXPECT_EQ(r.Link(), 0x5678);
  EXPECT_EQ(r.Group(), 0x9ABC);
  EXPECT_EQ(r.XScale(), 1.5);
  EXPECT_EQ(r.YScale(), -2.0);
  EXPECT_EQ(r.XOffset(), -100000);
  EXPECT_EQ(r.YOffset(), 0x01020304);
  EXPECT_EQ(r.WorkCounter(1), 0x0304);
  EXPECT_EQ(r.WorkWord(0), 0x0506);
  EXPECT_EQ(r.Box(), (Box16{-1, -2, 300, 32767}));
  EXPECT_EQ(r.Box2(), (Box16{-32768, 5, 6, 7}));
  // The state byte 0xA9 has the bit for OF_NEW set and the one for OF_SELECTED clear, so Has is
  // tried both ways.
  EXPECT_TRUE(r.Has(OF_NEW));
  EXPECT_FALSE(r.Has(OF_SELECTED));

  ASSERT_TRUE(IsWellFormedRecord(b));
  const std::vector<Node> nodes = ReadNodes(b);
  // Stops the test here if the count is wrong, because the next lines index both nodes.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_TRUE(SameNode(nodes[0], kPlainNode));
  EXPECT_TRUE(SameNode(nodes[1], kCurveNode));
  // Encoding gives the stored bytes alone, 5 for a plain node and 13 for a curve; the offset is
  // not part of them.
  EXPECT_EQ(EncodeNode(kPlainNode), Bytes(b.begin() + 68, b.begin() + 73));
  EXPECT_EQ(EncodeNode(kCurveNode), Bytes(b.begin() + 73, b.begin() + 86));
}

TEST(ObjectRecordLayout, WellFormednessChecksEveryBound) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool ok;
  };
  // The damage functions below capture this lambda by reference, so it must outlive the case
  // table, as it does within this function.
  auto setU16 = [](Bytes& b, size_t at, uint16_t v) { StoreU16(&b[at], v); };
  const std::vector<Case> cases = {
      {"intact record", [](Bytes&) {}, true},
      {"header only",
       [&](Bytes& b) {
         // A record without nodes is valid, but the used size must then be exactly the 68 header
         // bytes.
         setU16(b, rec::kNodeCount, 0);
         setU16(b, rec::kUsedSize, 68);
       },
       true},
      {"first node only",
       [&](Bytes& b) {
         // 68 plus 5 gives 73. The curve node's bytes are still there but lie beyond the used size
         // and are ignored.
         setU16(b, rec::kNodeCount, 1);
         setU16(b, rec::kUsedSize, 73);
       },
       true},
      {"shorter than a header", [](Bytes& b) { b.resize(67); }, false},
      {"used size below the header", [&](Bytes& b) { setU16(b, rec::kUsedSize, 67); }, false},
      {"used size beyond the bytes", [&](Bytes& b) { setU16(b, rec::kUsedSize, 91); }, false},
      {"bytes end inside the used size", [](Bytes& b) { b.resize(85); }, false},
      {"more nodes than the record holds", [&](Bytes& b) { setU16(b, rec::kNodeCount, 3); }, false},
      {"nodes end before the used size", [&](Bytes& b) { setU16(b, rec::kUsedSize, 88); }, false},
      {"curve node cut off by the used size", [&](Bytes& b) { setU16(b, rec::kUsedSize, 78); }, false},
      {"single node marked as a curve runs past the used size",
       [&](Bytes& b) {
         // A count of 1 and a used size of 73 fit a plain node. The curve bit raises that node to
         // 13 bytes, so it would end at 81 and the record must be rejected.
         setU16(b, rec::kNodeCount, 1);
         setU16(b, rec::kUsedSize, 73);
         b[68] = static_cast<uint8_t>(b[68] | NF_CURVE);
       },
       false},
      {"curve node read as plain leaves bytes over",
       [](Bytes& b) { b[73] = static_cast<uint8_t>(b[73] & ~NF_CURVE); }, false},
      {"NaN x scale", [](Bytes& b) { StoreF64(&b[rec::kXScale], std::numeric_limits<double>::quiet_NaN()); },
       false},
      {"infinite y scale",
       [](Bytes& b) { StoreF64(&b[rec::kYScale], std::numeric_limits<double>::infinity()); }, false},
      {"zero y scale", [](Bytes& b) { StoreF64(&b[rec::kYScale], 0.0); }, false},
  };
  for (const Case& c : cases) {
    // Every case damages its own copy, so one kind of damage cannot hide or cause another.
    Bytes b = GoldenRecord();
    c.damage(b);
    EXPECT_EQ(IsWellFormedRecord(b), c.ok) << c.name;
    // ReadNodes gives no nodes for a malformed record instead of a partial list. An empty result
    // can also mean a valid record with a node count of zero, so it does not by itself signal an
    // error.
    EXPECT_EQ(ReadNodes(b).empty(), !c.ok || LoadU16(&b[rec::kNodeCount]) == 0) << c.name;
  }
}

TEST(GroupRecordLayout, NamedFieldsSitAtTheirOffsetsAndNothingElseIsTouched) {
  Bytes b(kGroupRecordSize, 0);
  GroupRef g(b.data());
  g.SetMemberList(0x1234);
  g.SetSavedMemberList(0x5678);
  g.Set(GF_CARRIED | GF_NEW | GF_MARK | GF_VISITED);
  g.SetKind(tp::KIND_CLEANOUT);
  g.SetInlay(true);

  Bytes want(kGroupRecordSize, 0);
  // These 17 bytes are laid over offsets 178 to 194 of an otherwise zero record. The eight bytes
  // from 185 must stay zero although fields on both sides of them are set.
  const uint8_t fields[] = {
      0x34, 0x12,                                      // 178 member list
      0x78, 0x56,                                      // 180 saved member list
      0xE1,                                            // 182 flags
      0x68, 0x00,                                      // 183 kind 104
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 185-192 not ours
      0x01, 0x00,                                      // 193 inlay
  };
  std::copy(std::begin(fields), std::end(fields), want.begin() + 178);
  EXPECT_EQ(b, want);

  g.Clear(GF_MARK);
  // 0xE1 without the mark bit 0x40 is 0xA1, so the other three flags survive the clear.
  EXPECT_EQ(b[182], 0xA1);
  g.SetInlay(false);
  EXPECT_FALSE(g.Inlay());
  EXPECT_EQ(b[193], 0);
}

TEST(GroupRecordLayout, BlocksShorterThanAGroupAreNotGroups) {
  HandleHeap heap;
  // One byte short of a group record, to test the boundary itself; the block below has exactly the
  // full size and is accepted.
  const ObjectHandle small = heap.Alloc(kGroupRecordSize - 1);
  const ObjectHandle whole = heap.Alloc(kGroupRecordSize);
  EXPECT_FALSE(GroupOf(heap, small).has_value());
  EXPECT_TRUE(GroupOf(heap, whole).has_value());
}

TEST(DesignHeaderLayout, PlotFileHeaderFramesTheBoxAndZeroesItsFields) {
  DesignHeader h;
  h.bytes.fill(0xCC);  // bytes the program does not own must survive
  // The frame adds 200 on each side of the box. In x, -1000 becomes -1200 and the width 5000 +
  // 1000 + 400 is 6400; in y, 2000 becomes 1800 and the height 7000 + 400 is 7400.
  h.PrepareForPlotFile(7, -1000, 2000, 5000, 9000);

  Bytes want(hdr::kSize, 0xCC);
  const uint8_t fields[] = {
      0x00,                                            // 0 type
      0x07, 0x00,                                      // 1 object count
      0x00, 0x00, 0x00, 0x00,                          // 3, 5 zero
      0xCC, 0xCC,                                      // 7 carried
      0x18, 0xFC, 0xFF, 0xFF,                          // 9 xmin -1000
      0xD0, 0x07, 0x00, 0x00,                          // 13 ymin 2000
      0x88, 0x13, 0x00, 0x00,                          // 17 xmax 5000
      0x28, 0x23, 0x00, 0x00,                          // 21 ymax 9000
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 25 zero
      0x88, 0x13, 0x00, 0x00,                          // 33 xmax again
      0x00, 0x00, 0x00, 0x00,                          // 37 zero
      0x50, 0xFB, 0xFF, 0xFF,                          // 41 frame x -1200
      0x08, 0x07, 0x00, 0x00,                          // 45 frame y 1800
      0x00, 0x19, 0x00, 0x00,                          // 49 frame width 6400
      0xE8, 0x1C, 0x00, 0x00,                          // 53 frame height 7400
  };
  // Replaces only the front of the expected header. Everything behind these fields, like the two
  // carried bytes at 7, must still hold the fill value.
  std::copy(std::begin(fields), std::end(fields), want.begin());
  EXPECT_EQ(Bytes(h.bytes.begin(), h.bytes.end()), want);
}

TEST(DesignExtentsFromHeader, ConvertsToInchesAndKeepsAUsableWidth) {
  struct Case {
    const char* name;
    int32_t xmin, ymin, xmax, ymax;
    double width, height;
  };
  // Only a width of exactly zero is replaced, by 0.001. A width of 9 - 10 = -1 stays negative at
  // -0.001, and a zero height is passed on unchanged.
  const Case cases[] = {
      {"ordinary box", 1000, -2000, 4500, 500, 3.5, 2.5},
      {"zero width becomes a thousandth", 1500, 100, 1500, 2100, 0.001, 2.0},
      {"zero height stays zero", -500, 700, 1500, 700, 2.0, 0.0},
      {"negative width is kept", 10, 0, 9, 10, -0.001, 0.01},
  };
  for (const Case& c : cases) {
    DesignHeader h;
    h.SetBox(c.xmin, c.ymin, c.xmax, c.ymax);
    const DesignExtents e = DesignExtents::FromHeader(h);
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(e.xmin, c.xmin * 0.001);
    EXPECT_DOUBLE_EQ(e.ymin, c.ymin * 0.001);
    EXPECT_DOUBLE_EQ(e.xmax, c.xmax * 0.001);
    EXPECT_DOUBLE_EQ(e.ymax, c.ymax * 0.001);
    // Compared with a tolerance, because the width may come from subtracting scaled values that
    // are not exact in binary.
    EXPECT_NEAR(e.width, c.width, 1e-12);
    // The copy must match exactly, including the case where the thousandth was put in for a zero
    // width.
    EXPECT_EQ(e.widthCopy, e.width);
    EXPECT_NEAR(e.height, c.height, 1e-12);
    // The world values keep the header's integers unscaled, next to the converted ones.
    EXPECT_EQ(e.worldXMin, c.xmin);
    EXPECT_EQ(e.worldYMax, c.ymax);
  }
}

}  // namespace
}  // namespace orv
