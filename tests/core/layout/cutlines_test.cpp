#include "layout/cutlines.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layout/job_layout.h"
#include "model/document.h"

namespace orv {
namespace {

// A 10 x 5 inch design at (1, 1) on a bed without limits, no border or
// gap, laid out from the top left: the placing has to move it.
std::unique_ptr<Document> Job(unsigned paneling = 0) {
  auto doc = std::make_unique<Document>();
  RoutingParams& p = doc->routing;
  p.xmin = 1, p.ymin = 1, p.xmax = 11, p.ymax = 6;
  p.width = 10, p.height = 5;
  p.xgap = p.ygap = p.overlap = p.border = 0;
  p.SetFlag(LayoutFlags::kStart, kTopLeft);
  p.SetFlag(LayoutFlags::kEnd, kTopLeft);
  p.SetFlag(LayoutFlags::kPaneling, paneling);
  LayoutJob(*doc);
  return doc;
}

struct Band {
  uint8_t flags;
  int32_t start, end;
};

std::vector<Band> Rows(const Document& doc) {
  std::vector<Band> rows;
  for (size_t i = 0; i < doc.routing.horizontalPanels; ++i) {
    const PanelBand& b = doc.routing.rowBands[i];
    rows.push_back({b.flags, b.start, b.end});
  }
  return rows;
}

void ExpectRows(const Document& doc, const std::vector<Band>& want) {
  const std::vector<Band> got = Rows(doc);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].flags, want[i].flags) << "band " << i;
    EXPECT_EQ(got[i].start, want[i].start) << "band " << i;
    EXPECT_EQ(got[i].end, want[i].end) << "band " << i;
  }
}

CutlinePlacement Place(Document& doc, int32_t y) {
  if (!BeginCutlinePlacing(doc)) return CutlinePlacement::kTableFull;
  return PlaceCutline(doc, y);
}

constexpr uint8_t kFirst = NB_AFTER | NB_ROW;
constexpr uint8_t kMiddle = NB_BEFORE | NB_AFTER | NB_ROW;
constexpr uint8_t kLast = NB_BEFORE | NB_ROW;

TEST(Cutlines, TheFirstCutlineSplitsTheJobAtTheClickFromTheBottomLeft) {
  for (unsigned paneling : {0u, 1u, 2u}) {
    auto doc = Job(paneling);
    ASSERT_EQ(Place(*doc, 2000), CutlinePlacement::kPlaced);
    const RoutingParams& p = doc->routing;
    EXPECT_EQ(p.Flag(LayoutFlags::kStart), kBottomLeft);
    EXPECT_EQ(p.Flag(LayoutFlags::kEnd), kBottomLeft);  // as every divided job
    EXPECT_EQ(p.verticalPanels, 1);
    ExpectRows(*doc, {{kFirst, 0, 2000}, {kLast, 2000, 5000}});
  }
}

TEST(Cutlines, EveryCutlinePlacedStaysWhateverThePanelingType) {
  // The paneling type asks for an end at the bottom right; a job already
  // divided ends at the bottom left, and the second cutline must not
  // divide it afresh.
  for (unsigned paneling : {0u, 1u, 2u}) {
    auto doc = Job(paneling);
    for (int32_t y : {3000, 1000, 4000, 3500}) ASSERT_EQ(Place(*doc, y), CutlinePlacement::kPlaced) << y;
    ExpectRows(*doc, {{kFirst, 0, 1000},
                      {kMiddle, 1000, 3000},
                      {kMiddle, 3000, 3500},
                      {kMiddle, 3500, 4000},
                      {kLast, 4000, 5000}});
  }
}

TEST(Cutlines, OverlappingPanelsStartTheUpperBandBelowTheCutline) {
  auto doc = Job();
  doc->routing.overlap = 0.5;
  doc->routing.SetFlag(LayoutFlags::kDoOverlap, 1);
  ASSERT_EQ(Place(*doc, 2000), CutlinePlacement::kPlaced);
  ASSERT_EQ(Place(*doc, 4000), CutlinePlacement::kPlaced);
  ASSERT_EQ(Place(*doc, 1000), CutlinePlacement::kPlaced);
  ExpectRows(*doc, {{kFirst, 0, 1000}, {kMiddle, 500, 2000}, {kMiddle, 1500, 4000}, {kLast, 3500, 5000}});
}

TEST(Cutlines, AClickThatWouldMakeNoBandPlacesNothing) {
  struct Case {
    int32_t y;
    CutlinePlacement result;
  };
  // One cutline at 2000 with an overlap of 0.5: the upper band starts at 1500.
  const Case cases[] = {
      {0, CutlinePlacement::kOutsideJob},    {-100, CutlinePlacement::kOutsideJob},
      {5000, CutlinePlacement::kOutsideJob}, {5200, CutlinePlacement::kOutsideJob},
      {2000, CutlinePlacement::kOnCutline},  {1500, CutlinePlacement::kOnCutline},
      {1800, CutlinePlacement::kOnCutline},  {1499, CutlinePlacement::kPlaced},
  };
  for (const Case& c : cases) {
    auto doc = Job();
    doc->routing.overlap = 0.5;
    doc->routing.SetFlag(LayoutFlags::kDoOverlap, 1);
    ASSERT_EQ(Place(*doc, 2000), CutlinePlacement::kPlaced);
    EXPECT_EQ(Place(*doc, c.y), c.result) << c.y;
    EXPECT_EQ(doc->routing.horizontalPanels, c.result == CutlinePlacement::kPlaced ? 3 : 2) << c.y;
  }
  // Below or above a job of one band: no band of negative length.
  for (int32_t y : {-1, 0, 5000, 6000}) {
    auto doc = Job();
    EXPECT_EQ(Place(*doc, y), CutlinePlacement::kOutsideJob) << y;
    EXPECT_EQ(doc->routing.horizontalPanels, 1) << y;
  }
}

TEST(Cutlines, NinetyRowBandsTakeNoMore) {
  auto doc = Job();
  for (int32_t y = 50; y < 50 * 90; y += 50) ASSERT_EQ(Place(*doc, y), CutlinePlacement::kPlaced) << y;
  EXPECT_EQ(doc->routing.horizontalPanels, kMaxBands);
  EXPECT_FALSE(BeginCutlinePlacing(*doc));
  EXPECT_EQ(PlaceCutline(*doc, 4800), CutlinePlacement::kTableFull);
  EXPECT_EQ(doc->routing.rowBands[kMaxBands - 1].end, 5000);
}

// The same job on a bed `bedHeight` inches high (two rows, 0-3000 and
// 3000-5000, on the 3 inch bed) and `bedLength` long, with the cutlines of
// `placed` added by hand.
std::unique_ptr<Document> BedJob(std::vector<int32_t> placed = {}, double bedHeight = 3, double overlap = 0,
                                 double bedLength = 0) {
  auto doc = std::make_unique<Document>();
  RoutingParams& p = doc->routing;
  p.xmin = 1, p.ymin = 1, p.xmax = 11, p.ymax = 6;
  p.width = 10, p.height = 5;
  p.xgap = p.ygap = p.border = 0;
  p.bedHeight = bedHeight;
  p.bedLength = bedLength;
  p.overlap = overlap;
  p.SetFlag(LayoutFlags::kDoOverlap, overlap != 0 ? 1 : 0);
  LayoutJob(*doc);
  for (int32_t y : placed) EXPECT_EQ(Place(*doc, y), CutlinePlacement::kPlaced) << y;
  return doc;
}

// Drags one cutline to one place, ending the drag as the art window does
// when the cutline went.
CutlineDrag Drag(Document& doc, CutlineRef& c, int32_t to) {
  const CutlineDrag r = DragCutline(doc, c, to);
  if (r == CutlineDrag::kEnded) EndCutlineDrag(doc);
  return r;
}

TEST(Cutlines, DraggingMovesTheCutlineWithinTheBedAndMergesTheBandsItReaches) {
  constexpr CutlineDrag kOn = CutlineDrag::kGoesOn;
  constexpr CutlineDrag kEnded = CutlineDrag::kEnded;
  struct Case {
    const char* what;
    double bed;
    std::vector<int32_t> placed;
    size_t band;
    int32_t to;
    CutlineDrag result;
    size_t bandAfter;  // the band whose end the cutline is afterwards
    std::vector<Band> rows;
  };
  // On the 3 inch bed with cutlines placed at 1000 and 2000: rows 0-1000,
  // 1000-2000, 2000-3000, 3000-5000.
  const std::vector<int32_t> two = {1000, 2000};
  const Case cases[] = {
      {"between its neighbours",
       3,
       two,
       1,
       1500,
       kOn,
       1,
       {{kFirst, 0, 1000}, {kMiddle, 1000, 1500}, {kMiddle, 1500, 3000}, {kLast, 3000, 5000}}},
      {"onto the cutline below, which it becomes",
       3,
       two,
       1,
       1000,
       kOn,
       0,
       {{kFirst, 0, 1000}, {kMiddle, 1000, 3000}, {kLast, 3000, 5000}}},
      {"onto the cutline above",
       3,
       two,
       1,
       3000,
       kOn,
       1,
       {{kFirst, 0, 1000}, {kMiddle, 1000, 3000}, {kLast, 3000, 5000}}},
      {"past the last cutline to the job's top",
       3,
       two,
       2,
       5000,
       kEnded,
       0,
       {{kFirst, 0, 1000}, {kMiddle, 1000, 2000}, {kLast, 2000, 5000}}},
      {"below the job's bottom",
       3,
       two,
       0,
       -300,
       kEnded,
       0,
       {{kFirst, 0, 2000}, {kMiddle, 2000, 3000}, {kLast, 3000, 5000}}},
      // The band above would be longer than the bed: the cutline stops at
      // 5000 - 3000, on the cutline below, which it takes away.
      {"down until the band above fills the bed",
       3,
       two,
       2,
       1000,
       kOn,
       1,
       {{kFirst, 0, 1000}, {kMiddle, 1000, 2000}, {kLast, 2000, 5000}}},
      {"the only cutline down, stopped by the bed",
       3,
       {},
       0,
       0,
       kOn,
       0,
       {{kFirst, 0, 2000}, {kLast, 2000, 5000}}},
      {"the only cutline up within the bed",
       3,
       {},
       0,
       2500,
       kOn,
       0,
       {{kFirst, 0, 2500}, {kLast, 2500, 5000}}},
      // Passing two cutlines at once merges both bands, none left empty or
      // upside down.
      {"past two cutlines at once",
       3,
       {1000, 1500, 2000},
       0,
       2500,
       kOn,
       0,
       {{kFirst, 0, 2500}, {kMiddle, 2500, 3000}, {kLast, 3000, 5000}}},
      // A bed without limit: one band of 0-5000 divided at 2000 by hand.
      {"the only cutline onto the job's bottom edge", 0, {2000}, 0, 0, kEnded, 0, {{NB_ROW, 0, 5000}}},
      {"the only cutline onto the job's top edge", 0, {2000}, 0, 5000, kEnded, 0, {{NB_ROW, 0, 5000}}},
      {"the only cutline beyond the job's bottom edge", 0, {2000}, 0, -40, kEnded, 0, {{NB_ROW, 0, 5000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = BedJob(c.placed, c.bed);
    CutlineRef ref{PanelAxis::kRows, c.band};
    EXPECT_EQ(Drag(*doc, ref, c.to), c.result);
    if (c.result == kOn) {
      EXPECT_EQ(ref.band, c.bandAfter);
    }
    ExpectRows(*doc, c.rows);
  }
}

TEST(Cutlines, ABandDraggedLongerThanTheBedStopsAtTheBedLessTwiceTheBorder) {
  // 5 inches with a border of 0.25 on a 3.5 inch bed: rows 250-3250 and
  // 3250-5250; a band may be 3500 - 500 long.
  auto doc = BedJob();
  RoutingParams& p = doc->routing;
  p.bedHeight = 3.5;
  p.border = 0.25;
  p.SetFlag(LayoutFlags::kDoBorder, 1);
  LayoutJob(*doc);
  ExpectRows(*doc, {{kFirst, 250, 3250}, {kLast, 3250, 5250}});
  EXPECT_EQ(MaxBandLength(*doc, PanelAxis::kRows), 3000);
  CutlineRef ref{PanelAxis::kRows, 0};
  ASSERT_EQ(Drag(*doc, ref, 2500), CutlineDrag::kGoesOn);
  ASSERT_EQ(Drag(*doc, ref, 4000), CutlineDrag::kGoesOn);
  ExpectRows(*doc, {{kFirst, 250, 3250}, {kLast, 3250, 5250}});
  // Without a limit of the bed, the job's own height less the border.
  p.bedHeight = 0;
  EXPECT_EQ(MaxBandLength(*doc, PanelAxis::kRows), 5500 - 500);
}

TEST(Cutlines, OverlappingPanelsFollowTheDraggedCutline) {
  auto doc = BedJob({1000, 3000}, 0, 0.5);
  ExpectRows(*doc, {{kFirst, 0, 1000}, {kMiddle, 500, 3000}, {kLast, 2500, 5000}});
  CutlineRef ref{PanelAxis::kRows, 1};
  ASSERT_EQ(Drag(*doc, ref, 2000), CutlineDrag::kGoesOn);
  ExpectRows(*doc, {{kFirst, 0, 1000}, {kMiddle, 500, 2000}, {kLast, 1500, 5000}});
  ASSERT_EQ(Drag(*doc, ref, 900), CutlineDrag::kGoesOn);  // onto the first cutline
  EXPECT_EQ(ref.band, 0u);
  ExpectRows(*doc, {{kFirst, 0, 900}, {kLast, 400, 5000}});
}

TEST(Cutlines, AGrabTakesTheRowCutlinesBeforeTheColumnCutlines) {
  // Rows 0-3000, 3000-5000; columns 0-6000, 6000-10000.
  auto doc = BedJob({}, 3, 0, 6);
  ASSERT_EQ(doc->routing.verticalPanels, 2);
  ASSERT_EQ(doc->routing.columnBands[0].end, 6000);
  using R = std::optional<CutlineRef>;
  const R row{CutlineRef{PanelAxis::kRows, 0}}, column{CutlineRef{PanelAxis::kColumns, 0}};
  struct Case {
    int32_t x, y;
    R found;
  } const cases[] = {
      {100, 3000, row},
      {100, 3050, row},
      {100, 2950, row},
      {100, 3051, std::nullopt},
      {6000, 3000, row},
      {5950, 1000, column},
      {6050, 4000, column},
      {6051, 4000, std::nullopt},
      {10000, 5000, std::nullopt},  // the job's edges are no cutlines
      {0, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCutline(*doc, c.x, c.y, 50), c.found) << c.x << ", " << c.y;
  auto single = Job();
  EXPECT_EQ(FindCutline(*single, 0, 0, 1e9), std::nullopt);
}

}  // namespace
}  // namespace orv
