// Lead-in and lead-out: which side of the contour the leads come from, where
// the lead points sit, and the contours that get none.
#include "toolpaths/lead_in_out.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/toolpaths/run_fixture.h"
#include "model/record_builder.h"
#include "toolpaths/working_form.h"

namespace orv {
namespace {

using testing::Circle;
using testing::InchPoint;
using testing::Polygon;
using testing::Rect;

class LeadInOutTest : public testing::RunFixture {
 protected:
  // A one-contour record with the contour code given, in a one-entry list.
  ObjectHandle ListOf(const Outline& o, uint8_t code) {
    const ObjectHandle h = BuildRecord(Heap(), {o}, PT_MALE_BASIC, OF_VISIBLE, code);
    EXPECT_NE(h, 0);
    const ObjectHandle list = Heap().Alloc(2 * sizeof(ObjectHandle));
    StoreU16(Heap().Data(list), h);
    return list;
  }
  ObjectHandle Entry(ObjectHandle list) { return HandleAt(Heap(), list, 0); }

  // Side of a point (inches) against the outline as it was, through a fresh record.
  int SideOf(const Outline& o, InchPoint p) {
    const ObjectHandle list = ListOf(o, 0);
    EXPECT_TRUE(ToWorkingForm(Heap(), list));
    const int side = ContourSide(p.x * 1000, p.y * 1000, Heap().Bytes(Entry(list)));
    FreeHandleList(Heap(), list);
    return side;
  }
};

constexpr double kWorldUnit = 0.0011;  // rounding to whole world units, with slack

TEST_F(LeadInOutTest, SquareGetsBothLeadsAlongTheCornersBisectorOnTheWasteSide) {
  const struct {
    const char* name;
    int kind;
    uint8_t code;
    int side;  // of the lead point against the square
  } cases[] = {{"male outline", tp::KIND_MALE, CONTOUR_OUTER, +1},
               {"male hole", tp::KIND_MALE, CONTOUR_INNER, -1},
               {"female outline", tp::KIND_FEMALE, CONTOUR_OUTER, -1},
               {"female hole", tp::KIND_FEMALE, CONTOUR_INNER, +1}};
  const Outline square = Rect(1, 1, 2, 2);  // counter-clockwise from (1, 1)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectHandle list = ListOf(square, c.code);
    const ObjectHandle before = Entry(list);
    ASSERT_TRUE(AddLeadInOut(Heap(), list, c.kind, {}));
    const ObjectHandle after = Entry(list);
    EXPECT_FALSE(Heap().IsLive(before)) << "the record was rebuilt";
    ASSERT_TRUE(IsWellFormedRecord(Heap().Bytes(after)));
    const std::vector<Node> nodes = ReadNodes(Heap().Bytes(after));
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[0].flags, c.code);
    EXPECT_EQ(nodes[1].flags & NF_CONTOUR_MASK, 0);
    EXPECT_EQ(nodes[6].flags, 0);
    const std::vector<InchPoint> p = PointsInches(after);
    const double d = 0.015 / std::sqrt(2.0) * (c.side == +1 ? -1 : 1);
    for (const InchPoint& lead : {p[0], p[6]}) {
      EXPECT_NEAR(lead.x, 1 + d, kWorldUnit);
      EXPECT_NEAR(lead.y, 1 + d, kWorldUnit);
      EXPECT_EQ(SideOf(square, lead), c.side);
    }
    EXPECT_NEAR(p[1].x, 1, kWorldUnit);
    // The box takes the leads in.
    const WorldRect box = BoxInches(after);
    EXPECT_LE(box.xmin, std::min(1.0, p[0].x) + 1e-9);
    FreeHandleList(Heap(), list);
  }
}

TEST_F(LeadInOutTest, SmoothStartLeadsAlongTheNormal) {
  // A circle starts at its rightmost point heading up; outside is +x.
  const ObjectHandle list = ListOf(Circle(5, 5, 2), CONTOUR_OUTER);
  ASSERT_TRUE(AddLeadInOut(Heap(), list, tp::KIND_MALE, {0.02, 0.03}));
  const std::vector<InchPoint> p = PointsInches(Entry(list));
  ASSERT_EQ(p.size(), 7u);
  EXPECT_NEAR(p.front().x, 6.02, kWorldUnit);
  EXPECT_NEAR(p.front().y, 5, kWorldUnit);
  EXPECT_NEAR(p.back().x, 6.03, kWorldUnit);
  EXPECT_NEAR(p.back().y, 5, kWorldUnit);
  EXPECT_TRUE(ReadNodes(Heap().Bytes(Entry(list)))[2].IsCurve());
  FreeHandleList(Heap(), list);
}

TEST_F(LeadInOutTest, ContoursWithoutAUsableLeadKeepTheirNodes) {
  // First two nodes on one point: no start direction.
  {
    const ObjectHandle list = ListOf(Polygon({{1, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}}), CONTOUR_OUTER);
    const std::vector<uint8_t> before(Heap().Bytes(Entry(list)).begin(), Heap().Bytes(Entry(list)).end());
    ASSERT_TRUE(AddLeadInOut(Heap(), list, tp::KIND_MALE, {}));
    const auto after = Heap().Bytes(Entry(list));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end()));
    FreeHandleList(Heap(), list);
  }
  // A pocket 4 thousandths high: the 15-thousandths lead-in falls outside on
  // both sides and is left out; the shorter lead-out fits inside.
  {
    const ObjectHandle list = ListOf(Rect(1, 1, 2, 1.004), CONTOUR_OUTER);
    ASSERT_TRUE(AddLeadInOut(Heap(), list, tp::KIND_FEMALE, {0.015, 0.004}));
    const std::vector<Node> nodes = ReadNodes(Heap().Bytes(Entry(list)));
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].flags & NF_CONTOUR_MASK, CONTOUR_OUTER) << "no lead-in: the first node keeps its code";
    const std::vector<InchPoint> p = PointsInches(Entry(list));
    EXPECT_NEAR(p[0].x, 1, kWorldUnit);
    EXPECT_EQ(SideOf(Rect(1, 1, 2, 1.004), p.back()), -1);
    FreeHandleList(Heap(), list);
  }
}

TEST_F(LeadInOutTest, EveryRecordOfTheListIsDone) {
  const ObjectHandle a = BuildRecord(Heap(), {Rect(1, 1, 2, 2)}, PT_MALE_BASIC, 0, CONTOUR_OUTER);
  const ObjectHandle b =
      BuildRecord(Heap(), {Rect(1.2, 1.2, 1.8, 1.8, true)}, PT_MALE_BASIC, 0, CONTOUR_INNER);
  const ObjectHandle list = Heap().Alloc(3 * sizeof(ObjectHandle));
  StoreU16(Heap().Data(list), a);
  StoreU16(Heap().Data(list) + 2, b);
  ASSERT_TRUE(AddLeadInOut(Heap(), list, tp::KIND_MALE, {}));
  ASSERT_EQ(HandleCount(Heap(), list), 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(ReadNodes(Heap().Bytes(HandleAt(Heap(), list, i))).size(), 7u);
  // The hole's leads lie in the hole, away from the piece.
  const InchPoint lead = PointsInches(HandleAt(Heap(), list, 1))[0];
  EXPECT_EQ(SideOf(Rect(1.2, 1.2, 1.8, 1.8, true), lead), -1);
  FreeHandleList(Heap(), list);
}

// A record holds 13093 nodes: a contour of more than 13091 has no room for
// both leads. It is counted and cut as it is; one node fewer takes both.
TEST_F(LeadInOutTest, ContoursTooFullForTheirLeadsAreCountedAndKeepTheirNodes) {
  const auto outline = [](size_t nodes) {
    // A strip 29 in long, its bottom edge in steps of some 2 world units.
    std::vector<InchPoint> pts{{1, 1}};
    const size_t steps = nodes - 4;
    for (size_t k = 1; k <= steps; ++k)
      pts.push_back({1 + 29.0 * static_cast<double>(k) / static_cast<double>(steps), 1});
    pts.push_back({30, 3});
    pts.push_back({1, 3});
    return Polygon(pts);  // closed by one more node
  };
  const ObjectHandle full =
      BuildRecord(Heap(), {outline(kMaxNodesForLeads + 2)}, PT_MALE_BASIC, 0, CONTOUR_OUTER);
  const ObjectHandle roomy =
      BuildRecord(Heap(), {outline(kMaxNodesForLeads)}, PT_MALE_BASIC, 0, CONTOUR_OUTER);
  ASSERT_TRUE(full && roomy);
  ASSERT_EQ(RecordRef(Heap().Data(full)).UsedSize(), rec::kHeaderSize + 13093 * kNodeSize);
  const std::vector<uint8_t> before(Heap().Bytes(full).begin(), Heap().Bytes(full).end());
  const ObjectHandle list = Heap().Alloc(3 * sizeof(ObjectHandle));
  StoreU16(Heap().Data(list), full);
  StoreU16(Heap().Data(list) + 2, roomy);

  uint32_t withoutRoom = 0;
  ASSERT_TRUE(AddLeadInOut(Heap(), list, tp::KIND_MALE, {}, &withoutRoom));
  EXPECT_EQ(withoutRoom, 1u);
  EXPECT_EQ(HandleAt(Heap(), list, 0), full);
  const auto after = Heap().Bytes(full);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end()));
  const ObjectHandle led = HandleAt(Heap(), list, 1);
  EXPECT_EQ(ReadNodes(Heap().Bytes(led)).size(), kMaxNodesForLeads + 2);
  EXPECT_TRUE(IsWellFormedRecord(Heap().Bytes(led)));
  const std::vector<InchPoint> p = PointsInches(led);
  EXPECT_NEAR(p[0].x, 1 - 0.015 / std::sqrt(2.0), kWorldUnit);
  EXPECT_NEAR(p.back().y, 1 - 0.015 / std::sqrt(2.0), kWorldUnit);
  FreeHandleList(Heap(), list);
}

}  // namespace
}  // namespace orv
