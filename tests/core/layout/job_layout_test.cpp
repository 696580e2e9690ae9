/*
 * Checks how a design box in inches becomes a cutting job: its extents in thousandths of an inch,
 * its split into row and column bands that fit the bed, the numbering of the resulting panels, the
 * material used and the message shown when the job does not fit. Most tests take a document from
 * Job, change its routing parameters and compare what the layout calls return or leave in the
 * document. DividePanels is called here after BuildJobLayout, while a single call of LayoutJob
 * both lays out and divides. The fit checks run on a session whose services record the message
 * boxes.
 */
#include "layout/job_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/session.h"
#include "model/document.h"
#include "support/recording_services.h"

namespace orv {
namespace {

// A job of a w x h inch design at (1, 1), start and end bottom left, no
// border, overlap or gap, on a bed without limits.
std::unique_ptr<Document> Job(double w, double h) {
  auto doc = std::make_unique<Document>();
  RoutingParams& p = doc->routing;
  p.xmin = 1, p.ymin = 1, p.xmax = 1 + w, p.ymax = 1 + h;
  // The size is stored beside the corners, so both are set from the same w and h and cannot
  // disagree.
  p.width = w, p.height = h;
  p.xgap = p.ygap = p.overlap = p.border = 0;
  p.SetFlag(LayoutFlags::kStart, kBottomLeft);
  p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
  return doc;
}

// Lays the job out before dividing it, then copies the returned counts into the routing
// parameters, so that the document holds the panel numbers along with the bands.
PanelCounts Divide(Document& doc) {
  BuildJobLayout(doc);
  const PanelCounts c = DividePanels(doc);
  doc.routing.verticalPanels = c.columns;
  doc.routing.horizontalPanels = c.rows;
  return c;
}

TEST(JobLayout, TheStartPositionIsTheOrigin) {
  struct Case {
    unsigned start;
    LayoutBox extents;
  };
  // The start position becomes (0, 0) and the 10 x 5 inch box lies around it. A top start puts the
  // box below the origin, y from -5000 to 0; a middle start puts half the height on each side,
  // -2500 to 2500; a right start makes x run from -10000 to 0.
  const Case cases[] = {
      {kTopLeft, {0, -5000, 10000, 0}},     {kMiddleLeft, {0, -2500, 10000, 2500}},
      {kBottomLeft, {0, 0, 10000, 5000}},   {kTopCentre, {-5000, -5000, 5000, 0}},
      {kBottomRight, {-10000, 0, 0, 5000}}, {kMiddleRight, {-10000, -2500, 0, 2500}},
  };
  for (const Case& c : cases) {
    auto doc = Job(10, 5);
    doc->routing.SetFlag(LayoutFlags::kStart, c.start);
    BuildJobLayout(*doc);
    const LayoutBox& e = doc->layout.jobExtents;
    EXPECT_DOUBLE_EQ(e.xmin, c.extents.xmin) << c.start;
    EXPECT_DOUBLE_EQ(e.ymin, c.extents.ymin) << c.start;
    EXPECT_DOUBLE_EQ(e.xmax, c.extents.xmax) << c.start;
    EXPECT_DOUBLE_EQ(e.ymax, c.extents.ymax) << c.start;
  }
}

TEST(JobLayout, BorderScaleTurnAndEndGapShapeTheExtents) {
  auto doc = Job(10, 5);
  RoutingParams& p = doc->routing;
  // The width scale multiplies on top of the height scale: the height becomes 5 x 2 = 10 inches
  // and the width 10 x 2 x 1.5 = 30 inches, before the turn swaps them.
  p.hscale = 2, p.wscale = 1.5, p.border = 0.5, p.xgap = 0.5;
  p.SetFlag(LayoutFlags::kDoBorder, 1);
  p.SetFlag(LayoutFlags::kASwap, 1);
  p.SetFlag(LayoutFlags::kReverse, 1);
  p.SetFlag(LayoutFlags::kEnd, kBottomCentre);
  BuildJobLayout(*doc);
  const JobLayout& l = doc->layout;
  // 30 x 10 inches turned: 10 wide, 30 high, inside a half-inch border.
  EXPECT_DOUBLE_EQ(l.jobBox.xmin, 500);
  EXPECT_DOUBLE_EQ(l.jobBox.xmax, 10500);
  EXPECT_DOUBLE_EQ(l.jobBox.ymax, 30500);
  EXPECT_DOUBLE_EQ(l.jobExtents.xmax, 11000);  // end bottom centre: no gap

  // An end on the right adds the x gap to the extents: 10500 for the box, 500 for the border and
  // 500 for the gap make 11500.
  p.SetFlag(LayoutFlags::kEnd, kBottomRight);
  BuildJobLayout(*doc);
  EXPECT_DOUBLE_EQ(doc->layout.jobExtents.xmax, 11500);

  // The inverse takes a job point back to the design.
  double x = 500, y = 500;
  // MatApply changes its arguments in place. Going through the inverse and then the matrix must
  // return the starting point, within the rounding of the floating-point steps.
  MatApply(doc->layout.jobInverse, x, y);
  double bx = x, by = y;
  MatApply(doc->layout.jobMatrix, bx, by);
  EXPECT_NEAR(bx, 500, 1e-9);
  EXPECT_NEAR(by, 500, 1e-9);
}

// The margin is 4 % on each side, hence the origin at -1200 for a 30000 wide job. While the total
// stays within 32767 the scale is exactly 1; beyond that the extent is held at 32767 and the scale
// takes up the rest, about 1.022 for 33480.
TEST(JobLayout, TheDisplayScaleGrowsOnlyPastTheSixteenBitRange) {
  auto small = Job(30, 1);  // 30000 + 8 % margin = 32400
  BuildJobLayout(*small);
  EXPECT_EQ(small->layout.displayScale, 1.0);
  EXPECT_EQ(small->layout.displayOriginX, -1200);
  EXPECT_EQ(small->layout.displayExtentX, 32400);

  auto large = Job(31, 1);  // 33480
  BuildJobLayout(*large);
  EXPECT_DOUBLE_EQ(large->layout.displayScale, 33480.0 / 32767.0);
  EXPECT_EQ(large->layout.displayExtentX, 32767);
  // The view matrix takes design coordinates, so the corner is 1 inch of offset plus 31 inches of
  // width. It removes the offset and divides by the display scale in one step, giving about 30340.
  double x = 32000, y = 1000;  // the design's far corner, 31000 in job coordinates
  MatApply(large->layout.viewMatrix, x, y);
  EXPECT_NEAR(x, 31000 / large->layout.displayScale, 1e-9);
}

TEST(DividePanels, CountsBandsAgainstTheBed) {
  struct Case {
    const char* name;
    double designHeight, bed, border;
    uint16_t rows;
  };
  // The border takes room on both sides of a band. A 24 inch bed with a half-inch border holds 23
  // inches of design, so 23 fits in one band and 23.5 needs two. With a 20 inch bed each band
  // advances 19 inches, and 40 inches need three. A bed of 0 means no limit, and a border that
  // leaves no step at all falls back to one band.
  const Case cases[] = {
      {"exactly the bed", 24, 24, 0, 1},           {"exactly the bed with its border", 23, 24, 0.5, 1},
      {"a little more", 23.5, 24, 0.5, 2},         {"no limit", 500, 0, 0, 1},
      {"border eats the bed", 5, 1, 0.5, 1},  // would never advance
      {"border shrinks the step", 40, 20, 0.5, 3},
  };
  for (const Case& c : cases) {
    auto doc = Job(10, c.designHeight);
    doc->routing.bedHeight = c.bed;
    doc->routing.border = c.border;
    doc->routing.SetFlag(LayoutFlags::kDoBorder, c.border > 0 ? 1 : 0);
    const PanelCounts counts = Divide(*doc);
    EXPECT_EQ(counts.rows, c.rows) << c.name;
    EXPECT_EQ(counts.columns, 1) << c.name;
  }
}

// The band tables hold 90 entries. The first 89 bands keep the bed's 1000 units each, and the last
// one takes everything that remains, 89000 to 100000, so the bands still cover the whole job.
// CountPanels applies the same limit.
TEST(DividePanels, AJobOfAHundredBandsGetsNinetyEndingAtItsTop) {
  auto doc = Job(10, 100);
  doc->routing.bedHeight = 1;
  BuildJobLayout(*doc);
  EXPECT_EQ(CountPanels(*doc).rows, 90);
  const PanelCounts c = Divide(*doc);
  ASSERT_EQ(c.rows, 90);
  const auto& bands = doc->routing.rowBands;
  EXPECT_EQ(bands[0], (PanelBand{NB_AFTER | NB_ROW, 0, 1000}));
  EXPECT_EQ(bands[1], (PanelBand{NB_BEFORE | NB_AFTER | NB_ROW, 1000, 2000}));
  EXPECT_EQ(bands[89], (PanelBand{NB_BEFORE | NB_ROW, 89000, 100000}));
}

TEST(DividePanels, OverlapShiftsBandStartsButNotTheCount) {
  for (double overlap : {0.0, 0.25}) {
    auto doc = Job(10, 25);
    doc->routing.bedHeight = 10;
    doc->routing.overlap = overlap;
    doc->routing.SetFlag(LayoutFlags::kDoOverlap, 1);
    ASSERT_EQ(Divide(*doc).rows, 3);
    // Each band starts one overlap earlier for every band before it. With 250 the second runs from
    // 9750 to 19750 and the third starts at 19500, so neighbours share 250 units. The last band
    // ends at the job's edge, 25000, whatever the overlap.
    const int32_t o = overlap > 0 ? 250 : 0;
    const auto& b = doc->routing.rowBands;
    EXPECT_EQ(b[1].start, 10000 - o);
    EXPECT_EQ(b[1].end, 20000 - o);
    EXPECT_EQ(b[2].start, 20000 - 2 * o);
    EXPECT_EQ(b[2].end, 25000);
  }
}

TEST(DividePanels, ColumnsLeaveOutTheEndGapAndModesFillOneAxis) {
  auto doc = Job(30, 5);
  RoutingParams& p = doc->routing;
  p.bedLength = 15;
  // With the gap counted in, 50 inches on a 15 inch bed would need four columns; the expected two
  // show that the 30 inches of design alone are divided.
  p.xgap = 20;  // a right-hand end adds it to the extents, not to the columns
  p.SetFlag(LayoutFlags::kEnd, kBottomRight);
  BuildJobLayout(*doc);
  const PanelCounts c = DividePanels(*doc);
  EXPECT_EQ(c.columns, 2);
  EXPECT_EQ(p.columnBands[0], (PanelBand{NB_AFTER, 0, 15000}));
  EXPECT_EQ(p.columnBands[1], (PanelBand{NB_BEFORE, 15000, 30000}));
  EXPECT_EQ(p.rowBands[0], (PanelBand{NB_ROW, 0, 5000}));
  EXPECT_EQ(p.Flag(LayoutFlags::kEnd), kBottomLeft);  // several panels: bottom left

  // A copy, because the next call works on the same document and must leave the column table as it
  // was.
  const auto columns = p.columnBands;
  // A given count replaces the division by the bed: the 5 inch height is cut into two bands of
  // 2500, although no bed height is set here.
  const PanelCounts two = DividePanels(*doc, PanelAxis::kRows, 2);  // two equal row bands
  EXPECT_EQ(two.rows, 2);
  EXPECT_EQ(p.rowBands[0], (PanelBand{NB_AFTER | NB_ROW, 0, 2500}));
  EXPECT_EQ(p.rowBands[1], (PanelBand{NB_BEFORE | NB_ROW, 2500, 5000}));
  EXPECT_EQ(p.columnBands, columns);
}

TEST(LayoutJob, SeveralPanelsAreLaidOutAgainFromTheBottomLeft) {
  auto doc = Job(10, 30);
  doc->routing.bedHeight = 20;
  doc->routing.SetFlag(LayoutFlags::kStart, kTopLeft);
  // A top left start alone would give a ymin of -30000. Once the job turns out to need two bands,
  // the start is changed and the extents are built again, so that the bands count up from 0.
  LayoutJob(*doc);
  EXPECT_EQ(doc->routing.horizontalPanels, 2);
  EXPECT_EQ(doc->routing.Flag(LayoutFlags::kStart), kBottomLeft);
  EXPECT_DOUBLE_EQ(doc->layout.jobExtents.ymin, 0);
  EXPECT_EQ(doc->routing.rowBands[0], (PanelBand{NB_AFTER | NB_ROW, 0, 20000}));
  EXPECT_EQ(doc->routing.rowBands[1].end, 30000);
}

TEST(PanelBounds, NumbersPanelsColumnOuterRowInner) {
  auto doc = Job(30, 30);
  doc->routing.bedLength = 20;
  doc->routing.bedHeight = 20;
  LayoutJob(*doc);
  ASSERT_EQ(doc->routing.verticalPanels, 2);
  ASSERT_EQ(doc->routing.horizontalPanels, 2);
  // Panel numbers begin at 1 and run through the rows of a column first: 1 and 2 are column 0, 3
  // and 4 are column 1. Panel 3 therefore has a column before it and a row after it, and its
  // length is the 10 inches left over from 20 to 30.
  const PanelBoundsResult third = PanelBounds(*doc, 3);  // column 1, row 0
  EXPECT_TRUE(third.found);
  EXPECT_EQ(third.columnStart, 20000);
  EXPECT_EQ(third.rowEnd, 20000);
  EXPECT_EQ(third.neighbours, kColumnBefore | kRowAfter);
  EXPECT_DOUBLE_EQ(PanelLength(*doc, 3), 10.0);
  EXPECT_DOUBLE_EQ(PanelHeight(*doc, 2), 10.0);
  // A number outside 1 to 4 is reported as not found and has a length of 0.
  for (int outside : {0, 5, -1}) {
    EXPECT_FALSE(PanelBounds(*doc, outside).found);
    EXPECT_EQ(PanelLength(*doc, outside), 0.0);
  }
}

TEST(MaterialUsed, RepeatsAndPanelsAddUp) {
  auto doc = Job(10, 5);
  RoutingParams& p = doc->routing;
  p.xrep = 3, p.yrep = 2, p.xgap = 0.5, p.ygap = 0.25;
  // The gap lies between repeats, not after the last one: 10000 + 2 x (10000 + 500) = 31000 along
  // x, and 5000 + (5000 + 250) = 10250 along y.
  EXPECT_DOUBLE_EQ(MaterialUsed(*doc, MaterialMeasure::kSize).x, 10000 + 2 * 10500);
  EXPECT_DOUBLE_EQ(MaterialUsed(*doc, MaterialMeasure::kSize).y, 5000 + 5250);
  p.SetOption(JobOutputBits::kInPlaceRepeats, 1);
  p.SetFlag(LayoutFlags::kEnd, kBottomRight);
  EXPECT_DOUBLE_EQ(MaterialUsed(*doc, MaterialMeasure::kHighCorner).x, 10500);  // in place: the end gap only

  auto tall = Job(10, 30);
  tall->routing.bedHeight = 20;
  tall->routing.xgap = 0.5;
  LayoutJob(*tall);  // two row bands of 20 and 10 inches, laid side by side
  const MaterialPoint size = MaterialUsed(*tall, MaterialMeasure::kSize);
  // Here a gap is counted for each of the two bands, the last included, giving 21000. The higher
  // band, 20 inches, sets the height.
  EXPECT_DOUBLE_EQ(size.x, 1000 * (10 + 10 + 2 * 0.5));
  EXPECT_DOUBLE_EQ(size.y, 20000);
}

// Puts a 10 x 5 inch job on a 48 x 24 inch bed, with material of 36 x 12 inches that counts once a
// test switches useMaterial on. Tests change the job through P() and read the message numbers from
// services_.
class CheckJobFitsTest : public ::testing::Test {
 protected:
  CheckJobFitsTest() : session_(services_, ConfigPaths{}) {
    Document& d = session_.doc;
    d.routing = Job(10, 5)->routing;
    d.routing.bedLength = 48, d.routing.bedHeight = 24;
    d.materialLengthInches = 36, d.materialHeightInches = 12;
  }
  JobFit Check() { return CheckJobFits(session_.doc, services_); }
  RoutingParams& P() { return session_.doc.routing; }

  // Must stay declared before session_, whose constructor takes it: members are built in the order
  // of declaration.
  orv::testing::RecordingServices services_;
  Session session_;
};

TEST_F(CheckJobFitsTest, StatesAndMessagesName) {
  struct Case {
    const char* name;
    int16_t router;
    uint16_t xrep, yrep;
    bool material, panels;
    JobFit state;
    int message;
  };
  // Four repeats are 40 inches long and fit the 48 inch bed, five are 50 and do not; four rows are
  // 20 inches high and fit 24, five are 25. On the material, 40 exceeds 36 inches and three rows,
  // 15 inches, exceed 12. Message 0 means that no box may appear.
  const Case cases[] = {
      {"fits", '4', 4, 4, false, false, JobFit::kFits, 0},
      {"too many x repeats", '4', 5, 1, false, false, JobFit::kXRepeats, 801},
      {"too many y repeats", '4', 1, 5, false, false, JobFit::kYRepeats, 801},
      {"no x limit for type 5", '5', 500, 1, false, false, JobFit::kFits, 0},
      {"type 5 still checks y", '5', 500, 5, false, false, JobFit::kYRepeats, 801},
      {"repeats exceed material", '4', 4, 1, true, false, JobFit::kLongerThanMaterial, 2016},
      {"job too high for material", '4', 1, 3, true, false, JobFit::kHigherThanMaterial, 2016},
      {"repeats with panels", '4', 2, 1, false, true, JobFit::kXRepeats, 817},
  };
  for (const Case& c : cases) {
    // Boxes pile up in the recorder, so they are cleared to leave just the messages of this case.
    services_.boxes.clear();
    P().routerId = c.router, P().xrep = c.xrep, P().yrep = c.yrep;
    P().horizontalPanels = c.panels ? 2 : 1;
    session_.doc.useMaterial = c.material;
    EXPECT_EQ(Check(), c.state) << c.name;
    EXPECT_EQ(services_.Numbers(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.name;
  }
}

// A job without repeats gets its own messages, 2018 for the length and 2019 for the height: 10
// inches exceed 9, then 5 exceed 4. Splitting the job into panels does not change the answer. The
// boxes are not cleared between the calls, so all three are compared at once.
TEST_F(CheckJobFitsTest, ASingleJobTooBigForTheMaterialSaysWhichWay) {
  session_.doc.useMaterial = true;
  session_.doc.materialLengthInches = 9;
  EXPECT_EQ(Check(), JobFit::kLongerThanMaterial);
  session_.doc.materialLengthInches = 10.5;
  session_.doc.materialHeightInches = 4;
  EXPECT_EQ(Check(), JobFit::kHigherThanMaterial);
  P().horizontalPanels = 2;
  EXPECT_EQ(Check(), JobFit::kHigherThanMaterial);
  EXPECT_EQ(services_.Numbers(), (std::vector<int>{2018, 2019, 2019}));
  P().routerId = '7';  // no x limit: the length is not checked against the material either
  session_.doc.materialLengthInches = 1;
  // The height is raised to 12 again, since it is still checked for this router and 4 inches would
  // fail.
  session_.doc.materialHeightInches = 12;
  EXPECT_EQ(Check(), JobFit::kFits);
}

}  // namespace
}  // namespace orv
