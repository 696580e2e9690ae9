/*
 * Runs the art window's paint pass over a real session and checks what it hands to a canvas that
 * records instead of drawing. The fixture writes two settings files, loads them, and keeps the
 * view, the repaint switches and the move phase as members, so what one paint changes in them
 * carries over to the next. Tests add squares to the design and path lists with chosen flags,
 * paint, and compare pen colours, marks and the flags left on the records. Cutline positions are
 * also checked by asking for the mark directly, without a paint.
 */
#include "views/art_paint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/session.h"
#include "app/startup.h"
#include "layout/job_layout.h"
#include "model/record_builder.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"
#include "views/render_svg.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Colours carry red in the lowest byte and blue in the third, so the setting "0 128 255" becomes
// 0xFF8000 and "255 0 0" becomes 0x0000FF. Black is what a plain, unselected shape is expected in.
constexpr uint32_t kBlack = 0;
constexpr uint32_t kSelectRed = 0x0000FF;     // "Select=255 0 0"
constexpr uint32_t kCleanBlue = 0xFF8000;     // "CleanLine=0 128 255"
constexpr uint32_t kMaleGreen = 0x008000;     // "MaleRough=0 128 0"
constexpr uint32_t kMaterialGrey = 0x404040;  // "MaterialBox=64 64 64"

// One polyline together with the pen that was set when it was handed over.
struct Stroke {
  uint32_t pen;
  std::vector<LogicalPoint> points;
};

// Keeps what the pass draws; can be made to fail at a chosen polyline.
class RecordingCanvas : public ArtCanvas {
 public:
  void SetPen(uint32_t colour) override { pen_ = colour; }
  void Polyline(std::span<const LogicalPoint> points) override {
    // The hook runs before the stroke is stored, so a polyline whose hook throws is missing from
    // `strokes`, while the count has already moved on to the next index.
    if (onPolyline) onPolyline(calls_++);
    strokes.push_back({pen_, {points.begin(), points.end()}});
  }
  void Mark(const ArtMark& mark) override { marks.push_back(mark); }
  // The text size is fixed by the test instead of measured, which lets a test decide whether a
  // panel number fits its panel.
  PixelPoint TextBox(std::string_view) override { return textBox; }

  // One entry a polyline, in drawing order, so a shape that is first erased and then drawn gives
  // two.
  std::vector<uint32_t> Pens() const {
    std::vector<uint32_t> out;
    for (const Stroke& s : strokes) out.push_back(s.pen);
    return out;
  }
  std::vector<ArtMark::Kind> Kinds() const {
    std::vector<ArtMark::Kind> out;
    for (const ArtMark& m : marks) out.push_back(m.kind);
    return out;
  }

  std::vector<Stroke> strokes;
  std::vector<ArtMark> marks;
  PixelPoint textBox{20, 10};
  // Called with the number of polylines handed over before this one.
  std::function<void(size_t index)> onPolyline;

 private:
  // Starts as a value that no test expects, so a stroke drawn before any SetPen shows up as a
  // wrong colour.
  uint32_t pen_ = 0xDEADBEEF;
  size_t calls_ = 0;
};

// A session on settings that name a few colours, with a layout that maps a
// world unit to a logical unit and a view of 10 logical units a pixel:
// the drawing area is 1000 x 1000 pixels over logical 0 ... 10000.
class ArtPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "zeb.ini") << "[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";
    std::ofstream(dir_ / "Orvane.ini") << "[Colors]\nSelect=255 0 0\nCleanLine=0 128 255\nMaleRough=0 128 0\n"
                                          "MaterialBox=64 64 64\nSource=0 0 0\n";
    // The two settings files have to be written before this point, because the session is given
    // their directory and the settings are loaded right after.
    session_ = std::make_unique<Session>(services_, ConfigPathsFor(dir_.string()));
    ASSERT_TRUE(LoadSettingsAtStart(S()));
    ASSERT_TRUE(ResetObjectLists(S().doc.lists));
    view_.view = {0, 0, 10000, 10000};
    view_.viewportWidth = view_.viewportHeight = 1000;
  }

  Session& S() { return *session_; }

  RecordRef Ref(ObjectHandle h) { return RecordRef(S().doc.lists.heap.Data(h)); }

  // A square of `size` world units with its lower left corner at (x, y).
  ObjectHandle Add(uint16_t list, uint8_t type, uint8_t state, double x, double y, double size = 1000) {
    // A segment is a curve flag, two control points and an end point; for a straight line the
    // control points stay empty. The last segment returns to the start, so the square is closed by
    // its points as well as by the flag.
    Outline o;
    o.closed = true;
    o.start = {x, y};
    o.segments = {{false, {}, {}, {x + size, y}},
                  {false, {}, {}, {x + size, y + size}},
                  {false, {}, {}, {x, y + size}},
                  {false, {}, {}, {x, y}}};
    const ObjectHandle h = BuildRecord(S().doc.lists.heap, {o}, type, state, 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a handle.
    EXPECT_TRUE(AppendToList(S().doc.lists, list, h));
    // With OF_NEW cleared, the record's state is exactly the `state` passed in, which the tests
    // compare as a whole.
    Ref(h).Clear(OF_NEW);
    return h;
  }

  PaintOutcome Paint(RecordingCanvas& canvas, const DeviceRect& damaged = kWhole,
                     const PaintHooks& hooks = {}) {
    // The pass changes `switches_` and `move_` themselves, so a test that paints twice starts the
    // second paint with whatever the first one left there.
    return PaintArtScene(S().doc, S(), view_, switches_, move_, damaged, canvas, hooks);
  }

  // The corners are inclusive: 0 to 999 covers all 1000 pixels each way.
  static constexpr DeviceRect kWhole{0, 0, 999, 999};

  // The order of these members matters: `dir_` is initialised from `tmp_`, and `services_` is
  // declared before the session that is built on it, so it is destroyed after it.
  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
  orv::testing::RecordingServices services_;
  std::unique_ptr<Session> session_;
  ArtView view_;
  PaintSwitches switches_;
  MovePhase move_ = MovePhase::kIdle;
};

TEST_F(ArtPaintTest, WhichRecordsAreDrawnInWhichColoursAndTheFlagsLeftBehind) {
  // The shape covers pixels 100-200 across and 800-900 down.
  const DeviceRect elsewhere{500, 0, 999, 400};
  // `sw`, `state` and `inDamaged` are the input; `pens` lists the strokes expected in order and
  // `after` the exact flags left on the record. OF_REDRAW and OF_ERASE are gone afterwards in
  // every case, even where nothing is drawn, but OF_PAINTED is not given to a live record that a
  // full or zoom repaint finds without it.
  struct Case {
    const char* what;
    PaintSwitches sw;
    uint8_t state;
    bool inDamaged;
    std::vector<uint32_t> pens;
    uint8_t after;
  } cases[] = {
      {"ordinary paint in the damaged area", {}, OF_VISIBLE, true, {kBlack}, OF_VISIBLE | OF_PAINTED},
      {"ordinary paint outside it: painted all the same",
       {},
       OF_VISIBLE | OF_REDRAW,
       false,
       {},
       OF_VISIBLE | OF_PAINTED},
      {"full repaint ignores the damaged area",
       {.fullRepaint = true},
       OF_VISIBLE | OF_PAINTED,
       false,
       {kBlack},
       OF_VISIBLE | OF_PAINTED},
      {"full repaint leaves a record never painted",
       {.fullRepaint = true},
       OF_VISIBLE | OF_REDRAW,
       true,
       {},
       OF_VISIBLE},
      {"zoom repaint too", {.zoomRepaint = true}, OF_VISIBLE, true, {}, OF_VISIBLE},
      {"partial repaint leaves unchanged records",
       {.partialRepaint = true},
       OF_VISIBLE | OF_PAINTED,
       true,
       {},
       OF_VISIBLE | OF_PAINTED},
      {"partial repaint draws a changed one, selected",
       {.partialRepaint = true},
       OF_VISIBLE | OF_PAINTED | OF_REDRAW | OF_SELECTED,
       true,
       {kSelectRed},
       OF_VISIBLE | OF_PAINTED | OF_SELECTED},
      {"erased first in white, then drawn",
       {.partialRepaint = true},
       OF_VISIBLE | OF_PAINTED | OF_REDRAW | OF_ERASE,
       true,
       {kEraseColour, kBlack},
       OF_VISIBLE | OF_PAINTED},
      {"deleted and to be erased: white only",
       {},
       OF_DELETED | OF_ERASE | OF_REDRAW | OF_PAINTED,
       true,
       {kEraseColour},
       OF_DELETED | OF_PAINTED},
      {"deleted and erased already",
       {},
       OF_DELETED | OF_PAINTED | OF_REDRAW,
       true,
       {},
       OF_DELETED | OF_PAINTED},
      {"hidden: nothing drawn", {}, OF_REDRAW, true, {}, OF_PAINTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the lists keeps the records of earlier cases out of the expected pens.
    ASSERT_TRUE(ResetObjectLists(S().doc.lists));
    const ObjectHandle h = Add(kDesignList, PT_SHAPE, c.state, 1000, 1000);
    switches_ = c.sw;
    RecordingCanvas canvas;
    const PaintOutcome out = Paint(canvas, c.inDamaged ? kWhole : elsewhere);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(canvas.Pens(), c.pens);
    EXPECT_EQ(Ref(h).State(), c.after);
    // A paint that succeeds uses up its switches, so the next one is an ordinary paint unless a
    // switch is set again.
    EXPECT_FALSE(switches_.fullRepaint || switches_.partialRepaint || switches_.zoomRepaint);
  }
}

TEST_F(ArtPaintTest, ADeletedRecordIsErasedOnceAndThenNoMore) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE | OF_PAINTED, 0, 0);
  const ObjectHandle gone =
      Add(kDesignList, PT_SHAPE, OF_DELETED | OF_ERASE | OF_REDRAW | OF_PAINTED, 2000, 0);
  // A partial repaint skips the live shape, which has no OF_REDRAW, so the first canvas sees the
  // white erasing stroke alone. That paint also clears the switch, and the second one is therefore
  // ordinary and draws the live shape again.
  switches_.partialRepaint = true;
  RecordingCanvas first, second;
  Paint(first);
  EXPECT_EQ(first.Pens(), std::vector<uint32_t>{kEraseColour});
  Paint(second);
  EXPECT_EQ(second.Pens(), std::vector<uint32_t>{kBlack}) << "only the live shape";
  EXPECT_FALSE(Ref(gone).Has(OF_ERASE));
}

TEST_F(ArtPaintTest, ColoursByTypeAndTheMaterialBoxOnlyWithUseMaterial) {
  Add(kPathList, PT_CLEAN_LINE, OF_VISIBLE, 0, 0);
  Add(kPathList, PT_MALE_INLAY_BASIC, OF_VISIBLE, 0, 0);  // drawn as "MaleRough"
  const ObjectHandle box = Add(kPathList, PT_MATERIAL_BOX, OF_VISIBLE | OF_REDRAW, 0, 0, 8000);
  // Without material the box is passed over entirely: it is neither drawn nor marked painted, and
  // its OF_REDRAW stays. That pending state is what the full comparison of flags below checks.
  S().doc.useMaterial = false;
  RecordingCanvas without;
  Paint(without);
  EXPECT_EQ(without.Pens(), (std::vector<uint32_t>{kCleanBlue, kMaleGreen}));
  EXPECT_EQ(Ref(box).State(), OF_VISIBLE | OF_REDRAW) << "left as it was";

  S().doc.useMaterial = true;
  RecordingCanvas with;
  Paint(with);
  EXPECT_EQ(with.Pens(), (std::vector<uint32_t>{kCleanBlue, kMaleGreen, kMaterialGrey}));
}

TEST_F(ArtPaintTest, EscapeStopsTheListBeingDrawnOnly) {
  for (int i = 0; i < 4; ++i) Add(kDesignList, PT_SHAPE, OF_VISIBLE, i * 2000, 0);
  Add(kPathList, PT_CLEAN_LINE, OF_VISIBLE, 0, 0);
  int polls = 0;
  PaintHooks hooks;
  // The counter equals 3 just once, so later polls answer false and the path list is still drawn.
  // Of the four shapes, index 1 is the last one painted and index 2 the first one left; the start
  // and end markers follow all the same.
  hooks.takeEscape = [&] { return ++polls == 3; };  // pressed once two shapes are drawn
  RecordingCanvas canvas;
  const PaintOutcome out = Paint(canvas, kWhole, hooks);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(canvas.Pens(), (std::vector<uint32_t>{kBlack, kBlack, kCleanBlue}));
  EXPECT_TRUE(Ref(S().doc.lists.At(kDesignList, 1)).Has(OF_PAINTED));
  EXPECT_FALSE(Ref(S().doc.lists.At(kDesignList, 2)).Has(OF_PAINTED));
  EXPECT_EQ(canvas.Kinds(), (std::vector<ArtMark::Kind>{ArtMark::kStartMarker, ArtMark::kEndMarker}));
}

TEST_F(ArtPaintTest, AFaultLeavesTheAreaToBePaintedAgainAndNoRoomEndsOneRecord) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE | OF_PAINTED, 0, 0);
  Add(kDesignList, PT_SHAPE, OF_VISIBLE | OF_PAINTED, 2000, 0);
  switches_.fullRepaint = true;
  RecordingCanvas failing;
  // The first shape goes out and the second one's polyline throws. An error of this kind ends the
  // whole paint: the damaged area comes back in `again` and the switch stays set, so a retry
  // repeats the same full repaint.
  failing.onPolyline = [](size_t i) {
    if (i == 1) throw std::runtime_error("broken");
  };
  const DeviceRect damaged{10, 20, 300, 400};
  const PaintOutcome out = Paint(failing, damaged);
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(out.again, damaged);
  EXPECT_TRUE(switches_.fullRepaint) << "the next paint is the same kind";

  RecordingCanvas shortOfMemory;
  // Running out of memory is treated differently: it ends the record being drawn and the pass goes
  // on. The throw comes before the stroke is stored, so the one stroke counted belongs to the
  // second shape, and the paint counts as a success that clears the switch.
  shortOfMemory.onPolyline = [](size_t i) {
    if (i == 0) throw std::bad_alloc();
  };
  const PaintOutcome next = Paint(shortOfMemory);
  EXPECT_FALSE(next.failed);
  EXPECT_EQ(shortOfMemory.strokes.size(), 1u) << "the second shape is drawn";
  EXPECT_FALSE(switches_.fullRepaint);
}

TEST_F(ArtPaintTest, LongOutlinesGoOutIn1600PointPolylinesAndCurvesFollowThePixelSize) {
  Outline o;
  o.start = {0, 0};
  // A zigzag of 4001 points, with no two neighbours alike.
  for (int i = 1; i <= 4000; ++i) o.segments.push_back({false, {}, {}, {i * 2.0, (i % 2) * 100.0}});
  ASSERT_TRUE(AppendToList(S().doc.lists, kDesignList,
                           BuildRecord(S().doc.lists.heap, {o}, PT_SHAPE, OF_VISIBLE, 0)));
  RecordingCanvas canvas;
  Paint(canvas);
  // Each new polyline repeats the last point of the one before, so that no gap shows. The first
  // takes 1600 points, the second 1599 new ones, which makes 3199, and the third the remaining 802
  // after its repeated point.
  ASSERT_EQ(canvas.strokes.size(), 3u);
  EXPECT_EQ(canvas.strokes[0].points.size(), kPaintPolylinePoints);
  EXPECT_EQ(canvas.strokes[1].points.size(), kPaintPolylinePoints);
  EXPECT_EQ(canvas.strokes[1].points.front(), canvas.strokes[0].points.back());
  EXPECT_EQ(canvas.strokes[2].points.back(), (LogicalPoint{8000, 0}));

  Outline arc;
  arc.start = {0, 0};
  arc.segments = {{true, {0, 5000}, {5000, 5000}, {5000, 0}}};
  ASSERT_TRUE(ResetObjectLists(S().doc.lists));
  ASSERT_TRUE(AppendToList(S().doc.lists, kDesignList,
                           BuildRecord(S().doc.lists.heap, {arc}, PT_SHAPE, OF_VISIBLE, 0)));
  RecordingCanvas fine, coarse;
  // The pixel size is set by hand here, while the view and the viewport stay as they were, so the
  // difference in point counts comes from the allowed deviation alone.
  view_.pixelInches = 0.001;
  Paint(fine);
  view_.pixelInches = 0.1;  // curves may stray 101 logical units
  Paint(coarse);
  ASSERT_EQ(fine.strokes.size(), 1u);
  ASSERT_EQ(coarse.strokes.size(), 1u);
  EXPECT_GT(fine.strokes[0].points.size(), 2 * coarse.strokes[0].points.size());
}

TEST_F(ArtPaintTest, MarksFollowTheRecordsUnlessOnlyChangesOrAMoveAreDrawn) {
  const ObjectHandle shape = Add(kDesignList, PT_SHAPE, OF_VISIBLE | OF_PAINTED | OF_SELECTED, 0, 0);
  Add(kDesignList, PT_SHAPE, OF_VISIBLE | OF_PAINTED, 2000, 0);
  Add(kPathList, PT_CLEAN_LINE, OF_VISIBLE | OF_PAINTED | OF_SELECTED, 0, 0);
  RoutingParams& p = S().doc.routing;
  p.horizontalPanels = 2;
  // The two row bands meet at 5000. The cutline there is expected once, although the first band
  // has NB_AFTER and the second NB_BEFORE.
  p.rowBands[0] = {NB_ROW | NB_AFTER, 0, 5000};
  p.rowBands[1] = {NB_ROW | NB_BEFORE, 5000, 10000};
  p.columnBands[0] = {0, 0, 10000};

  // Starting a move: the full repaint that follows draws everything and
  // begins the drag.
  switches_.fullRepaint = true;
  // A selected path is drawn in the select colour and not in its own, hence the third red pen. The
  // paint itself moves the phase on from kStarting to kDragging.
  move_ = MovePhase::kStarting;
  RecordingCanvas start;
  Paint(start);
  EXPECT_EQ(start.Pens(), (std::vector<uint32_t>{kSelectRed, kBlack, kSelectRed}));
  EXPECT_EQ(start.Kinds(),
            (std::vector<ArtMark::Kind>{ArtMark::kCutline, ArtMark::kPanelNumber, ArtMark::kPanelNumber,
                                        ArtMark::kStartMarker, ArtMark::kEndMarker}));
  EXPECT_EQ(move_, MovePhase::kDragging);

  // While dragging only the shapes are drawn, and no marks.
  RecordingCanvas drag;
  Paint(drag);
  EXPECT_EQ(drag.Pens(), (std::vector<uint32_t>{kSelectRed, kBlack}));
  EXPECT_TRUE(drag.marks.empty());
  EXPECT_EQ(move_, MovePhase::kDragging);

  // Painting does not end a drag, so the phase is put back by hand before the partial repaint is
  // tried.
  move_ = MovePhase::kIdle;
  Ref(shape).Set(OF_REDRAW);
  switches_.partialRepaint = true;
  RecordingCanvas partial;
  Paint(partial);
  EXPECT_EQ(partial.Pens(), std::vector<uint32_t>{kSelectRed});
  EXPECT_TRUE(partial.marks.empty()) << "the marks drawn before stay as they are";
}

TEST_F(ArtPaintTest, NothingWithoutADesignListOrADamagedArea) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE, 0, 0);
  switches_.fullRepaint = true;
  RecordingCanvas none;
  // The right edge, 9, lies left of the left edge, 10, so the area is empty. The pass returns
  // before it uses up the switch.
  Paint(none, DeviceRect{10, 10, 9, 20});
  EXPECT_TRUE(none.strokes.empty());
  EXPECT_TRUE(switches_.fullRepaint) << "no paint took place";

  // This document's lists were never set up by ResetObjectLists, so there is no design list to
  // paint and not even the markers appear.
  Document empty;
  RecordingCanvas nothing;
  PaintArtScene(empty, S(), view_, switches_, move_, kWhole, nothing);
  EXPECT_TRUE(nothing.strokes.empty());
  EXPECT_TRUE(nothing.marks.empty());
}

// The job 4000 x 2000 world units: the display adds 160 on every side, and a
// 432 x 232 pixel area shows it at 10 logical units a pixel.
TEST_F(ArtPaintTest, MarkersSitOnTheJobBoxAtTheirPositionCodes) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE, 0, 0);
  struct Case {
    unsigned start, end;
    PixelPoint startAt, endAt;
  } cases[] = {
      {kBottomLeft, kBottomRight, {16, 216}, {416, 216}},
      {kTopCentre, kMiddleRight, {216, 16}, {416, 116}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Document& doc = S().doc;
    doc.extents = DesignExtents::FromWorld(0, 0, 4000, 2000);
    doc.routing.SetFlag(LayoutFlags::kStart, c.start);
    doc.routing.SetFlag(LayoutFlags::kEnd, c.end);
    // The order counts: extents and position codes first, then the design box, then the layout,
    // since the view below is taken from the finished layout.
    TakeDesignBox(doc);
    BuildJobLayout(doc);
    const JobLayout& l = doc.layout;
    view_.view = {l.displayOriginX, l.displayOriginY, l.displayExtentX, l.displayExtentY};
    view_.viewportWidth = 432;
    view_.viewportHeight = 232;
    // 4000 plus 160 on both sides. At 10 units a pixel the bottom left corner lies at x 160 / 10 =
    // 16 and y 232 - 16 = 216; the right edge is at (160 + 4000) / 10 = 416 and the centre at (160
    // + 2000) / 10 = 216.
    ASSERT_EQ(view_.view.extentX, 4320);
    RecordingCanvas canvas;
    Paint(canvas, {0, 0, 431, 231});
    ASSERT_EQ(canvas.marks.size(), 2u);
    const ArtMark& start = canvas.marks[0];
    const ArtMark& end = canvas.marks[1];
    EXPECT_EQ(start.at, c.startAt);
    EXPECT_EQ(end.at, c.endAt);
    EXPECT_EQ(start.colour, kStartMarkerColour);
    EXPECT_EQ(end.colour, kEndMarkerColour);
    const PixelPoint s = c.startAt;
    // The start marker is a cross of two diagonal strokes reaching 5 pixels from its centre.
    EXPECT_EQ(start.strokes,
              (std::vector<std::vector<PixelPoint>>{{{s.x - 5, s.y - 5}, {s.x + 5, s.y + 5}},
                                                    {{s.x - 5, s.y + 5}, {s.x + 5, s.y - 5}}}));
    ASSERT_EQ(end.strokes.size(), 1u);
    ASSERT_EQ(end.strokes[0].size(), 9u) << "the octagon, closed";
    EXPECT_EQ(end.strokes[0][0], (PixelPoint{c.endAt.x + 5, c.endAt.y + 2}));
    EXPECT_EQ(end.strokes[0][8], end.strokes[0][0]);
  }
}

TEST_F(ArtPaintTest, MarkersKeepTheirSizeOnAHighDensityScreen) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE, 0, 0);
  // At two device pixels to an ordinary one the offsets double: the arms of the cross reach 10
  // instead of 5, and the octagon's second corner lies at (4, 10), which is (2, 5) doubled.
  view_.frame.devicePixelRatio = 2;
  RecordingCanvas canvas;
  Paint(canvas);
  ASSERT_EQ(canvas.marks.size(), 2u);
  const PixelPoint s = canvas.marks[0].at, e = canvas.marks[1].at;
  EXPECT_EQ(canvas.marks[0].strokes[0],
            (std::vector<PixelPoint>{{s.x - 10, s.y - 10}, {s.x + 10, s.y + 10}}));
  EXPECT_EQ(canvas.marks[1].strokes[0][1], (PixelPoint{e.x + 4, e.y + 10}));
}

TEST_F(ArtPaintTest, CutlinesAcrossTheJobBoxInLogicalUnits) {
  JobLayout& l = S().doc.layout;
  // The layout is filled in by hand, without BuildJobLayout, so that a scale other than 1 is put
  // to the test. World units are divided by 2 for logical units and then by 10 for pixels.
  l.jobBox = {2000, 0, 18000, 20000};
  l.displayScale = 2;  // the view of 0 ... 10000 logical units shows 0 ... 20000 world units
  // The cut lies at the band's end: 10000 / 2 / 10 = 500 pixels up from the bottom. It runs across
  // the job box, from 2000 / 20 = 100 to 18000 / 20 = 900.
  const ArtMark row = CutlineArtMark(S().doc, view_, {NB_ROW | NB_AFTER, 0, 10000});
  EXPECT_EQ(row.colour, RenderCutlineColour());
  EXPECT_EQ(row.strokes, (std::vector<std::vector<PixelPoint>>{{{100, 500}, {900, 500}}}));
  // Without NB_ROW the band is a column, so the line is upright at 6000 / 20 = 300 and runs from
  // the bottom of the box to its top.
  const ArtMark column = CutlineArtMark(S().doc, view_, {NB_AFTER, 0, 6000});
  EXPECT_EQ(column.strokes, (std::vector<std::vector<PixelPoint>>{{{300, 1000}, {300, 0}}}));
}

TEST_F(ArtPaintTest, PanelNumbersWhereThePanelIsLargerThanTheText) {
  Add(kDesignList, PT_SHAPE, OF_VISIBLE, 0, 0);
  RoutingParams& p = S().doc.routing;
  p.horizontalPanels = 3;
  p.verticalPanels = 1;
  // The overlap comes to 500 world units. When it is done, the number of a panel with NB_BEFORE
  // moves up by that much: the second starts at 100, so 600 / 10 = 60 pixels up gives y 940,
  // against 990 without overlap. The first panel has no NB_BEFORE and stays at 1000.
  p.overlap = 0.5;
  p.columnBands[0] = {0, 0, 10000};
  p.rowBands[0] = {NB_ROW | NB_AFTER, 0, 200};  // 20 pixels high
  p.rowBands[1] = {NB_ROW | NB_BEFORE | NB_AFTER, 100, 5000};
  p.rowBands[2] = {NB_ROW | NB_BEFORE, 4500, 10000};
  struct Case {
    bool overlap;
    PixelPoint textBox;
    std::vector<std::string> texts;
    std::vector<int> ys;
  } cases[] = {
      {true, {20, 10}, {"  1", "  2", "  3"}, {1000, 940, 500}},
      {false, {20, 10}, {"  1", "  2", "  3"}, {1000, 990, 550}},
      {true, {20, 20}, {"  2", "  3"}, {940, 500}},  // the first is not higher than the text
      {true, {1000, 10}, {}, {}},                    // nor is any wider
  };
  for (const Case& c : cases) {
    p.SetFlag(LayoutFlags::kDoOverlap, c.overlap);
    RecordingCanvas canvas;
    canvas.textBox = c.textBox;
    Paint(canvas);
    std::vector<std::string> texts;
    std::vector<int> ys;
    for (const ArtMark& m : canvas.marks) {
      // Cutlines and the start and end markers are recorded in the same list and are passed over
      // here.
      if (m.kind != ArtMark::kPanelNumber) continue;
      texts.push_back(m.text);
      ys.push_back(m.at.y);
      EXPECT_EQ(m.at.x, 0);
      EXPECT_EQ(m.colour, kPanelNumberColour);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(ys, c.ys);
  }
  // With one panel each way there is nothing to tell apart, so neither numbers nor cutlines are
  // drawn.
  p.horizontalPanels = 1;
  RecordingCanvas single;
  Paint(single);
  EXPECT_EQ(single.Kinds(), (std::vector<ArtMark::Kind>{ArtMark::kStartMarker, ArtMark::kEndMarker}));
}

}  // namespace
}  // namespace orv
