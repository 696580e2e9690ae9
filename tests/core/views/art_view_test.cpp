/*
 * Checks the art window's view: how logical units map to pixels, how the drawing area is fitted
 * into the main window, and how zooming, scrolling and the wheel change what is shown. An ArtView
 * carries the shown rectangle and the fitted area, while a ZoomHistory beside it keeps the earlier
 * views and decides whether the view counts as zoomed. Tests fit the view to a made-up window
 * frame first, because later zooms and layout updates refit it without being given the frame
 * again. The last tests cover the walk that turns a record into polylines for drawing.
 */
#include "views/art_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/menu_state.h"
#include "layout/job_layout.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "views/record_polylines.h"

namespace orv {
namespace {

TEST(ArtMapping, IsIsotropicWithYUpAndTheOriginAtTheBottomLeft) {
  ArtView v;
  v.view = {100, 200, 1000, 500};
  v.viewportWidth = 500;
  v.viewportHeight = 400;  // the width limits: 2 logical units a pixel
  // Across, 1000 units on 500 pixels need 2 a pixel; upwards, 500 on 400 need just 1.25. The
  // larger figure serves both ways, so the whole view fits and nothing is distorted.
  EXPECT_DOUBLE_EQ(LogicalPerPixel(v), 2.0);
  EXPECT_EQ(LogicalToDevice(v, 100, 200), (PointXY{0, 400}));
  // The height is counted up from the bottom: (450 - 200) / 2 = 125 pixels above 400 gives 275.
  EXPECT_EQ(LogicalToDevice(v, 1100, 450), (PointXY{500, 275}));
  EXPECT_EQ(DeviceToLogical(v, 500, 275), (LogicalPoint{1100, 450}));
}

// A main window of 1000 x 800 with a palette, rulers, a status line, a
// frame, borders and scroll bars: the drawing area may take 900 x 768 of it
// (884 x 752 while zoomed), from x 90 and y 17.
ArtFrame Frame(double ratio = 1) {
  ArtFrame f;
  // The width left is 1000 less 60 for the palette, 20 for the ruler and 20 for frames and
  // borders. The height is 800 less 16 for the ruler, 14 for the status line and 2 for borders.
  f.clientWidth = 1000, f.clientHeight = 800;
  f.paletteWidth = 60, f.yRulerWidth = 20, f.xRulerHeight = 16, f.fontHeight = 14;
  f.frameWidth = 4, f.borderWidth = 1, f.borderHeight = 1;
  f.vScrollWidth = 16, f.hScrollHeight = 16;
  f.devicePixelRatio = ratio;
  return f;
}

TEST(FitArtViewport, TheLimitingSideFillsAndTheOtherIsCentred) {
  // `areaW` to `bottom` are in ordinary pixels, `viewportW` and `viewportH` in device pixels,
  // which is why the high-density case doubles those two alone. In the wide case the area is 300
  // high and is centred in 768: 17 + (768 - 300) / 2 + 300 = 551 for its bottom. In the tall case
  // 6000 / 768 = 7.8125 units a pixel is rounded to a pixel size of 8, while `pixelInches` keeps
  // the fraction: (7.8125 + 7.8125 + 1) * 0.0005 = 0.0083125.
  struct Case {
    const char* name;
    ViewRect view;
    bool zoomed;
    double ratio;
    int areaW, areaH, left, bottom, viewportW, viewportH, pixelSize;
    double pixelInches;
  };
  const Case cases[] = {
      {"wide: the width limits", {0, 0, 9000, 3000}, false, 1, 900, 300, 90, 551, 900, 300, 10, 0.0105},
      {"tall: the height limits", {0, 0, 3000, 6000}, false, 1, 384, 768, 348, 785, 384, 768, 8, 0.0083125},
      {"zoomed: room for the scroll bars",
       {0, 0, 9000, 3000},
       true,
       1,
       884,
       294,
       90,
       540,
       884,
       294,
       10,
       (3000.0 / 294 + 9000.0 / 884 + 1) * 0.0005},
      {"a high-density screen: twice the pixels",
       {0, 0, 9000, 3000},
       false,
       2,
       900,
       300,
       90,
       551,
       1800,
       600,
       5,
       0.0055},
  };
  for (const Case& c : cases) {
    ArtView v;
    v.view = c.view;
    FitArtViewport(v, Frame(c.ratio), c.zoomed);
    EXPECT_EQ(v.areaWidth, c.areaW) << c.name;
    EXPECT_EQ(v.areaHeight, c.areaH) << c.name;
    EXPECT_EQ(v.placeLeft, c.left) << c.name;
    EXPECT_EQ(v.placeBottom, c.bottom) << c.name;
    EXPECT_EQ(v.viewportWidth, c.viewportW) << c.name;
    EXPECT_EQ(v.viewportHeight, c.viewportH) << c.name;
    EXPECT_EQ(v.pixelSize, c.pixelSize) << c.name;
    EXPECT_DOUBLE_EQ(v.pixelInches, c.pixelInches) << c.name;
    EXPECT_GE(ArtAreaTop(v), 17) << c.name << ": never above the ruler";
  }
}

TEST(FitArtViewport, AMouseOnAHighDensityScreenMapsAsOnAnOrdinaryOne) {
  ArtView ordinary, dense;
  ordinary.view = dense.view = {-500, 100, 9000, 3000};
  FitArtViewport(ordinary, Frame(1), false);
  FitArtViewport(dense, Frame(2), false);
  EXPECT_EQ(AreaToLogical(ordinary, 450, 150), AreaToLogical(dense, 450, 150));
  // The mouse position is in ordinary pixels, with y counted from the top of the area: 450 * 10 -
  // 500 = 4000 across and (300 - 150) * 10 + 100 = 1600 up.
  EXPECT_EQ(AreaToLogical(dense, 450, 150), (LogicalPoint{4000, 1600}));
}

// A job of a w x h inch design at (1, 1), start and end bottom left.
std::unique_ptr<Document> Job(double w, double h) {
  auto doc = std::make_unique<Document>();
  RoutingParams& p = doc->routing;
  p.xmin = 1, p.ymin = 1, p.xmax = 1 + w, p.ymax = 1 + h;
  p.width = w, p.height = h;
  // Without gaps, overlap or border the job is exactly as large as the design, which keeps the
  // expected sizes simple.
  p.xgap = p.ygap = p.overlap = p.border = 0;
  p.SetFlag(LayoutFlags::kStart, kBottomLeft);
  p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
  // Builds from the routing values, so it has to come after all of them are set.
  BuildJobLayout(*doc);
  return doc;
}

TEST(ArtView, ShowsTheWholeJobOneWorldUnitALogicalUnitUntilTheJobIsTooLarge) {
  struct Case {
    double inches;
    double logicalPerWorld;
  };
  // 30 inches and the margin fit 16 bits; 31 do not.
  const Case cases[] = {{30, 1.0}, {31, 32767.0 / 33480.0}};
  // The margin is 4 percent of the width on both sides. A 30 inch job takes 30000 * 1.08 = 32400
  // units and stays below 32767; 31 inches take 33480 and are scaled down by 32767 / 33480.
  for (const Case& c : cases) {
    auto doc = Job(c.inches, 1);
    ArtView v;
    FitArtViewport(v, Frame(), false);
    UpdateArtView(v, doc->layout, ZoomHistory{});
    EXPECT_EQ(v.view, LayoutDisplayView(doc->layout)) << c.inches;
    // The design's far corner: the job's, at its width in world units.
    double x = (1 + c.inches) * 1000, y = 2000;
    // The matrix takes world units to logical ones and moves the job's corner to 0, so the
    // design's own offset of one inch drops out of the expected values.
    MatApply(doc->layout.viewMatrix, x, y);
    EXPECT_NEAR(x, c.inches * 1000 * c.logicalPerWorld, 1e-6) << c.inches;
    EXPECT_NEAR(y, 1000 * c.logicalPerWorld, 1e-6) << c.inches;
    const PointXY far = LogicalToDevice(v, x, y);
    const PointXY near = LogicalToDevice(v, 0, 0);
    // The comparisons are strict because the margin has to leave room around the job. Device y
    // grows downwards, so the far corner is checked against the top and the near one against the
    // bottom.
    EXPECT_GT(near.x, 0) << c.inches;
    EXPECT_LT(far.x, v.viewportWidth) << c.inches;
    EXPECT_GT(far.y, 0) << c.inches;
    EXPECT_LT(near.y, v.viewportHeight) << c.inches;
  }
}

TEST(ArtView, ARebuiltLayoutReplacesTheViewUnlessZoomed) {
  auto doc = Job(10, 5);
  ArtView v;
  FitArtViewport(v, Frame(), false);
  ZoomHistory zoom;
  UpdateArtView(v, doc->layout, zoom);
  const ViewRect before = v.view;

  doc->routing.hscale = 2;
  BuildJobLayout(*doc);
  UpdateArtView(v, doc->layout, zoom);
  EXPECT_EQ(v.view, LayoutDisplayView(doc->layout));
  EXPECT_NE(v.view, before);

  const ViewRect zoomedIn{100, 100, 2000, 1000};
  // Pushing the old view is what makes the history count as zoomed; without it the next update
  // would replace the view by the layout's.
  zoom.PushView(v.view);
  SetArtView(v, zoomedIn, true);
  doc->routing.hscale = 1;
  BuildJobLayout(*doc);
  UpdateArtView(v, doc->layout, zoom);
  EXPECT_EQ(v.view, zoomedIn) << "a zoomed view stays";
  // 884 is the 900 pixels of the unzoomed area less 16 for the scroll bar.
  EXPECT_EQ(v.areaWidth, 884) << "and keeps room for its scroll bars";
}

// An art view of `r` in the frame above.
ArtView ViewOf(ViewRect r) {
  ArtView v;
  v.view = r;
  FitArtViewport(v, Frame(), false);
  return v;
}

TEST(ZoomTool, ABandMoreThanAHundredUnitsBothWaysBecomesTheView) {
  struct Case {
    LogicalPoint to;
    bool zooms;
    ViewRect view;
  };
  // A side of exactly 100 is too short, as in the first three cases, where one side measures 100
  // and the other 400 or 500. 101 each way is enough. The new view starts at the band's lower left
  // corner wherever the drag began: from (1000, 1000) to (3000, 200) gives an origin of (1000,
  // 200) and a size of 2000 x 800.
  const Case cases[] = {
      {{1100, 1500}, false, {}},
      {{1500, 1100}, false, {}},
      {{900, 500}, false, {}},
      {{1101, 1101}, true, {1000, 1000, 101, 101}},
      {{899, 899}, true, {899, 899, 101, 101}},
      {{3000, 200}, true, {1000, 200, 2000, 800}},
  };
  for (const Case& c : cases) {
    const ViewRect start{0, 0, 10000, 8000};
    ArtView v = ViewOf(start);
    ZoomHistory zoom;
    SetZoomAnchor(v, {1000, 1000});
    EXPECT_EQ(CompleteZoom(v, zoom, c.to), c.zooms) << c.to.x << "," << c.to.y;
    // The anchor is dropped even when the band was too small, so a new one must be set before
    // another try.
    EXPECT_FALSE(v.zoomAnchor) << "the band goes either way";
    EXPECT_EQ(v.view, c.zooms ? c.view : start) << c.to.x << "," << c.to.y;
    EXPECT_EQ(zoom.Depth(), c.zooms ? 1u : 0u);
  }
  ArtView v = ViewOf({0, 0, 10000, 8000});
  ZoomHistory zoom;
  EXPECT_FALSE(CompleteZoom(v, zoom, {5000, 5000})) << "no anchor, no band";
}

TEST(ZoomTool, TheTenthZoomIsNotKeptAndNineZoomBacksReturnToTheStart) {
  ArtView v = ViewOf({0, 0, 32000, 16000});
  ZoomHistory zoom;
  std::vector<ViewRect> before;
  for (int i = 0; i < 10; ++i) {
    before.push_back(v.view);
    // Moving the anchor 10 units in gives every view a new origin as well as a new size, so no two
    // saved views can be confused.
    const LogicalPoint a{v.view.originX + 10, v.view.originY + 10};
    SetZoomAnchor(v, a);
    // Three quarters a time leaves about 1800 x 900 after ten zooms, still well above the smallest
    // band allowed.
    ASSERT_TRUE(CompleteZoom(v, zoom, {a.x + v.view.extentX * 3 / 4, a.y + v.view.extentY * 3 / 4})) << i;
  }
  EXPECT_EQ(zoom.Depth(), 9u);
  const ViewRect tenth = v.view;
  EXPECT_NE(tenth, before[9]);
  // The history holds `before[0]` to `before[8]`. The tenth zoom took place but the view it
  // started from was not kept, so the first step back skips `before[9]`.
  for (int i = 8; i >= 0; --i) {
    ASSERT_TRUE(ZoomBack(v, zoom));
    EXPECT_EQ(v.view, before[static_cast<size_t>(i)]) << i;
  }
  EXPECT_FALSE(zoom.Zoomed());
  EXPECT_FALSE(ZoomBack(v, zoom)) << "a tenth zoom back does nothing";
  EXPECT_EQ(v.view, before[0]);
}

TEST(ZoomTool, TheUnzoomedViewIsSavedOnceAndRestoredByUnzoom) {
  const ViewRect start{0, 0, 10000, 8000};
  ArtView v = ViewOf(start);
  ZoomHistory zoom;
  MenuState menu;
  EnterZoomTool(v, menu);
  EXPECT_TRUE(menu.IsChecked(cmd::kZoomView));
  SetZoomAnchor(v, {0, 0});
  ASSERT_TRUE(CompleteZoom(v, zoom, {5000, 4000}));
  // Entered again while zoomed, the tool must not save the current view, or Unzoom would return to
  // the zoomed one.
  EnterZoomTool(v, menu);
  SetZoomAnchor(v, {100, 100});
  LeaveZoomTool(v, menu);
  EXPECT_FALSE(menu.IsChecked(cmd::kZoomView));
  EXPECT_FALSE(v.zoomAnchor) << "leaving drops the band";
  EXPECT_EQ(v.unzoomed, start) << "saved on the first entry only";
  EXPECT_TRUE(Unzoom(v, zoom));
  EXPECT_EQ(v.view, start);
  EXPECT_FALSE(v.unzoomed);
  // Unzoom has used up the saved view, so a second call finds nothing to restore.
  EXPECT_FALSE(Unzoom(v, zoom));
}

TEST(ArtMouse, FollowsMovesOfMoreThanAPixelInsideTheView) {
  ArtView v = ViewOf({0, 0, 9000, 3000});  // 10 logical units a pixel
  ASSERT_EQ(v.pixelSize, 10);
  // A move counts once it exceeds the pixel size of 10 in either direction, measured from the last
  // position followed and not from the last one reported. (10, 5) is therefore ignored, and (11,
  // 0) is still compared with the start.
  EXPECT_FALSE(TrackArtMouse(v, {10, 5}));
  EXPECT_TRUE(TrackArtMouse(v, {11, 0}));
  EXPECT_EQ(v.mouse, (LogicalPoint{11, 0}));
  EXPECT_TRUE(TrackArtMouse(v, {11, 22}));
  EXPECT_FALSE(TrackArtMouse(v, {9500, 22})) << "outside the view";
  // The rejected point leaves the last followed position in place.
  EXPECT_EQ(v.mouse, (LogicalPoint{11, 22}));
}

// A frame whose zoomed drawing area is 1000 x 500 pixels, no margins.
ArtFrame BareFrame() {
  ArtFrame f;
  f.clientWidth = 1016, f.clientHeight = 516;
  f.vScrollWidth = f.hScrollHeight = 16;
  return f;
}

// Zoomed from 10000 x 8000 into 2000 x 1000 at (2050, 3000): two logical
// units a pixel; steps of 200 across and 100 up and down.
struct Zoomed {
  ArtView v;
  ZoomHistory zoom;
  // The zoom goes through the tool's own calls, so the history holds the view of 10000 x 8000,
  // which the scroll bars take as their full range.
  Zoomed() {
    v.view = {0, 0, 10000, 8000};
    FitArtViewport(v, BareFrame(), false);
    SetZoomAnchor(v, {2050, 3000});
    CompleteZoom(v, zoom, {4050, 4000});
  }
};

TEST(ArtScrolling, TenStepsAViewOverTheViewBeforeTheFirstZoom) {
  Zoomed z;
  ASSERT_EQ(z.v.viewportWidth, 1000);
  const ArtScrollBar h = ArtScrollBarOf(z.v, z.zoom, ScrollAxis::kHorizontal);
  // A step is a tenth of the view's extent: 2000 / 10 = 200. The range is what lies outside the
  // view, (10000 - 2000) / 200 = 40 steps, and 2050 / 200 = 10.25 is rounded up to position 11.
  EXPECT_EQ(h.step, 200);
  EXPECT_EQ(h.rangeEnd, 40);
  EXPECT_EQ(h.position, 11) << "2050 lies past step 10";
  const ArtScrollBar vb = ArtScrollBarOf(z.v, z.zoom, ScrollAxis::kVertical);
  EXPECT_EQ(vb.step, 100);
  EXPECT_EQ(vb.rangeEnd, 70);
  // The top position has its origin at 8000 - 1000 = 7000, so (7000 - 3000) / 100 = 40.
  EXPECT_EQ(vb.position, 40) << "counted from the top";

  struct Step {
    ScrollAxis axis;
    ScrollAction action;
    int thumb;
    bool moved;
    int originX, originY, pixelsX, pixelsY;
  };
  using A = ScrollAction;
  const ScrollAxis X = ScrollAxis::kHorizontal, Y = ScrollAxis::kVertical;
  // Each step starts from the view the one before left, so the order of the rows matters. The
  // pixel counts say how far the picture shifts, at two units a pixel and with the sign turned
  // round across: from 1850 to 0 is 925 to the right, from 200 to 8000 is 3900 to the left.
  // `thumb` matters in the kThumb rows alone; 99 is held to the range end of 70, which is origin
  // 0.
  const Step steps[] = {
      {X, A::kLineBack, 0, true, 1850, 3000, 100, 0},     // one step left
      {X, A::kPageBack, 0, true, 0, 3000, 925, 0},        // to the left edge itself
      {X, A::kLineBack, 0, false, 0, 3000, 0, 0},         // nothing beyond it
      {X, A::kLineForward, 0, true, 200, 3000, -100, 0},  // one step right
      {X, A::kThumb, 40, true, 8000, 3000, -3900, 0},     // the right edge
      {X, A::kPageForward, 0, false, 8000, 3000, 0, 0},
      {Y, A::kLineForward, 0, true, 8000, 2900, 0, -50},  // down: the picture moves up
      {Y, A::kLineBack, 0, true, 8000, 3000, 0, 50},
      {Y, A::kThumb, 0, true, 8000, 7000, 0, 2000},  // the top
      {Y, A::kThumb, 99, true, 8000, 0, 0, -3500},   // the bottom, the thumb held to the range
  };
  for (const Step& s : steps) {
    const ArtScrolled r = ScrollArtView(z.v, z.zoom, s.axis, s.action, s.thumb);
    EXPECT_EQ(r.moved, s.moved) << s.originX << "," << s.originY;
    EXPECT_EQ(z.v.view.originX, s.originX);
    EXPECT_EQ(z.v.view.originY, s.originY);
    EXPECT_EQ(r.pixelsX, s.pixelsX) << s.originX << "," << s.originY;
    EXPECT_EQ(r.pixelsY, s.pixelsY) << s.originX << "," << s.originY;
  }
  EXPECT_EQ(z.v.view.extentX, 2000) << "scrolling keeps the extent";
}

TEST(ArtScrolling, OnlyAZoomedViewScrolls) {
  ArtView v = ViewOf({0, 0, 10000, 8000});
  ZoomHistory zoom;
  // With no zoom in the history the range is 0, so lines, pages and the wheel have nowhere to go.
  EXPECT_EQ(ArtScrollBarOf(v, zoom, ScrollAxis::kHorizontal).rangeEnd, 0);
  EXPECT_FALSE(ScrollArtView(v, zoom, ScrollAxis::kHorizontal, ScrollAction::kLineForward).moved);
  EXPECT_FALSE(WheelScrollArtView(v, zoom, 0, -120).moved);
  EXPECT_EQ(v.view, (ViewRect{0, 0, 10000, 8000}));
}

TEST(ArtScrolling, TheWheelStepsANotchAtATimeAndKeepsPartsOfNotches) {
  Zoomed z;
  // A notch is 120. The first 60 moves nothing but is kept, and the second completes the notch and
  // moves the view by one step of 100.
  EXPECT_FALSE(WheelScrollArtView(z.v, z.zoom, 0, 60).moved) << "half a notch";
  EXPECT_TRUE(WheelScrollArtView(z.v, z.zoom, 0, 60).moved);
  EXPECT_EQ(z.v.view.originY, 3100) << "away from the user is up";
  EXPECT_TRUE(WheelScrollArtView(z.v, z.zoom, -240, 0).moved);
  // Two notches of 200 from 2050. Across, a negative turn goes right, while a positive one goes
  // up.
  EXPECT_EQ(z.v.view.originX, 2450) << "two notches right";
}

TEST(WheelZoom, ZoomsAboutThePointAndPushesAsTheZoomToolDoes) {
  ArtView v = ViewOf({0, 0, 10000, 8000});
  ZoomHistory zoom;
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {2500, 2000}, -1), WheelZoom::kNothing) << "not zoomed: no farther out";
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {2500, 2000}, 1), WheelZoom::kZoomed);
  // A notch in shrinks the view to 0.8 of its size. The point lies a quarter of the way in, so the
  // new origin is 2500 - 8000 / 4 = 500 across and 2000 - 6400 / 4 = 400 up.
  EXPECT_EQ(v.view, (ViewRect{500, 400, 8000, 6400})) << "the point keeps its place in the view";
  EXPECT_EQ(zoom.Depth(), 1u);
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {2500, 2000}, 2), WheelZoom::kZoomed);
  // Two notches in one call shrink 8000 to 5120 but push a single view, so one zoom back undoes
  // both.
  EXPECT_EQ(zoom.Depth(), 2u);
  EXPECT_EQ(v.view.extentX, 5120);

  // The view begins at 1220 here. Keeping the place of a point at 8000 while growing by 1.25 would
  // put the origin at 8000 - 6780 * 1.25 = -475, so the view has to be pushed back inside.
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {8000, 6000}, -1), WheelZoom::kZoomed);
  EXPECT_EQ(v.view.extentX, 6400);
  EXPECT_GE(v.view.originX, 0) << "kept inside the view before the first zoom";
  EXPECT_LE(v.view.originX + v.view.extentX, 10000);
  EXPECT_LE(v.view.originY + v.view.extentY, 8000);
  EXPECT_EQ(zoom.Depth(), 3u);
  ASSERT_TRUE(ZoomBack(v, zoom));
  EXPECT_EQ(v.view.extentX, 5120) << "zoom back walks the wheel's zooms";

  // Five notches out would give 5120 / 0.8^5 = 15625, more than the first view's 10000, so the
  // view goes back to the start and the history is emptied.
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {3000, 3000}, -5), WheelZoom::kUnzoomed);
  EXPECT_EQ(v.view, (ViewRect{0, 0, 10000, 8000}));
  EXPECT_FALSE(zoom.Zoomed());
}

TEST(WheelZoom, GoesNoCloserThanTheZoomToolCan) {
  ArtView v = ViewOf({0, 0, 120, 240});
  ZoomHistory zoom;
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {60, 120}, 1), WheelZoom::kZoomed);
  // A full notch would leave 96 units across, below the 101 that the zoom tool's smallest band
  // gives. The zoom stops at 101 and the height follows in proportion: 240 * 101 / 120 = 202.
  EXPECT_EQ(v.view.extentX, 101);
  EXPECT_EQ(v.view.extentY, 202);
  EXPECT_EQ(ZoomAboutPoint(v, zoom, {60, 120}, 1), WheelZoom::kNothing);
  EXPECT_EQ(zoom.Depth(), 1u);
}

struct Polylines {
  std::vector<std::vector<LogicalPoint>> lines;
  // The points are copied because a span only refers to the caller's buffer. The sink holds
  // `this`, so the object has to outlive it.
  PolylineSink Sink() {
    return [this](std::span<const LogicalPoint> l) { lines.emplace_back(l.begin(), l.end()); };
  }
};

TEST(RecordPolylines, MovesSplitLinesAndFullBuffersHandOverTheirLastPoint) {
  HandleHeap heap;
  Outline a, b;
  a.start = {0, 0};
  for (int i = 1; i <= 4; ++i) a.segments.push_back({false, {}, {}, {i * 10.0, 0}});
  b.start = {0, 50};
  b.segments = {{false, {}, {}, {10, 50}}};
  const ObjectHandle h = BuildRecord(heap, {a, b}, 1, OF_VISIBLE, 0);
  ASSERT_NE(h, 0);
  Matrix identity;
  MatIdentity(identity);

  Polylines whole;
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 1600, whole.Sink());
  ASSERT_EQ(whole.lines.size(), 2u);
  EXPECT_EQ(whole.lines[0].size(), 5u);
  EXPECT_EQ(whole.lines[1], (std::vector<LogicalPoint>{{0, 50}, {10, 50}}));

  Polylines bounded;
  // With room for three points the five of the first outline go out as 0, 10, 20 and 20, 30, 40.
  // The second buffer fills exactly at the outline's end, and no polyline of a single point may
  // follow; the third one is the second outline.
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 3, bounded.Sink());
  ASSERT_EQ(bounded.lines.size(), 3u);
  EXPECT_EQ(bounded.lines[0], (std::vector<LogicalPoint>{{0, 0}, {10, 0}, {20, 0}}));
  EXPECT_EQ(bounded.lines[1], (std::vector<LogicalPoint>{{20, 0}, {30, 0}, {40, 0}}));
}

TEST(RecordPolylines, CurvesAreFlattenedToTheFlatness) {
  HandleHeap heap;
  Outline o;
  o.start = {0, 0};
  o.segments = {{true, {0, 1000}, {1000, 1000}, {1000, 0}}};
  const ObjectHandle h = BuildRecord(heap, {o}, 1, OF_VISIBLE, 0);
  Matrix identity;
  MatIdentity(identity);
  Polylines fine, coarse;
  WalkRecordPolylines(heap.Bytes(h), identity, 1, 1600, fine.Sink());
  // The coarse walk may stray 50 units from the curve instead of 1, so it needs fewer points.
  WalkRecordPolylines(heap.Bytes(h), identity, 50, 1600, coarse.Sink());
  ASSERT_EQ(fine.lines.size(), 1u);
  ASSERT_EQ(coarse.lines.size(), 1u);
  EXPECT_GT(fine.lines[0].size(), coarse.lines[0].size());
  EXPECT_EQ(fine.lines[0].back(), (LogicalPoint{1000, 0}));
}

}  // namespace
}  // namespace orv
