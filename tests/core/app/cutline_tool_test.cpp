// The cutline tools as the art window drives them: the commands, then the
// mouse in logical units.
#include "app/cutline_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/dispatch.h"
#include "app/palette.h"
#include "app/session.h"
#include "base/config_dir.h"
#include "base/numeric.h"
#include "layout/job_layout.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"
#include "support/zoom_depth.h"

namespace orv {
namespace {

// Drives the cutline tools through the command dispatcher and with mouse events in logical units,
// then reads the outcome from three places: the panel bands in the routing parameters, the rubber
// line, and the interaction state with its menu and palette. A command starts placing or moving,
// the mouse events act on the bands, and the end of the work must bring state, cursor, buttons and
// menu back together. Each Open starts again from a new session.
class CutlineToolTest : public ::testing::Test {
 protected:
  // A 10 x 5 inch job from the bottom left on a bed 3 inches high: rows
  // 0-3000 and 3000-5000. The view shows 10000 x 5000 logical units in
  // 1000 x 500 pixels: ten units a pixel, a grab tolerance of 50.
  void SetUp() override { Open(5, 3, 0); }

  // Bands are counted in thousandths of an inch from the job's own corner, so the one inch offset
  // of xmin and ymin does not show in them. A bed size of 0 sets no limit in that direction. The
  // view is reset as well, so a test that wants another view must set it after this call.
  void Open(double heightInches, double bedHeight, double bedLength) {
    session_ = std::make_unique<Session>(services_, ConfigPathsFor(tmp_.Path()));
    RoutingParams& p = S().doc.routing;
    p.xmin = 1, p.ymin = 1, p.xmax = 11, p.ymax = 1 + heightInches;
    p.width = 10, p.height = heightInches;
    p.bedHeight = bedHeight;
    p.bedLength = bedLength;
    // This is the corner order that the horizontal cutline command wants, so starting it does not
    // lay the job out again.
    p.SetFlag(LayoutFlags::kStart, kBottomLeft);
    p.SetFlag(LayoutFlags::kEnd, kBottomRight);
    LayoutJob(S().doc);
    Ia().state = state::kSelect;
    Ia().previousState = cmd::kOpen;
    Sh().menu.SetPanelEntries(true);
    Sh().palette.SetPanelButtons(true);
    view_.view = {0, 0, 10000, 5000};
    view_.viewportWidth = 1000;
    view_.viewportHeight = 500;
    view_.pixelSize = 10;
  }

  Session& S() { return *session_; }
  ShellState& Sh() { return session_->shell; }
  Interaction& Ia() { return session_->shell.interaction; }
  void Run(int command, int param = 0) { DispatchCommand(S(), hooks_, command, param); }
  bool Move(int x, int y) { return CutlineMouseMove(S(), view_, {x, y}); }
  bool Press(int x, int y) { return CutlineMousePress(S(), view_, {x, y}); }

  // The band array is of fixed use up to horizontalPanels; entries beyond that count are not part
  // of the layout.
  std::vector<PanelBand> Rows() {
    const RoutingParams& p = S().doc.routing;
    return {p.rowBands.begin(), p.rowBands.begin() + p.horizontalPanels};
  }
  // Where the rubber line is, or -1 when there is none.
  double Line() {
    const std::optional<CutlineMark> m = RubberLine(S());
    return m ? m->at : -1;
  }
  // Tests compare this with state numbers too: a tool's state and its palette command share one
  // value.
  int Pressed() { return PaletteButtonCommand(Sh().palette.PressedButton()); }
  // Not the opposite of Enabled: when menu and palette disagree both return false, so a test of
  // either one catches the mismatch.
  bool Greyed(int command) {
    return !Sh().menu.IsEnabled(command) && !Sh().palette.IsButtonEnabled(PaletteGreyedButtonOf(command));
  }
  bool Enabled(int command) {
    return Sh().menu.IsEnabled(command) && Sh().palette.IsButtonEnabled(PaletteGreyedButtonOf(command));
  }

  orv::testing::TempDir tmp_;
  orv::testing::RecordingServices services_;
  // Built from the directory and the services above, so it is declared after them and destroyed
  // before them.
  std::unique_ptr<Session> session_;
  CommandHooks hooks_;
  ArtView view_;
};

// The flags tell on which sides a band has a neighbour; a job of one row carries NB_ROW alone.
constexpr uint8_t kFirst = NB_AFTER | NB_ROW;
constexpr uint8_t kMiddle = NB_BEFORE | NB_AFTER | NB_ROW;
constexpr uint8_t kLast = NB_BEFORE | NB_ROW;

TEST_F(CutlineToolTest, TheRubberLineFollowsTheMouseAndTheClickPlacesTheCutline) {
  // Returns false, yet the position is kept: the line at 1200 after the command comes from this
  // move.
  EXPECT_FALSE(Move(400, 1200)) << "outside cutline work the mouse is only remembered";
  Run(cmd::kHorizontalCutline);
  ASSERT_EQ(Ia().state, state::kPlacingCutlines);
  EXPECT_EQ(Line(), 1200) << "the line starts where the mouse is";
  const CutlineMark m = *RubberLine(S());
  EXPECT_TRUE(m.horizontal);
  EXPECT_EQ(m.from, 0);
  EXPECT_EQ(m.to, 10000);
  EXPECT_TRUE(Sh().menu.IsChecked(cmd::kHorizontalCutline));
  EXPECT_TRUE(Greyed(cmd::kCutlinePanels));

  // Nine units off in both directions, with ten units to a pixel. The event is still taken, hence
  // true, but the line stays; the next move, exactly ten units, shifts it.
  EXPECT_TRUE(Move(409, 1191));
  EXPECT_EQ(Line(), 1200) << "less than a pixel of the view is no move";
  EXPECT_TRUE(Move(400, 1210));
  EXPECT_EQ(Line(), 1210);
  EXPECT_TRUE(Move(400, 1700));
  EXPECT_EQ(Line(), 1700);

  Sh().repaintRequested = false;
  // The cutline goes where the click is, 1750, not where the line last stood, 1700. It splits the
  // row 0-3000 and leaves the automatic cutline at 3000 alone.
  EXPECT_TRUE(Press(400, 1750));
  EXPECT_EQ(Rows(), (std::vector<PanelBand>{{kFirst, 0, 1750}, {kMiddle, 1750, 3000}, {kLast, 3000, 5000}}));
  EXPECT_TRUE(Sh().repaintRequested);
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_EQ(Ia().previousState, state::kPlacingCutlines);
  EXPECT_EQ(Ia().cursor, ArtCursor::kPointerSelect);
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
  EXPECT_EQ(Line(), -1);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kHorizontalCutline));
  EXPECT_TRUE(Enabled(cmd::kCutlinePanels));
  EXPECT_TRUE(Enabled(cmd::kHorizontalCutline));
  EXPECT_FALSE(Press(400, 2500)) << "one cutline for each H";
}

TEST_F(CutlineToolTest, AClickOnACutlineOrOutsideTheJobPlacesNothingAndEndsPlacing) {
  // The existing cutline, both edges of the job, and a point beyond each edge. The press is taken
  // every time, so true is no sign that a cutline was placed.
  for (int y : {3000, 0, 5000, -100, 5100}) {
    SetUp();
    Run(cmd::kHorizontalCutline);
    Sh().repaintRequested = false;
    EXPECT_TRUE(Press(100, y));
    EXPECT_EQ(Rows().size(), 2u) << y;
    EXPECT_FALSE(Sh().repaintRequested) << y;
    EXPECT_EQ(Ia().state, state::kSelect) << y;
    EXPECT_EQ(Line(), -1) << y;
  }
}

TEST_F(CutlineToolTest, TheModeBeforeComesBack) {
  // Select, zoom and move come back as they were; the state after a quick plot is not one to
  // return to and becomes select.
  struct Case {
    int before, after;
    ArtCursor cursor;
  } const cases[] = {
      {state::kSelect, state::kSelect, ArtCursor::kPointerSelect},
      {state::kZoom, state::kZoom, ArtCursor::kZoom},
      {state::kMove, state::kMove, ArtCursor::kMove},
      {state::kAfterQuickPlot, state::kSelect, ArtCursor::kPointerSelect},
  };
  for (const Case& c : cases) {
    SetUp();
    Ia().state = c.before;
    Run(cmd::kHorizontalCutline);
    ASSERT_EQ(Ia().state, state::kPlacingCutlines) << c.before;
    EXPECT_TRUE(Press(0, 1000));
    EXPECT_EQ(Ia().state, c.after) << c.before;
    EXPECT_EQ(Ia().cursor, c.cursor) << c.before;
    EXPECT_EQ(Pressed(), c.after) << c.before;
  }
}

TEST_F(CutlineToolTest, AGrabbedCutlineIsDraggedUntilTheButtonIsReleased) {
  Run(cmd::kCutlinePanels);
  ASSERT_EQ(Ia().state, state::kMovingCutline);
  EXPECT_TRUE(Greyed(cmd::kHorizontalCutline));
  // The tolerance is five pixels of ten units, 50: at 3051 the cutline is 51 away and is missed,
  // at 3050 it is just within reach.
  EXPECT_TRUE(Press(100, 3051));
  EXPECT_EQ(Ia().state, state::kMovingCutline) << "more than five pixels away";
  EXPECT_EQ(Line(), -1);

  EXPECT_TRUE(Press(100, 3050));
  EXPECT_EQ(Ia().state, state::kDraggingCutline);
  EXPECT_EQ(Ia().previousState, state::kMovingCutline);
  EXPECT_EQ(Ia().cursor, ArtCursor::kCutline);
  // The line shows the cutline's own place, 3000, not the mouse's 3050.
  EXPECT_EQ(Line(), 3000);
  EXPECT_TRUE(Move(100, 2500));
  EXPECT_EQ(Line(), 2500);
  // The bands change during the drag, not first at the release.
  EXPECT_EQ(Rows(), (std::vector<PanelBand>{{kFirst, 0, 2500}, {kLast, 2500, 5000}}));
  // At 1000 the upper band would be 4000 long on a bed of 3000, so the cutline stops at 5000 -
  // 3000 = 2000.
  EXPECT_TRUE(Move(100, 1000)) << "the upper band would be longer than the bed";
  EXPECT_EQ(Line(), 2000);
  Run(cmd::kZoomView);
  EXPECT_EQ(Ia().state, state::kDraggingCutline) << "commands wait for the drag";

  Sh().repaintRequested = false;
  EXPECT_TRUE(CutlineMouseRelease(S()));
  EXPECT_EQ(Rows(), (std::vector<PanelBand>{{kFirst, 0, 2000}, {kLast, 2000, 5000}}));
  EXPECT_TRUE(Sh().repaintRequested);
  EXPECT_EQ(Ia().state, state::kMovingCutline);
  EXPECT_EQ(Ia().cursor, ArtCursor::kMoveCutline);
  EXPECT_EQ(Line(), -1);
  EXPECT_TRUE(Greyed(cmd::kHorizontalCutline));

  Run(cmd::kCutlinePanels);
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_TRUE(Enabled(cmd::kHorizontalCutline));
  EXPECT_FALSE(CutlineMouseRelease(S()));
}

TEST_F(CutlineToolTest, ADragThatLeavesOneBandEndsAtOnce) {
  Open(5, 0, 0);  // no limit of the bed: one row until a cutline is placed
  Run(cmd::kHorizontalCutline);
  ASSERT_TRUE(Press(0, 2000));
  ASSERT_EQ(Rows().size(), 2u);
  Run(cmd::kCutlinePanels);
  ASSERT_TRUE(Press(0, 2010));
  EXPECT_TRUE(Move(0, 40));
  EXPECT_EQ(Ia().state, state::kDraggingCutline);
  // Outside the job the cutline vanishes and its two rows become one, which ends the drag with the
  // button still down. The release that follows is still taken and must change nothing.
  EXPECT_TRUE(Move(0, -60));
  EXPECT_EQ(Rows(), (std::vector<PanelBand>{{NB_ROW, 0, 5000}}));
  EXPECT_EQ(Ia().state, state::kMovingCutline);
  EXPECT_EQ(Line(), -1);
  EXPECT_TRUE(CutlineMouseRelease(S()));
  EXPECT_EQ(Rows(), (std::vector<PanelBand>{{NB_ROW, 0, 5000}}));
  EXPECT_TRUE(Press(0, 5000)) << "a job of one panel has no cutline to grab";
  EXPECT_EQ(Ia().state, state::kMovingCutline);
}

TEST_F(CutlineToolTest, AColumnCutlineIsDraggedAlongX) {
  // The bed length of 6 inches splits the 10 inch width at 6000.
  Open(2, 0, 6);  // columns 0-6000 and 6000-10000, one row
  ASSERT_EQ(S().doc.routing.verticalPanels, 2);
  Run(cmd::kCutlinePanels);
  ASSERT_TRUE(Press(6040, 1000));
  ASSERT_EQ(Ia().state, state::kDraggingCutline2);
  const CutlineMark m = *RubberLine(S());
  EXPECT_FALSE(m.horizontal);
  EXPECT_EQ(m.at, 6000);
  // A column's line runs over the height of the job, 2 inches.
  EXPECT_EQ(m.to, 2000);
  // For a column the x of the mouse counts and the y is ignored. Both new columns, 5000 each, fit
  // the bed's 6000.
  EXPECT_TRUE(Move(5000, 1500));
  EXPECT_EQ(S().doc.routing.columnBands[0].end, 5000);
  EXPECT_EQ(S().doc.routing.columnBands[1].start, 5000);
  Run(cmd::kCutlinePanels);
  EXPECT_EQ(Ia().state, state::kDraggingCutline2) << "commands wait for the drag";
  EXPECT_TRUE(CutlineMouseRelease(S()));
  EXPECT_EQ(Ia().state, state::kMovingCutline);
}

TEST_F(CutlineToolTest, LogicalPositionsAreJobCoordinatesOverTheDisplayScale) {
  Open(50, 60, 0);  // 50 inches high: beyond 16-bit logical units
  const double scale = S().doc.layout.displayScale;
  ASSERT_GT(scale, 1.5);
  view_.view = {0, 0, 10000, 30000};
  view_.viewportHeight = 3000;
  Run(cmd::kHorizontalCutline);
  ASSERT_TRUE(Press(0, 10000));
  // Bands hold whole world units, so the scaled click is truncated; the line read back in logical
  // units may be off by a fraction, which the last check allows for.
  const int32_t placed = TruncToInt32(10000 * scale);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].end, placed);
  Run(cmd::kCutlinePanels);
  // Five pixels of ten logical units, each `scale` world units.
  const int beyond = static_cast<int>(std::ceil((placed + 50 * scale) / scale)) + 1;
  EXPECT_TRUE(Press(0, beyond));
  EXPECT_EQ(Ia().state, state::kMovingCutline);
  EXPECT_TRUE(Press(0, 10000 + 49));
  EXPECT_EQ(Ia().state, state::kDraggingCutline);
  EXPECT_NEAR(Line(), 10000, 1);
}

// With a view of 10000 x 5000 in 1000 x 500 pixels both directions have 10 units a pixel, so 5 x
// 10 = 50, and 125 at a scale of 2.5. With 1000 pixels of height the mean is (10 + 5) / 2 = 7.5,
// which gives 37.5.
TEST(GrabTolerance, FivePixelsOfTheMeanUnitsPerPixelInWorldUnits) {
  ArtView v;
  v.view = {0, 0, 10000, 5000};
  v.viewportWidth = 1000;
  v.viewportHeight = 500;
  EXPECT_DOUBLE_EQ(GrabTolerance(v, 1), 50);
  EXPECT_DOUBLE_EQ(GrabTolerance(v, 2.5), 125);
  v.viewportHeight = 1000;
  EXPECT_DOUBLE_EQ(GrabTolerance(v, 1), 37.5);
}

TEST_F(CutlineToolTest, AnotherButtonPressedWhilePlacingDoesNotStayShown) {
  Run(cmd::kHorizontalCutline);
  // The palette shows the zoom button pressed before the program hears of it; the notification is
  // then turned down and the cutline button has to be shown again.
  ASSERT_TRUE(Sh().palette.ClickButton(PaletteButtonOf(cmd::kZoomView)));
  Run(cmd::kPaletteNotification, kPaletteCodeClick);
  EXPECT_EQ(Ia().state, state::kPlacingCutlines);
  EXPECT_EQ(Pressed(), cmd::kHorizontalCutline);
  // The same command a second time gives up placing.
  Run(cmd::kHorizontalCutline);
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_EQ(Line(), -1);
  EXPECT_TRUE(Enabled(cmd::kCutlinePanels));
}

TEST_F(CutlineToolTest, PlacingEndsAZoomedViewWhenItLaysTheJobOutAfresh) {
  test::SetZoomDepth(Sh().zoom, 2);
  Run(cmd::kHorizontalCutline);  // bottom left to bottom right already: no new layout
  EXPECT_EQ(Sh().zoom.Depth(), 2u);
  // Ends the first placing, so that the third command starts a new one.
  Run(cmd::kHorizontalCutline);
  // A start corner other than bottom left forces the new layout, which drops the zoomed views,
  // settles the deferred layout and sets the corner back.
  S().doc.routing.SetFlag(LayoutFlags::kStart, kTopLeft);
  Sh().relayoutDeferred = true;
  Run(cmd::kHorizontalCutline);
  EXPECT_EQ(Ia().state, state::kPlacingCutlines);
  EXPECT_FALSE(Sh().zoom.Zoomed());
  EXPECT_FALSE(Sh().relayoutDeferred);
  EXPECT_EQ(S().doc.routing.Flag(LayoutFlags::kStart), kBottomLeft);
  EXPECT_TRUE(Ia().windowRepaintRequested);
}

}  // namespace
}  // namespace orv
