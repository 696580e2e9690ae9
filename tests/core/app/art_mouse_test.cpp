// The art window's mouse in the select and move tools, on a session: two
// rectangles engraved in one run, seen whole in a window of 1000 pixels.
#include "app/art_mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/art_window.h"
#include "app/dispatch.h"
#include "app/move_keys.h"
#include "app/palette.h"
#include "model/record_extents.h"
#include "support/job_fixture.h"
#include "views/move_tool.h"
#include "views/render_svg.h"

namespace orv {
namespace {

using Handles = std::vector<ObjectHandle>;

// Keeps a session with no real window behind it and sends presses, moves and commands straight to
// it. Tests name places in world units and At turns them into pixels for the art tools. After a
// step that would bring a repaint, a test calls Paint or sets the move phase by hand, since the
// tools wait for what the window's paint leaves. Selected and Beeps then read the result back from
// the records and the service log.
class ArtMouseTest : public ::testing::Test {
 protected:
  // The order matters: the run needs the shapes' handles for its member list, each path needs the
  // run and its shape, and the view is copied from the layout, so LayOut has to come first.
  // Painting last leaves no record waiting to be redrawn.
  void SetUp() override {
    left = job.AddShape(testing::Rectangle(1000, 1000, 3000, 2000));
    right = job.AddShape(testing::Rectangle(4000, 1000, 6000, 2000));
    ToolpathParams params = testing::MakeParams(0.1, 0.1);
    params.SetKind(static_cast<int16_t>(tp::KIND_ENGRAVE));
    run = job.AddGroup(params);
    // The first call passes 0 for a list not yet begun; the second passes on the handle it got
    // back. The group is given the handle from the last call.
    ObjectHandle members = AddToMemberList(H(), 0, left);
    members = AddToMemberList(H(), members, right);
    GroupOf(H(), run)->SetMemberList(members);
    leftPath = job.AddPath(PT_ENGRAVE, testing::Rectangle(1000, 1000, 3000, 2000), run, left);
    rightPath = job.AddPath(PT_ENGRAVE, testing::Rectangle(4000, 1000, 6000, 2000), run, right);
    job.LayOut();
    const JobLayout& l = S().doc.layout;
    view.view = {l.displayOriginX, l.displayOriginY, l.displayExtentX, l.displayExtentY};
    view.viewportWidth = view.viewportHeight = 1000;
    S().shell.interaction.state = state::kSelect;
    Paint();
  }

  Session& S() { return job.S(); }
  HandleHeap& H() { return job.Heap(); }
  RecordRef Rec(ObjectHandle h) { return RecordRef(H().Data(h)); }

  // The pixel that shows a world point.
  PixelPoint At(double x, double y) {
    // World to logical through the layout's view matrix, then to pixels, then rounded. The
    // rounding loses up to half a pixel each way, so positions that come back from a click are
    // compared with a tolerance.
    const PointXY l = MatApplyCopy(S().doc.layout.viewMatrix, x, y);
    const PointXY d = LogicalToDevice(view, l.x, l.y);
    return {static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y))};
  }
  Handles Selected(uint16_t kind) {
    // Handles come back in list order, so expected lists name the left shape or path first. A
    // record marked deleted is left out even if it still carries the selected flag.
    Handles out;
    ObjectLists& lists = S().doc.lists;
    for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i)
      if (auto r = RecordOf(H(), lists.At(kind, i)); r && r->Has(OF_SELECTED) && !r->Has(OF_DELETED))
        out.push_back(lists.At(kind, i));
    return out;
  }
  // What the art window's paint leaves behind.
  void Paint() {
    ObjectLists& lists = S().doc.lists;
    for (uint16_t kind : {kDesignList, kPathList})
      for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i)
        if (auto r = RecordOf(H(), lists.At(kind, i))) {
          r->Set(OF_PAINTED);
          r->Clear(OF_REDRAW | OF_ERASE);
        }
  }
  // Both events land on the same pixel, so no band is dragged.
  void Click(PixelPoint at) {
    ArtSelectPress(S(), at);
    ArtSelectRelease(S(), at);
  }
  // Counts over the whole life of the fixture; a test that expects one beep must not have caused
  // another earlier.
  long Beeps() { return std::count(job.services.log.begin(), job.services.log.end(), "beep"); }

  // The dialog of the run: what was selected while it showed, then Cancel.
  CommandHooks CancellingDialog() {
    // The hook adds one entry each time the dialog shows, so the length of selectedInDialog also
    // tells how often that happened. It holds the fixture's pointer and must not outlive the test.
    CommandHooks hooks;
    hooks.ui.parameterDialog = [this](ParameterDialog& d) {
      selectedInDialog.push_back(Selected(kPathList));
      Paint();  // the window shows the run behind the dialog
      return ParamDialogOutcome{d.Cancel(), {}};
    };
    return hooks;
  }

  testing::JobFixture job;
  // Refers into the session that job owns, so job has to stay declared above it: members are
  // initialised in the order of declaration.
  ArtView& view = job.S().shell.art;
  ObjectHandle left = 0, right = 0, run = 0, leftPath = 0, rightPath = 0;
  std::vector<Handles> selectedInDialog;
};

// The point is the middle of the left rectangle's right edge. One path lies under it, yet the
// dialog must see both paths of the run selected, and cancelling must clear them again.
TEST_F(ArtMouseTest, ADoubleClickShowsThePathsRunInItsDialog) {
  const CommandHooks hooks = CancellingDialog();
  EXPECT_EQ(ArtDoubleClick(S(), hooks, At(3000, 1500)), ArtRepaint::kPartial);
  EXPECT_EQ(selectedInDialog, (std::vector<Handles>{{leftPath, rightPath}}));
  EXPECT_TRUE(Selected(kPathList).empty()) << "cancelled";
  EXPECT_EQ(Beeps(), 0);
}

// The double click's first click has already selected the shape under the
// mouse with its path.
TEST_F(ArtMouseTest, TheClickBeforeADoubleClickLeavesNothingBehind) {
  const CommandHooks hooks = CancellingDialog();
  Click(At(3000, 1500));
  ASSERT_EQ(Selected(kDesignList), (Handles{left}));
  // The window repaints between the two clicks, so the double click meets records with no redraw
  // pending.
  Paint();
  ArtDoubleClick(S(), hooks, At(3000, 1500));
  EXPECT_EQ(selectedInDialog, (std::vector<Handles>{{leftPath, rightPath}}));
  EXPECT_TRUE(Selected(kPathList).empty());
  EXPECT_TRUE(Selected(kDesignList).empty());
}

TEST_F(ArtMouseTest, ADoubleClickAwayFromEveryPathBeeps) {
  const CommandHooks hooks = CancellingDialog();
  // The point below is midway between the edges at x 3000 and 4000, 500 world units from either,
  // and the small search distance keeps both out of reach.
  S().settings.searchDist = 5;
  EXPECT_EQ(ArtDoubleClick(S(), hooks, At(3500, 1500)), ArtRepaint::kNone);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_TRUE(selectedInDialog.empty());
  // The same point found a path in the select state in the tests above; here the state alone makes
  // the difference.
  S().shell.interaction.state = state::kMove;
  EXPECT_EQ(ArtDoubleClick(S(), hooks, At(3000, 1500)), ArtRepaint::kNone) << "a press of the move tool";
  EXPECT_TRUE(selectedInDialog.empty());
}

TEST_F(ArtMouseTest, AClickSelectsAndTheMoveToolTurnsTheShapeAndPutsItDown) {
  const CommandHooks hooks;
  Click(At(3000, 1500));
  ASSERT_EQ(Selected(kDesignList), (Handles{left}));
  EXPECT_TRUE(S().shell.palette.IsButtonEnabled(PaletteGreyedButtonOf(cmd::kMoveTool)));
  EXPECT_EQ(ArtMovePress(S(), At(1000, 1000)), ArtRepaint::kNone) << "not the move tool yet";
  DispatchCommand(S(), hooks, cmd::kMoveTool);
  ASSERT_EQ(S().shell.interaction.state, state::kMove);
  Paint();

  EXPECT_EQ(ArtMovePress(S(), At(1000, 1000)), ArtRepaint::kFull);
  EXPECT_TRUE(S().shell.interaction.busy);
  DispatchCommand(S(), hooks, cmd::kSelectAll);
  EXPECT_EQ(Selected(kDesignList), (Handles{left})) << "commands wait during a move";
  // Without this the mouse move would find the drag not yet started.
  S().shell.moveDrag.phase = MovePhase::kDragging;  // as the art window's paint leaves it
  EXPECT_TRUE(ArtMoveMouseMove(S(), At(2000, 1000)));
  TypeMoveKey(S().shell.move, S().shell, S().shell.interaction.state, '9');
  EXPECT_FALSE(MovedFeedbackLines(S().shell.moveDrag.feedback, S().shell.move, view).empty());

  // The second press puts the shape down. It also has to undo all that the first press and the
  // command set up: the busy flag, the state, the cursor and the pressed button.
  EXPECT_EQ(ArtMovePress(S(), At(2000, 1000)), ArtRepaint::kFull);
  const Interaction& ia = S().shell.interaction;
  EXPECT_FALSE(ia.busy);
  EXPECT_EQ(ia.state, state::kSelect);
  EXPECT_EQ(ia.previousState, state::kMove);
  EXPECT_EQ(ia.cursor, ArtCursor::kPointerSelect);
  EXPECT_TRUE(ia.windowRepaintRequested);
  EXPECT_EQ(PaletteButtonCommand(S().shell.palette.PressedButton()), cmd::kBackToSelect);
  EXPECT_FALSE(S().shell.palette.IsButtonEnabled(PaletteGreyedButtonOf(cmd::kMoveTool)));
  EXPECT_TRUE(S().shell.menu.IsEnabled(cmd::kUndo));
  // Turned a quarter about the press point: 2000 wide and 1000 high
  // becomes 1000 wide and 2000 high, standing on the current point; the
  // points come through pixels, so to within a pixel.
  const double pixel = LogicalPerPixel(view) * S().doc.layout.displayScale + 1;
  // The move leaves its result as a new record at the end of the design list, which is why the
  // count is back at 2 after the undo and the old handle has its old box.
  const ObjectHandle moved = S().doc.lists.At(kDesignList, S().doc.lists.design.count - 1);
  WorldBox b;
  ASSERT_TRUE(RecordExtents(H(), moved, b));
  EXPECT_EQ(b.maxX - b.minX, 1000);
  EXPECT_EQ(b.maxY - b.minY, 2000);
  // Relative to the press at (1000, 1000) the shape spans 0 to 2000 by 0 to 1000. The quarter turn
  // makes that -1000 to 0 by 0 to 2000, and adding the drop point (2000, 1000) gives x 1000 to
  // 2000 and y 1000 to 3000.
  EXPECT_NEAR(b.maxX, 2000, pixel);
  EXPECT_NEAR(b.minY, 1000, pixel);

  DispatchCommand(S(), hooks, cmd::kUndo);
  EXPECT_EQ(S().doc.lists.design.count, 2u);
  ASSERT_TRUE(RecordExtents(H(), left, b));
  EXPECT_EQ(b.minX, 1000);
  EXPECT_EQ(b.maxX, 3000);
}

// What the window draws over its picture follows the tools; a click or a
// band asks for the changed records alone to be drawn.
TEST_F(ArtMouseTest, TheOverlayFollowsTheToolsAndASelectionAsksForAPartialRepaint) {
  const CommandHooks hooks;
  EXPECT_FALSE(ArtOverlayOf(S()).band);
  ArtSelectPress(S(), At(500, 500));
  EXPECT_FALSE(ArtOverlayOf(S()).band) << "not dragged yet";
  // From (500, 500) to here the band encloses both rectangles.
  EXPECT_TRUE(ArtSelectMouseMove(S(), At(7000, 2500)));
  const ArtOverlay dragged = ArtOverlayOf(S());
  ASSERT_TRUE(dragged.band);
  EXPECT_EQ(dragged.band->first, S().shell.band.anchor);
  // The expected corner takes the same way through a rounded pixel as the mouse did; a direct
  // conversion from world units could differ slightly.
  const PixelPoint corner = At(7000, 2500);
  EXPECT_EQ(dragged.band->second, DeviceToLogical(view, corner.x, corner.y));
  S().shell.repaintRequested = false;
  EXPECT_EQ(ArtSelectRelease(S(), At(7000, 2500)), ArtRepaint::kPartial);
  EXPECT_EQ(Selected(kDesignList), (Handles{left, right}));
  EXPECT_TRUE(S().shell.paint.partialRepaint);
  EXPECT_TRUE(S().shell.repaintRequested);
  EXPECT_FALSE(ArtOverlayOf(S()).band);

  DispatchCommand(S(), hooks, cmd::kZoomView);
  // The zoom tool is given logical points, not pixels, so these need no trip through At.
  const LogicalPoint a{view.view.originX + 100, view.view.originY + 100};
  ZoomToolPress(S(), a);
  EXPECT_FALSE(ArtOverlayOf(S()).band);
  const LogicalPoint b{a.x + 1000, a.y + 400};
  ASSERT_TRUE(ArtMouseMoved(S(), b));
  EXPECT_EQ(ArtOverlayOf(S()).band, (std::pair{a, b}));
  DispatchCommand(S(), hooks, cmd::kZoomView);
  EXPECT_FALSE(ArtOverlayOf(S()).band) << "the tool left";

  DispatchCommand(S(), hooks, cmd::kMoveTool);
  Paint();
  ArtMovePress(S(), At(1000, 1000));
  EXPECT_TRUE(ArtOverlayOf(S()).feedback.empty()) << "until the paint that starts the drag";
  S().shell.moveDrag.phase = MovePhase::kDragging;  // as that paint leaves it
  ArtMoveMouseMove(S(), At(1500, 1200));
  const ArtOverlay moving = ArtOverlayOf(S());
  EXPECT_EQ(moving.feedback, MovedFeedbackLines(S().shell.moveDrag.feedback, S().shell.move, view));
  // Guards the comparison above, which two empty lists would also pass.
  EXPECT_FALSE(moving.feedback.empty());
  EXPECT_EQ(moving.feedbackColour, RenderSlotColour(S(), kColourSelect));
  ArtMovePress(S(), At(1500, 1200));
  EXPECT_TRUE(ArtOverlayOf(S()).feedback.empty());
}

}  // namespace
}  // namespace orv
