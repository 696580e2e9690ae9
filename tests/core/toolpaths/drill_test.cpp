// Drill runs: which shapes get a cross, where it sits, how long its arms
// are, and the one message about shapes too big for the drill.
#include "toolpaths/drill.h"

#include <gtest/gtest.h>

#include <iterator>

#include "core/toolpaths/run_fixture.h"

namespace orv {
namespace {

using testing::Circle;
using testing::Rect;

class DrillTest : public testing::RunFixture {
 protected:
  DrillTest() { UseTool(tp::KIND_DRILL, 0.25); }
};

// One world unit of slack: line records start at a truncated world point.
constexpr double kTol = 0.0011;

TEST_F(DrillTest, DrillableShapesGetATwoArmCrossOfTheToolSizeAtTheirCentre) {
  struct Case {
    const char* name;
    Outline outline;
    double cx, cy;
  };
  const Case cases[] = {
      {"circle 0.2 in across", Circle(1, 1, 0.2), 1, 1},
      {"square 0.255 in, just within the slack", Rect(2, 1, 2.255, 1.255), 2.1275, 1.1275},
      {"slot 0.2 x 2 in", Rect(3, 1, 3.2, 3), 3.1, 2},
      {"slot lying along x", Rect(4, 1, 6, 1.2), 5, 1.1},
  };
  std::vector<ObjectHandle> shapes;
  for (const Case& c : cases) shapes.push_back(AddShape({c.outline}));
  ASSERT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true), 1);
  EXPECT_TRUE(services.boxes.empty());
  const std::vector<ObjectHandle> paths = Paths();
  ASSERT_EQ(paths.size(), 2 * std::size(cases));
  const ObjectHandle group = OnlyGroup();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const uint8_t types[2] = {PT_DRILL, PT_DRILL_ALT};
    for (size_t arm = 0; arm < 2; ++arm) {
      const RecordRef r = Rec(paths[2 * i + arm]);
      EXPECT_EQ(r.Type(), types[arm]);
      EXPECT_EQ(r.Source(), shapes[i]);
      EXPECT_EQ(r.Group(), group);
      EXPECT_EQ(r.State(), OF_VISIBLE | OF_REDRAW | OF_NEW);
      EXPECT_EQ(r.XScale(), 1.0);
      EXPECT_EQ(r.YScale(), 1.0);
    }
    const auto h = PointsInches(paths[2 * i]);
    const auto v = PointsInches(paths[2 * i + 1]);
    ASSERT_EQ(h.size(), 2u);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(h[0].x, c.cx - 0.125, kTol);
    EXPECT_NEAR(h[1].x, c.cx + 0.125, kTol);
    EXPECT_NEAR(h[0].y, c.cy, kTol);
    EXPECT_NEAR(h[1].y, c.cy, kTol);
    EXPECT_NEAR(v[0].x, c.cx, kTol);
    EXPECT_NEAR(v[1].x, c.cx, kTol);
    EXPECT_NEAR(v[0].y, c.cy - 0.125, kTol);
    EXPECT_NEAR(v[1].y, c.cy + 0.125, kTol);
  }
}

TEST_F(DrillTest, ShapesTooBigAreSkippedWithOneMessageAndTheOthersDrilledInOrder) {
  AddShape({Rect(0, 0, 0.5, 0.5)});
  const ObjectHandle small1 = AddShape({Circle(2, 2, 0.2)});
  AddShape({Rect(3, 0, 3.5, 0.5)});
  AddShape({Circle(5, 5, 0.3)}, /*selected=*/false);
  const ObjectHandle small2 = AddShape({Rect(4, 4, 4.1, 4.1)});

  EXPECT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true), 1);
  EXPECT_EQ(services.Numbers(), std::vector<int>{844});
  const std::vector<ObjectHandle> paths = Paths();
  ASSERT_EQ(paths.size(), 4u);
  const ObjectHandle sources[4] = {small1, small1, small2, small2};
  const uint8_t types[4] = {PT_DRILL, PT_DRILL_ALT, PT_DRILL, PT_DRILL_ALT};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Rec(paths[i]).Source(), sources[i]);
    EXPECT_EQ(Rec(paths[i]).Type(), types[i]);
  }
  // The group takes the run's work list: the selected shapes, skipped ones included.
  const ObjectHandle members = GroupOf(Heap(), OnlyGroup())->MemberList();
  EXPECT_EQ(HandleCount(Heap(), members), 4u);
}

TEST_F(DrillTest, AllSkippedStillSucceedsWithoutPaths) {
  AddShape({Rect(0, 0, 0.5, 0.5)});
  AddShape({Rect(1, 0, 1.5, 0.5)});
  EXPECT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true), 1);
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(services.Numbers(), std::vector<int>{844});
}

TEST_F(DrillTest, NothingToWorkOnMakesNothingAndSaysNothing) {
  EXPECT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true),
            0);  // no shapes at all
  AddShape({Circle(1, 1, 0.2)}, /*selected=*/false);
  EXPECT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true),
            0);  // none selected
  EXPECT_TRUE(Paths().empty());
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(DrillTest, MirroredShapeIsDrilledAtItsCentreWithFullArms) {
  const ObjectHandle shape = AddShape({Circle(1, 1, 0.2)});
  // Mirror about x = 2 in: negative scale, local box turned over.
  RecordRef r = Rec(shape);
  r.SetXOffset(4000 - r.XOffset());
  r.SetXScale(-r.XScale());
  ASSERT_EQ(GenerateDrill(session.doc, session.shell, session.services, runParams, true), 1);
  const auto h = PointsInches(Paths(PT_DRILL).at(0));
  EXPECT_NEAR(h[0].x, 2.875, kTol);
  EXPECT_NEAR(h[1].x, 3.125, kTol);
}

}  // namespace
}  // namespace orv
