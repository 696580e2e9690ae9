/*
 * Drives the move tool through its free functions: marking highlights, collecting feedback
 * outlines, transforming and clipping them, then starting, dragging and finishing a move. The
 * fixture's Move runs a whole gesture on one MoveDrag and the shell's move transform, and the
 * tests then read the records, menu and layout flags it leaves behind. StartMove has to come
 * first, because it commits earlier edits, resets the transform and collects the outlines that the
 * later steps use. A finished move leaves a moved copy flagged as new and keeps the original as a
 * deleted record, which is what Undo brings back.
 */
#include "views/move_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art_fixture.h"
#include "edit/editing.h"
#include "model/record_nodes.h"
#include "support/zoom_depth.h"

namespace orv {
namespace {

using testing::Handles;

// Compared with exact double equality, so it suits only coordinates that a record's scale stores
// without rounding. The far move test compares within a tolerance instead.
struct WorldXY {
  double x, y;
  bool operator==(const WorldXY&) const = default;
};

class MoveToolTest : public testing::ArtTest {
 protected:
  // The records' points in world units, node by node.
  std::vector<WorldXY> Points(ObjectHandle h) {
    std::vector<WorldXY> out;
    RecordRef r = Rec(h);
    for (const Node& n : ReadNodes(H().Bytes(h)))
      out.push_back({n.x * r.XScale() + r.XOffset(), n.y * r.YScale() + r.YOffset()});
    return out;
  }
  bool Marked(ObjectHandle h) { return (Rec(h).Attr() & AM_MARK) != 0; }
  // The one live record added since the last commit.
  ObjectHandle NewOne(uint16_t kind) {
    Handles out;
    for (ObjectHandle h : Live(kind))
      if (Has(h, OF_NEW)) out.push_back(h);
    // A wrong count fails the test without stopping it, so an empty result has to yield 0 rather
    // than read front() of an empty list.
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? 0 : out.front();
  }
  // A whole move: pressed at `from`, the mouse at `to`, the transform as
  // `turn` leaves it, pressed again.
  ArtRepaint Move(PixelPoint from, PixelPoint to, int angle = 0, int xFactor = 1, int yFactor = 1) {
    // StartMove sets the angle back to 0 and the factors to 1, so the case's own values can be
    // written only after it and before FinishMove reads them.
    StartMove(drag, S().shell.move, S().doc, S().shell, services, view, from);
    drag.phase = MovePhase::kDragging;  // as the art window's paint leaves it
    MoveToolMouseMove(drag, S().shell.move, to);
    S().shell.move.angleDegrees = angle;
    S().shell.move.xFactor = xFactor;
    S().shell.move.yFactor = yFactor;
    return FinishMove(drag, S().shell.move, S().doc, S().shell, services, view);
  }
  // Zoomed, the commits leave the layout (and so the identity view matrix)
  // as it is.
  void Zoom() { test::SetZoomDepth(S().shell.zoom, 1); }

  // Carries the phase and the collected outlines from StartMove to FinishMove. A finished move
  // leaves it idle and without points.
  MoveDrag drag;
};

// Each case gives one path a type and state and checks which records get the mark. A selected
// engrave pass marks only its source shape, a male finish marks the shape and itself, a clean line
// marks only itself, and a drill marks nothing.
TEST_F(MoveToolTest, HighlightsMarkTheSourcesAndTheFinishAndCleanoutPathsOfTheSelection) {
  struct Case {
    const char* what;
    uint8_t type;
    bool selected, deleted;
    bool shapeMarked, pathMarked, basicOfTheRunMarked;
  } const cases[] = {
      {"engrave", PT_ENGRAVE, true, false, true, false, false},
      {"male basic", PT_MALE_BASIC, true, false, true, false, false},
      {"male finish", PT_MALE_FINISH, true, false, true, true, false},
      {"female lip finish", PT_FEMALE_LIP_FINISH, true, false, true, true, false},
      {"clean line", PT_CLEAN_LINE, true, false, false, true, false},
      {"clean finish", PT_CLEAN_FINISH, true, false, false, true, false},
      {"male shoulder", PT_MALE_LIP_ROUGH, true, false, true, false, true},
      {"drill", PT_DRILL, true, false, false, false, false},
      {"not selected", PT_MALE_FINISH, false, false, false, false, false},
      {"deleted", PT_MALE_FINISH, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ResetObjectLists(L()));
    // Both shapes are unselected, so a mark on them can come only from the path made from them.
    const ObjectHandle shape = Square(kDesignList, 0, 0, 100, false);
    const ObjectHandle otherShape = Square(kDesignList, 200, 0, 100, false);
    const ObjectHandle run = Group({shape, otherShape});
    const ObjectHandle otherRun = Group({shape});
    const ObjectHandle path = TypedPath(c.type, shape, run, 0, 0, 100, c.selected);
    if (c.deleted) Rec(path).Set(OF_DELETED);
    // The three basic passes tell the shoulder rule apart: this one shares both shape and group
    // with the path, the next differs only in group and the last only in shape. Only a pass that
    // matches on both counts may be marked.
    const ObjectHandle basic = TypedPath(PT_MALE_INLAY_BASIC, shape, run, 0, 0, 120);
    const ObjectHandle basicOtherRun = TypedPath(PT_MALE_BASIC, shape, otherRun, 0, 0, 120);
    const ObjectHandle basicOtherShape = TypedPath(PT_MALE_BASIC, otherShape, run, 200, 0, 120);

    MarkMoveHighlights(L());
    EXPECT_EQ(Marked(shape), c.shapeMarked);
    EXPECT_EQ(Marked(path), c.pathMarked);
    EXPECT_EQ(Marked(basic), c.basicOfTheRunMarked);
    EXPECT_FALSE(Marked(basicOtherRun));
    EXPECT_FALSE(Marked(basicOtherShape));
    EXPECT_FALSE(Marked(otherShape));

    ClearMoveHighlights(L());
    for (ObjectHandle h : {shape, path, basic}) EXPECT_FALSE(Marked(h));
  }
}

TEST_F(MoveToolTest, TheFeedbackHoldsTheSelectedVisibleOutlinesThatAreNotHighlights) {
  const ObjectHandle shape = Square(kDesignList, 0, 0, 100, true);
  // Selected but made invisible below, so selection alone must not bring an outline into the
  // feedback.
  const ObjectHandle hidden = Square(kDesignList, 300, 0, 100, true);
  Square(kDesignList, 600, 0, 100, false);
  Rec(hidden).Clear(OF_VISIBLE);
  const ObjectHandle g = Group({shape});
  TypedPath(PT_MALE_BASIC, shape, g, 100, 200, 300, true);
  TypedPath(PT_MALE_FINISH, shape, g, 0, 600, 100, true);
  MarkMoveHighlights(L());
  // Marking has to come first, since the collection skips records that carry the mark. Five points
  // remain: the four corners of the basic square and its start again.
  const MoveFeedback f = CollectMoveFeedback(S().doc, view);
  // Only the basic pass: its shape and the finish pass are highlights.
  EXPECT_EQ(f.counts, (std::vector<uint32_t>{5}));
  EXPECT_EQ(f.points,
            (std::vector<LogicalPoint>{{100, 200}, {400, 200}, {400, 500}, {100, 500}, {100, 200}}));
}

// Points turn and mirror as offsets from the press point, and the mouse's travel is added. At 30
// degrees the offset (100, 60) becomes (56.6, 101.96), which lands on (556, 601) because fractions
// are dropped, not rounded.
TEST_F(MoveToolTest, TheFeedbackIsCarriedTurnedAndMirroredAboutThePressPoint) {
  const MoveFeedback f{{{500, 500}, {600, 500}, {600, 560}}, {3}};
  struct Case {
    const char* what;
    PixelPoint current;
    int angle, xFactor, yFactor;
    std::vector<PointXY> expected;
  } const cases[] = {
      {"still", Px(500, 500), 0, 1, 1, {{500, 500}, {600, 500}, {600, 560}}},
      {"carried", Px(520, 510), 0, 1, 1, {{520, 510}, {620, 510}, {620, 570}}},
      {"quarter turn", Px(500, 500), 90, 1, 1, {{500, 500}, {500, 600}, {440, 600}}},
      {"30 degrees, truncated", Px(500, 500), 30, 1, 1, {{500, 500}, {586, 550}, {556, 601}}},
      {"mirrored in x", Px(500, 500), 0, -1, 1, {{500, 500}, {400, 500}, {400, 560}}},
      {"mirrored in y", Px(500, 500), 0, 1, -1, {{500, 500}, {600, 500}, {600, 440}}},
      {"turned, then mirrored", Px(500, 500), 90, -1, 1, {{500, 500}, {500, 600}, {560, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTransform t;
    t.press = Px(500, 500);
    t.current = c.current;
    t.angleDegrees = c.angle;
    t.xFactor = c.xFactor;
    t.yFactor = c.yFactor;
    const auto lines = MovedFeedbackLines(f, t, view);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.expected);
  }
}

TEST_F(MoveToolTest, TheMovedFeedbackIsClippedToTheView) {
  // The first outline leaves the view at x = 1000, runs outside and comes back, so it yields two
  // separate lines. The second lies wholly beyond that edge and yields none, not even an empty
  // entry.
  const MoveFeedback f{{{900, 500}, {1100, 500}, {1100, 600}, {900, 600}, {1200, 0}, {1300, 100}}, {4, 2}};
  MoveTransform t;
  t.press = t.current = Px(500, 500);
  const auto lines = MovedFeedbackLines(f, t, view);
  EXPECT_EQ(lines, (std::vector<std::vector<PointXY>>{{{900, 500}, {1000, 500}}, {{1000, 600}, {900, 600}}}));
}

TEST_F(MoveToolTest, StartingAMoveCommitsAndCollectsTheSelection) {
  const ObjectHandle shape = Square(kDesignList, 100, 100, 100, true);
  const ObjectHandle gone = Square(kDesignList, 500, 500, 100, true);
  Rec(gone).Set(OF_DELETED);
  Zoom();
  // Undo is enabled and the transform left turned and mirrored beforehand, so the checks below can
  // see that StartMove itself disables the one and resets the other.
  S().shell.menu.SetUndo(true);
  S().shell.move.angleDegrees = 30;
  S().shell.move.xFactor = -1;

  EXPECT_EQ(StartMove(drag, S().shell.move, S().doc, S().shell, services, view, Px(150, 150)),
            ArtRepaint::kFull);
  EXPECT_EQ(List(kDesignList), (Handles{shape})) << "the commit freed the deleted shape";
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kUndo));
  EXPECT_EQ(drag.phase, MovePhase::kStarting);
  EXPECT_EQ(drag.feedback.counts, (std::vector<uint32_t>{5})) << "the path; its shape is a highlight";
  EXPECT_FALSE(Marked(shape)) << "the marks go once the feedback is collected";
  // A reference, so the mouse move further down shows through it as well.
  const MoveTransform& t = S().shell.move;
  EXPECT_EQ(t.angleDegrees, 0);
  EXPECT_EQ(t.xFactor, 1);
  EXPECT_EQ(t.press, Px(150, 150));
  EXPECT_EQ(t.current, Px(150, 150));
  EXPECT_EQ(services.waitDepth, 0);

  EXPECT_TRUE(MoveToolMouseMove(drag, S().shell.move, Px(160, 170)));
  EXPECT_EQ(t.current, Px(160, 170));

  MoveDrag idle;
  MoveTransform untouched;
  EXPECT_FALSE(MoveToolMouseMove(idle, untouched, Px(10, 10)));
  EXPECT_EQ(untouched.current, PixelPoint{});
  EXPECT_EQ(untouched.lastMouse, Px(10, 10)) << "the move keys start from it";
}

// 2 logical units a pixel and a display scale of 4: a pixel is 8 world units.
TEST_F(MoveToolTest, TheMoveIsTakenToWorldUnitsThroughTheViewAndTheViewMatrix) {
  const ObjectHandle shape = Square(kDesignList, 400, 400, 400, true);
  Zoom();
  // Half the viewport size for the same logical extent gives the 2 logical units a pixel. The 0.25
  // scale in the view matrix, inverted, gives the factor of 4.
  view.viewportWidth = view.viewportHeight = 500;
  MatIdentity(S().doc.layout.viewMatrix);
  MatScale(S().doc.layout.viewMatrix, 0.25, 0.25);
  MatInvert(S().doc.layout.viewMatrix, S().doc.layout.viewInverse);

  // The mouse goes 10 pixels right and 5 up, which is 80 and 40 world units. Pixel y grows
  // downwards and world y upwards, so the box 400 to 800 becomes 480 to 880 in x and 440 to 840 in
  // y.
  EXPECT_EQ(Move({100, 400}, {110, 395}), ArtRepaint::kPartial);
  const ObjectHandle copy = NewOne(kDesignList);
  EXPECT_NE(copy, shape);
  EXPECT_TRUE(Has(shape, OF_DELETED));
  const WorldBox b = Box(copy);
  EXPECT_EQ((std::vector<int32_t>{b.minX, b.minY, b.maxX, b.maxY}),
            (std::vector<int32_t>{480, 440, 880, 840}));
  // While zoomed, the finish puts off the new layout, which goes with the partial repaint. The
  // unzoomed move in the Undo test gets a full repaint and no deferral.
  EXPECT_TRUE(S().shell.relayoutDeferred);
}

// A shape and an open path made from it, mirrored or turned about the
// press point at (100, 100) and left there.
TEST_F(MoveToolTest, MirroringReversesTheMovedPathsAHalfTurnDoesNot) {
  struct Case {
    const char* what;
    int angle, xFactor, yFactor;
    std::vector<WorldXY> path;  // the moved copy's points, node by node
  } const cases[] = {
      {"mirrored in x", 0, -1, 1, {{-100, 200}, {-100, 100}, {100, 100}}},
      {"mirrored in y", 0, 1, -1, {{300, 0}, {300, 100}, {100, 100}}},
      {"both factors: a half turn", 0, -1, -1, {{100, 100}, {-100, 100}, {-100, 0}}},
      {"half turn", 180, 1, 1, {{100, 100}, {-100, 100}, {-100, 0}}},
      {"quarter turn", 90, 1, 1, {{100, 100}, {100, 300}, {0, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ResetObjectLists(L()));
    Zoom();
    const ObjectHandle shape = Square(kDesignList, 100, 100, 100, true);
    Outline o;
    o.start = {100, 100};
    o.segments = {{false, {}, {}, {300, 100}}, {false, {}, {}, {300, 200}}};
    const ObjectHandle path = BuildRecord(H(), {o}, PT_ENGRAVE, OF_VISIBLE | OF_SELECTED, CONTOUR_OPEN);
    ASSERT_TRUE(AppendToList(L(), kPathList, path));
    // The path names the original shape as its source. The copy must name the copied shape
    // instead, or it would hang on a record that is now deleted.
    Rec(path).SetSource(shape);

    Move(Px(100, 100), Px(100, 100), c.angle, c.xFactor, c.yFactor);
    const ObjectHandle copy = NewOne(kPathList);
    EXPECT_EQ(Points(copy), c.path);
    EXPECT_EQ(Rec(copy).Source(), NewOne(kDesignList)) << "the copy belongs to the moved shape";
    EXPECT_EQ(Points(path), (std::vector<WorldXY>{{100, 100}, {300, 100}, {300, 200}})) << "kept for Undo";
  }
}

// Carried 31 000 units, the curve's end no longer fits the 16-bit locals of
// its scale: the record becomes coarser halfway through its points.
TEST_F(MoveToolTest, AFarMoveKeepsClosedCurvedOutlinesWholeAndInPlace) {
  Zoom();
  Outline o;
  o.start = {0, 0};
  o.closed = true;
  o.segments = {{true, {500, 1000}, {1500, 1000}, {2000, 0}}, {false, {}, {}, {0, 0}}};
  const ObjectHandle shape = BuildRecord(H(), {o}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, CONTOUR_INNER);
  ASSERT_TRUE(AppendToList(L(), kDesignList, shape));
  const double scaleBefore = Rec(shape).XScale();
  MatIdentity(S().doc.layout.viewMatrix);
  // At a scale of 0.01 one logical unit is 100 world units, so a drag of 310 carries the shape 31
  // 000.
  MatScale(S().doc.layout.viewMatrix, 0.01, 0.01);
  MatInvert(S().doc.layout.viewMatrix, S().doc.layout.viewInverse);
  Move(Px(0, 0), Px(310, 0));

  const ObjectHandle copy = NewOne(kDesignList);
  RecordRef r = Rec(copy);
  const double sx = r.XScale(), sy = r.YScale();
  EXPECT_GT(sx, scaleBefore);
  const std::vector<Node> nodes = ReadNodes(H().Bytes(copy));
  ASSERT_EQ(nodes.size(), 3u);
  // The start is stored before the scale changes and the closing point after it. Unless the
  // earlier points are converted to the coarser scale, the two would differ and the outline would
  // no longer close.
  EXPECT_EQ(nodes.front().x, nodes.back().x);
  EXPECT_EQ(nodes.front().y, nodes.back().y);
  EXPECT_EQ(nodes.front().flags & NF_CONTOUR_MASK, CONTOUR_INNER);
  auto world = [&](int16_t x, int16_t y) { return WorldXY{x * sx + r.XOffset(), y * sy + r.YOffset()}; };
  const struct {
    WorldXY actual, expected;
  } points[] = {{world(nodes[0].x, nodes[0].y), {31000, 0}},
                {world(nodes[1].c1x, nodes[1].c1y), {31500, 1000}},
                {world(nodes[1].c2x, nodes[1].c2y), {32500, 1000}},
                {world(nodes[1].x, nodes[1].y), {33000, 0}}};
  for (const auto& p : points) {
    // A stored coordinate is a whole number of scale steps, so one step is the tolerance. The
    // control points are checked too, because they need the same conversion as the end points.
    EXPECT_NEAR(p.actual.x, p.expected.x, sx);
    EXPECT_NEAR(p.actual.y, p.expected.y, sy);
  }
  const WorldBox b = Box(copy);
  EXPECT_NEAR(b.minX, 31000, sx);
  EXPECT_NEAR(b.maxX, 33000, sx);
}

TEST_F(MoveToolTest, TheFinishedMoveIsAnEditThatUndoTakesBack) {
  const ObjectHandle shape = Square(kDesignList, 100, 100, 100, true);
  const ObjectHandle g = Group({shape});
  const ObjectHandle path = TypedPath(PT_MALE_BASIC, shape, g, 50, 50, 200, true);
  const ObjectHandle finish = TypedPath(PT_MALE_FINISH, shape, g, 60, 60, 180, true);
  const std::vector<WorldXY> shapeBefore = Points(shape), pathBefore = Points(path);
  // Brings the extents up to date before the left edge is noted, so the later comparison measures
  // the move alone.
  RecomputeExtentsAndLayout(S().doc);
  const int32_t leftBefore = S().doc.extents.worldXMin;

  // Made without Zoom, so the finish lays out at once and the view matrix may differ from
  // identity. The test therefore asks only that the left edge moved right, not by how much.
  EXPECT_EQ(Move(Px(100, 100), Px(400, 100)), ArtRepaint::kFull);
  EXPECT_EQ(S().shell.lastUndoableCommand, cmd::kMoveTool);
  EXPECT_TRUE(S().shell.menu.IsEnabled(cmd::kUndo));
  EXPECT_EQ(S().shell.documentChanged, 1);
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kDelete));
  EXPECT_FALSE(S().shell.relayoutDeferred);
  EXPECT_GT(S().doc.extents.worldXMin, leftBefore) << "extents recomputed at once";
  EXPECT_TRUE(Selected(kDesignList).empty());
  EXPECT_TRUE(Selected(kPathList).empty());
  for (ObjectHandle h : Live(kPathList)) EXPECT_FALSE(Marked(h));
  for (ObjectHandle h : Live(kDesignList)) EXPECT_FALSE(Marked(h));
  EXPECT_EQ(Live(kDesignList).size(), 1u);
  EXPECT_EQ(Live(kPathList).size(), 2u);
  EXPECT_EQ(drag.phase, MovePhase::kIdle);
  EXPECT_TRUE(drag.feedback.points.empty());
  EXPECT_EQ(S().shell.move.xFactor, 1);

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, services));
  // The original handles are live again, not fresh copies of them, and the moved copies no longer
  // count as live.
  EXPECT_EQ(Live(kDesignList), (Handles{shape}));
  EXPECT_EQ(Live(kPathList), (Handles{path, finish}));
  EXPECT_EQ(Points(shape), shapeBefore);
  EXPECT_EQ(Points(path), pathBefore);
  EXPECT_EQ(S().shell.documentChanged, 0);
}

}  // namespace
}  // namespace orv
