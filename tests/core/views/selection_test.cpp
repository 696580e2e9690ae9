/*
 * Checks picking, rubber-band selection and the select-all and reverse commands on small drawings
 * with known coordinates. A record must carry OF_PAINTED to be picked or banded, so tests that
 * point at a shape build it, call Paint, and then select. Clicks go either straight to PickRecord
 * or through the tool's press, drag and release, which share one RubberBand and end in a pick or a
 * band. Outcomes are read from the flags left on the records, the state of the delete menu entry
 * and the beeps in the services' log. Looping tests empty the object lists for each case, so no
 * earlier shape is within reach.
 */
#include "views/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "art_fixture.h"
#include "edit/edit_state.h"

namespace orv {
namespace {

using testing::Handles;

class SelectionTest : public testing::ArtTest {
 protected:
  // Not a plain query: the record found has its OF_SELECTED flipped, so a second pick at the same
  // point would undo the first. The handle is 0 when nothing is in reach.
  ObjectHandle Pick(uint16_t kind, PixelPoint at, int searchDist = 100) {
    return PickRecord(L(), kind, S().doc.layout.viewMatrix, view, searchDist, at);
  }
  // The log is counted from its start, so the figure grows through a test. Looping tests must
  // compare it with a count taken before the gesture.
  long Beeps() { return std::count(services.log.begin(), services.log.end(), "beep"); }
  // A click: press and release at one point.
  ArtRepaint Click(PixelPoint at) { return Drag(at, at); }
  // The band lives for one gesture, so no press carries over into the next. The three calls must
  // come in this order, as a release on a band that was not pressed does nothing.
  ArtRepaint Drag(PixelPoint from, PixelPoint to) {
    RubberBand band;
    SelectToolPress(band, view, from);
    SelectToolDrag(band, to);
    return SelectToolRelease(band, S().doc, S().shell, services, view, 100, to);
  }
};

// Distance to the outline decides, not containment: the small square wins at 3 units although the
// click is outside it.
TEST_F(SelectionTest, TheNearestOutlineWinsEvenOverABoxHoldingTheClick) {
  // The click lies inside the big square, 10 units from its right edge, and
  // 3 units left of the small one.
  const ObjectHandle big = Square(kDesignList, 0, 0, 620, false);
  const ObjectHandle small = Square(kDesignList, 613, 280, 50, false);
  Paint();
  EXPECT_EQ(Pick(kDesignList, Px(610, 300)), small);
  EXPECT_TRUE(Has(small, OF_SELECTED));
  EXPECT_TRUE(Has(small, OF_REDRAW));
  EXPECT_FALSE(Has(big, OF_SELECTED));
}

TEST_F(SelectionTest, OfCoincidentShapesTheEarlierIsPicked) {
  const ObjectHandle first = Square(kDesignList, 100, 100, 200, false);
  const ObjectHandle second = Square(kDesignList, 100, 100, 200, false);
  Paint();
  // The click is 5 units from the shared edge at y = 100, so the distances tie and the place in
  // the list settles it.
  EXPECT_EQ(Pick(kDesignList, Px(150, 95)), first);
  EXPECT_FALSE(Has(second, OF_SELECTED));
}

TEST_F(SelectionTest, ClickingASelectedShapeDeselectsItAndItsPaths) {
  const ObjectHandle s = Square(kDesignList, 100, 100, 200, true);
  const ObjectHandle g = Group({s});
  // Both paths are in the same group and start out selected, but just this one names the shape as
  // its source. That link, not the group, makes a path follow its shape.
  const ObjectHandle p = TypedPath(PT_ENGRAVE, s, g, 100, 100, 200, true);
  const ObjectHandle other = TypedPath(PT_ENGRAVE, 0, g, 500, 500, 100, true);
  Paint();
  EXPECT_EQ(Pick(kDesignList, Px(100, 150)), s);
  EXPECT_FALSE(Has(s, OF_SELECTED));
  EXPECT_FALSE(Has(p, OF_SELECTED));
  EXPECT_TRUE(Has(p, OF_REDRAW));
  EXPECT_TRUE(Has(other, OF_SELECTED)) << "not made from the shape";
}

// A path 2 units from the click that cannot be picked leaves the one 20
// units away to be picked.
TEST_F(SelectionTest, UnpaintedDeletedDrillAndMaterialRecordsAreNeverPicked) {
  struct Case {
    const char* what;
    uint8_t type;
    uint8_t setFlags, clearFlags;
    bool nearPicked;
  } const cases[] = {
      {"ordinary", PT_ENGRAVE, 0, 0, true},
      {"never painted", PT_ENGRAVE, 0, OF_PAINTED, false},
      {"deleted", PT_ENGRAVE, OF_DELETED, 0, false},
      {"drill mark of the second kind", PT_DRILL_ALT, 0, 0, false},
      {"material box", PT_MATERIAL_BOX, 0, 0, false},
      {"drill mark", PT_DRILL, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, the paths of the previous case would still lie 2 and 20 units from the
    // click and could be picked instead.
    ASSERT_TRUE(ResetObjectLists(L()));
    const ObjectHandle near = TypedPath(c.type, 0, 0, 502, 400, 100);
    const ObjectHandle far = TypedPath(PT_ENGRAVE, 0, 0, 380, 400, 100);
    Paint();
    // The flags are changed after Paint, so the pick meets exactly the state the case describes.
    Rec(near).Set(c.setFlags);
    Rec(near).Clear(c.clearFlags);
    EXPECT_EQ(Pick(kPathList, Px(500, 450)), c.nearPicked ? near : far);
  }
}

TEST_F(SelectionTest, OnlyBoxesWithinTheSearchSquareAreConsidered) {
  // The search distance counts screen pixels: on a screen of two device
  // pixels to one it reaches twice as many of the drawing area's pixels.
  struct Case {
    // The limit is the search distance times the device pixel ratio, and it is inclusive: at 1.5 a
    // distance of 100 reaches 150 pixels, so a gap of 150 is found and 151 is not.
    int gap;  // from the click to the shape's left edge, device pixels
    int searchDist;
    bool found;
    double ratio = 1;
  } const cases[] = {{100, 100, true},      {101, 100, false},     {50, 50, true},
                     {51, 50, false},       {200, 100, true, 2.0}, {201, 100, false, 2.0},
                     {150, 100, true, 1.5}, {151, 100, false, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gap) + " " + std::to_string(c.searchDist) + " x" + std::to_string(c.ratio));
    view.frame.devicePixelRatio = c.ratio;
    ASSERT_TRUE(ResetObjectLists(L()));
    // The click's y of 450 falls within the square's 400 to 500, so the horizontal gap alone
    // decides.
    const ObjectHandle s = Square(kDesignList, 300 + c.gap, 400, 100, false);
    Paint();
    EXPECT_EQ(Pick(kDesignList, Px(300, 450), c.searchDist), c.found ? s : 0);
  }
  ASSERT_TRUE(ResetObjectLists(L()));
  EXPECT_EQ(Pick(kDesignList, Px(300, 450)), 0) << "an empty list";
}

TEST_F(SelectionTest, ABandSelectsTheShapesWhoseBoxesItHoldsEdgesIncluded) {
  struct Case {
    LogicalPoint a, b;
    // The square spans 300 to 600 both ways. The corners may come in any order, and a band that
    // merely overlaps the box, or lies inside it, selects nothing.
    bool selected;
  } const cases[] = {
      {{300, 300}, {600, 600}, true},  {{600, 600}, {300, 300}, true},  {{300, 600}, {600, 300}, true},
      {{299, 299}, {601, 601}, true},  {{301, 300}, {600, 600}, false}, {{300, 301}, {600, 600}, false},
      {{300, 300}, {599, 600}, false}, {{300, 300}, {600, 599}, false}, {{400, 400}, {500, 500}, false},
      {{0, 0}, {1000, 450}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " " + std::to_string(c.b.x) + "," +
                 std::to_string(c.b.y));
    ASSERT_TRUE(ResetObjectLists(L()));
    const ObjectHandle s = Square(kDesignList, 300, 300, 300, false);
    // Lies at 350 to 450, inside the band wherever the larger square is held, so its missing
    // OF_PAINTED is what keeps it out.
    const ObjectHandle unpainted = Square(kDesignList, 350, 350, 100, false);
    Paint();
    Rec(unpainted).Clear(OF_PAINTED);
    EXPECT_EQ(SelectInRectangle(L(), S().doc.layout.viewMatrix, c.a, c.b, services), c.selected);
    EXPECT_EQ(Has(s, OF_SELECTED), c.selected);
    EXPECT_FALSE(Has(unpainted, OF_SELECTED));
  }
  // Each wait begun must also be ended, including in the cases where the band held nothing.
  EXPECT_EQ(services.waitDepth, 0);
}

TEST_F(SelectionTest, ABandMeetsTheBoxesWhereTheViewMatrixPutsThem) {
  // A display scale of 2 halves the world; a mirrored job turns the box
  // over, so that its low corner comes out on the right: (400..700, 300..600).
  struct Case {
    const char* what;
    bool mirrored;
    double scale;
    LogicalPoint a, b;
    bool selected;
  } const cases[] = {
      {"display scale 2", false, 0.5, {150, 150}, {300, 300}, true},
      {"display scale 2, cut", false, 0.5, {150, 150}, {299, 300}, false},
      {"mirrored", true, 1, {700, 300}, {400, 600}, true},
      {"mirrored, cut", true, 1, {450, 300}, {650, 600}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ResetObjectLists(L()));
    const ObjectHandle s = Square(kDesignList, 300, 300, 300, false);
    Paint();
    // The matrix is passed straight to SelectInRectangle, and the document's own view matrix stays
    // as it was.
    Matrix m;
    MatIdentity(m);
    // Mirroring and then moving by 1000 sends x to 1000 - x, so 300 lands at 700 and 600 at 400.
    // The move has to follow the mirroring to give these numbers.
    if (c.mirrored) {
      MatMirror(m);
      MatTranslate(m, 1000, 0);
    }
    // At 0.5 the box from 300 to 600 becomes 150 to 300, which is why a band ending at x = 299
    // cuts it.
    MatScale(m, c.scale, c.scale);
    EXPECT_EQ(SelectInRectangle(L(), m, c.a, c.b, services), c.selected);
    EXPECT_EQ(Has(s, OF_SELECTED), c.selected);
  }
}

TEST_F(SelectionTest, PressAndReleaseFourPixelsApartPickFiveApartDrawABand) {
  // The band from (100, 100) reaches no shape; a pick there finds the square
  // at (150, 150) within the search square.
  // The pixels are the screen's: with two device pixels to one, 8 device
  // pixels are still a click.
  struct Case {
    // The limit holds for each axis by itself: (4, -4) is still a click though its diagonal is
    // about 5.7 pixels. It grows with the ratio, so at 2 a move of 8 is a click and 9 is a band.
    // The band to (260, 260) holds the square, which spans 150 to 250.
    int dx, dy;  // logical units, one a device pixel
    bool selected;
    double ratio = 1;
  } const cases[] = {{4, 0, true},       {0, 4, true},       {4, -4, true},
                     {-4, 4, true},      {5, 0, false},      {0, -5, false},
                     {-5, 0, false},     {0, 5, false},      {160, 160, true},  // a band round the square
                     {8, -8, true, 2.0}, {9, 0, false, 2.0}, {0, -9, false, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " x" + std::to_string(c.ratio));
    view.frame.devicePixelRatio = c.ratio;
    ASSERT_TRUE(ResetObjectLists(L()));
    const ObjectHandle s = Square(kDesignList, 150, 150, 100, false);
    Paint();
    // The menu and the repaint request outlive the loop's cases. Unless they are put back, a case
    // that selects nothing would see the state left by an earlier success.
    S().shell.menu.SetSelectionEntries(false);
    S().shell.repaintRequested = false;
    const long beepsBefore = Beeps();
    const ArtRepaint r = Drag(Px(100, 100), Px(100 + c.dx, 100 + c.dy));
    EXPECT_EQ(Has(s, OF_SELECTED), c.selected);
    EXPECT_EQ(r, c.selected ? ArtRepaint::kPartial : ArtRepaint::kNone);
    EXPECT_EQ(Beeps() - beepsBefore, c.selected ? 0 : 1);
    EXPECT_EQ(S().shell.menu.IsEnabled(cmd::kDelete), c.selected);
    EXPECT_EQ(S().shell.repaintRequested, c.selected);
  }
}

TEST_F(SelectionTest, AReleaseWithoutAPressDoesNothing) {
  Square(kDesignList, 150, 150, 100, false);
  Paint();
  // The point is the square's own corner, where a real click would pick it. With no press recorded
  // there is no pick, and no beep for a miss either.
  RubberBand band;
  EXPECT_FALSE(SelectToolDrag(band, Px(150, 150)));
  EXPECT_EQ(SelectToolRelease(band, S().doc, S().shell, services, view, 100, Px(150, 150)),
            ArtRepaint::kNone);
  EXPECT_TRUE(Selected(kDesignList).empty());
  EXPECT_EQ(Beeps(), 0);
}

// Two shapes cleaned out in one run, each also engraved on its own.
TEST_F(SelectionTest, ClickingAShapeOfACleanoutRunSelectsTheWholeRun) {
  const ObjectHandle s1 = Square(kDesignList, 0, 0, 100, false);
  const ObjectHandle s2 = Square(kDesignList, 300, 0, 100, false);
  const ObjectHandle s3 = Square(kDesignList, 600, 0, 100, false);
  // The click on s1 spreads through this group to s2, and from s2 to the engraving path e2 in
  // another group. Nothing links s3 to the run, so e3 stays unselected.
  const ObjectHandle clean = Group({s1, s2});
  const ObjectHandle engraveS2 = Group({s2});
  const ObjectHandle engraveS3 = Group({s3});
  const Handles run = {
      TypedPath(PT_CLEAN_LINE, s1, clean, 10, 10, 80), TypedPath(PT_CLEAN_FINISH, s1, clean, 5, 5, 90),
      TypedPath(PT_CLEAN_LINE, s2, clean, 310, 10, 80), TypedPath(PT_CLEAN_FINISH, s2, clean, 305, 5, 90)};
  const ObjectHandle e2 = TypedPath(PT_ENGRAVE, s2, engraveS2, 300, 0, 100);
  const ObjectHandle e3 = TypedPath(PT_ENGRAVE, s3, engraveS3, 600, 0, 100);
  Paint();

  ASSERT_EQ(Click(Px(0, 50)), ArtRepaint::kPartial);
  EXPECT_EQ(Selected(kDesignList), (Handles{s1, s2}));
  Handles paths = run;
  paths.push_back(e2);
  EXPECT_EQ(Selected(kPathList), paths);
  EXPECT_FALSE(Has(e3, OF_SELECTED));
  // The marks used while following the run must be gone from the groups afterwards, or they could
  // mislead the next walk.
  for (ObjectHandle g : {clean, engraveS2, engraveS3}) EXPECT_EQ(Grp(g).Flags() & (GF_MARK | GF_VISITED), 0);

  Paint();
  // The run is toggled as a whole: clicking s1 again also deselects s2 and e2.
  ASSERT_EQ(Click(Px(0, 50)), ArtRepaint::kPartial);
  EXPECT_TRUE(Selected(kDesignList).empty());
  EXPECT_TRUE(Selected(kPathList).empty());
}

TEST_F(SelectionTest, CleanoutRunsSharingAShapeFollowOneAnother) {
  const ObjectHandle s1 = Square(kDesignList, 0, 0, 100, false);
  const ObjectHandle s2 = Square(kDesignList, 300, 0, 100, false);
  const ObjectHandle s3 = Square(kDesignList, 600, 0, 100, false);
  const ObjectHandle first = Group({s1, s2});
  // The shape s2 is in both runs, so the selection travels from s1 through the first group to s2,
  // then through the second to s3, taking all four paths along.
  const ObjectHandle second = Group({s2, s3});
  TypedPath(PT_CLEAN_FINISH, s1, first, 5, 5, 90);
  TypedPath(PT_CLEAN_FINISH, s2, first, 305, 5, 90);
  TypedPath(PT_CLEAN_FINISH, s2, second, 310, 10, 80);
  TypedPath(PT_CLEAN_FINISH, s3, second, 605, 5, 90);
  Paint();
  Click(Px(0, 50));
  EXPECT_EQ(Selected(kDesignList), (Handles{s1, s2, s3}));
  EXPECT_EQ(Selected(kPathList).size(), 4u);
}

TEST_F(SelectionTest, SelectAllTakesEveryLiveRecordButTheMaterialBox) {
  const ObjectHandle s = Square(kDesignList, 0, 0, 100, false);
  const ObjectHandle gone = Square(kDesignList, 200, 0, 100, false);
  const ObjectHandle p = TypedPath(PT_MALE_BASIC, s, 0, 0, 0, 100);
  const ObjectHandle box = TypedPath(PT_MATERIAL_BOX, 0, 0, 0, 0, 1000);
  Rec(gone).Set(OF_DELETED);
  Paint();
  EXPECT_TRUE(SelectAll(L(), S().shell, services));
  EXPECT_EQ(Selected(kDesignList), (Handles{s}));
  EXPECT_EQ(Selected(kPathList), (Handles{p}));
  EXPECT_FALSE(Has(gone, OF_SELECTED));
  EXPECT_FALSE(Has(box, OF_SELECTED));
  EXPECT_TRUE(Has(s, OF_REDRAW));
  EXPECT_TRUE(S().shell.menu.IsEnabled(cmd::kDelete));
  EXPECT_EQ(Beeps(), 0);

  // Reversing must skip the material box as well; otherwise the box, being unselected, would now
  // become selected.
  ReverseSelection(L(), S().shell);
  EXPECT_TRUE(Selected(kDesignList).empty());
  EXPECT_TRUE(Selected(kPathList).empty());
  EXPECT_FALSE(Has(box, OF_SELECTED));
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kDelete));
  // With the shape selected and the path not, reversing swaps them, so the menu entry has to be
  // enabled on the strength of a path alone.
  Rec(s).Set(OF_SELECTED);
  ReverseSelection(L(), S().shell);
  EXPECT_EQ(Selected(kPathList), (Handles{p}));
  EXPECT_TRUE(S().shell.menu.IsEnabled(cmd::kDelete)) << "a path became selected";

  DeselectEverything(L(), S().shell);
  EXPECT_TRUE(Selected(kPathList).empty());
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kDelete));
}

TEST_F(SelectionTest, SelectAllBeepsWithNothingToSelect) {
  // The entries start enabled, so finding them disabled shows that the failed SelectAll turned
  // them off itself.
  S().shell.menu.SetSelectionEntries(true);
  EXPECT_FALSE(SelectAll(L(), S().shell, services));
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kDelete));
  EXPECT_EQ(Beeps(), 1);
  // A list holding nothing but a deleted record counts as empty: it brings a second beep and false
  // again.
  Rec(Square(kDesignList, 0, 0, 100, false)).Set(OF_DELETED);
  EXPECT_FALSE(SelectAll(L(), S().shell, services));
  EXPECT_EQ(Beeps(), 2);
}

}  // namespace
}  // namespace orv
