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

}  // namespace
}  // namespace orv
