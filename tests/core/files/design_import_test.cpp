#include "files/design_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/design_file.h"
#include "model/record_builder.h"

namespace orv {
namespace {

Outline Triangle(double x) {
  Outline o;
  o.closed = true;
  o.start = {x, 0};
  o.segments = {{false, {}, {}, {x + 100, 0}}, {false, {}, {}, {x + 50, 80}}};
  return o;
}

class DesignRecordSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ResetObjectLists(doc_.lists)); }

  ObjectHandle Header(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, uint16_t count) {
    DesignHeader h;
    h.PrepareForPlotFile(count, xmin, ymin, xmax, ymax);
    const ObjectHandle b = doc_.lists.heap.Alloc(hdr::kSize);
    std::copy(h.bytes.begin(), h.bytes.end(), doc_.lists.heap.Data(b));
    return b;
  }
  ObjectHandle Shape(double x, uint8_t state = OF_LIBRARY_BIT, uint8_t attr = 0) {
    const ObjectHandle h = BuildRecord(doc_.lists.heap, {Triangle(x)}, kFileShapeType, state, CONTOUR_OUTER);
    RecordRef r(doc_.lists.heap.Data(h));
    r.SetAttr(attr);
    // Stray contour bits on the second node, as a design file may carry them.
    doc_.lists.heap.Data(h)[rec::kHeaderSize + kNodeSize] |= 0x03;
    return h;
  }

  Document doc_;
  std::vector<std::string> progress_;
};

TEST_F(DesignRecordSinkTest, ListsShapesAsTheProgramKeepsThem) {
  DesignRecordSink sink(doc_, [&](std::string_view t) { progress_.emplace_back(t); });
  const ObjectHandle header = Header(0, 0, 2000, 1000, 4);
  ASSERT_TRUE(sink(header));
  const ObjectHandle a = Shape(0, OF_LIBRARY_BIT | OF_SELECTED);
  const ObjectHandle marked = Shape(200, 0, AM_MARK);
  const ObjectHandle b = Shape(400, 0);
  const ObjectHandle other = doc_.lists.heap.Alloc(rec::kHeaderSize);
  doc_.lists.heap.Data(other)[0] = 7;
  for (ObjectHandle h : {a, marked, b, other}) ASSERT_TRUE(sink(h));

  // The header block stays the reader's; the marked shape and the unknown record are freed.
  EXPECT_TRUE(doc_.lists.heap.IsLive(header));
  EXPECT_FALSE(doc_.lists.heap.IsLive(marked));
  EXPECT_FALSE(doc_.lists.heap.IsLive(other));
  ASSERT_EQ(doc_.lists.design.count, 2u);
  EXPECT_EQ(doc_.lists.At(kDesignList, 0), a);
  EXPECT_EQ(doc_.lists.At(kDesignList, 1), b);

  RecordRef ra(doc_.lists.heap.Data(a));
  EXPECT_EQ(ra.Type(), PT_SHAPE);
  EXPECT_EQ(ra.State(), OF_LIBRARY_BIT | OF_VISIBLE | OF_REDRAW);  // not new, not selected
  EXPECT_EQ(RecordRef(doc_.lists.heap.Data(b)).State(), OF_VISIBLE | OF_REDRAW);
  EXPECT_EQ(doc_.lists.heap.Data(a)[rec::kHeaderSize + kNodeSize] & NF_CONTOUR_MASK, 0);
  EXPECT_EQ(doc_.lists.heap.Data(a)[rec::kHeaderSize] & NF_CONTOUR_MASK, CONTOUR_OUTER);

  const std::vector<std::string> want = {"00001 of 00004 Objects read", "00002 of 00004 Objects read",
                                         "00003 of 00004 Objects read", "00004 of 00004 Objects read",
                                         "00005 of 00004 Objects read"};
  EXPECT_EQ(progress_, want);
}

TEST_F(DesignRecordSinkTest, ExtentsComeFromTheHeaderInInches) {
  DesignRecordSink sink(doc_, {});
  ASSERT_TRUE(sink(Header(500, -250, 12500, 6500, 0)));
  const DesignExtents& e = doc_.extents;
  EXPECT_DOUBLE_EQ(e.xmin, 0.5);
  EXPECT_DOUBLE_EQ(e.ymin, -0.25);
  EXPECT_DOUBLE_EQ(e.xmax, 12.5);
  EXPECT_DOUBLE_EQ(e.ymax, 6.5);
  EXPECT_DOUBLE_EQ(e.width, 12.0);
  EXPECT_DOUBLE_EQ(e.height, 6.75);
}

TEST_F(DesignRecordSinkTest, ZeroWidthBecomesOneThousandthZeroHeightStays) {
  DesignRecordSink sink(doc_, {});
  ASSERT_TRUE(sink(Header(700, 300, 700, 300, 0)));
  EXPECT_DOUBLE_EQ(doc_.extents.width, 0.001);
  EXPECT_DOUBLE_EQ(doc_.extents.widthCopy, 0.001);
  EXPECT_DOUBLE_EQ(doc_.extents.height, 0.0);
}

TEST_F(DesignRecordSinkTest, AShapeTheListCannotTakeEndsTheReadAndIsFreed) {
  DesignRecordSink sink(doc_, {});
  ASSERT_TRUE(sink(Header(0, 0, 1, 1, 1)));
  doc_.lists.heap.Free(doc_.lists.design.block);
  doc_.lists.design = {};
  const ObjectHandle h = Shape(0);
  EXPECT_FALSE(sink(h));
  EXPECT_FALSE(doc_.lists.heap.IsLive(h));
}

}  // namespace
}  // namespace orv
