// Placing a horizontal cutline by hand.
//
// The cutline goes where the user clicks: the row band under the click is
// split there, the lower part keeping the band's start and ending at the
// click, the upper part starting at the click (less the overlap, when
// neighbouring panels overlap) and keeping the band's end. A click that is
// not strictly inside the job's rows, or that falls on a cutline or into
// the overlap of two bands, places nothing: the band it would make has no
// length, or the cut would be ambiguous.
#include "layout/cutlines.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/numeric.h"
#include "layout/job_layout.h"
#include "model/document.h"

namespace orv {

namespace {

int32_t OverlapWorld(const RoutingParams& p) {
  return p.Flag(LayoutFlags::kDoOverlap) != 0 ? TruncToInt32(1000 * p.overlap) : 0;
}

int32_t Below(int32_t y, int32_t by) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} - by, INT32_MIN, INT32_MAX));
}

}  // namespace

bool BeginCutlinePlacing(Document& doc) {
  RoutingParams& p = doc.routing;
  const bool divided = p.horizontalPanels > 1 || p.verticalPanels > 1;
  // A division leaves the job at bottom left to bottom left; asking for the
  // bottom right then would divide it afresh and lose the cutlines placed
  // so far.
  const unsigned end = p.Flag(LayoutFlags::kPaneling) == 1 || divided ? kBottomLeft : kBottomRight;
  if (p.Flag(LayoutFlags::kStart) != kBottomLeft || p.Flag(LayoutFlags::kEnd) != end) {
    p.SetFlag(LayoutFlags::kStart, kBottomLeft);
    p.SetFlag(LayoutFlags::kEnd, end);
    BuildJobLayout(doc);
    const uint16_t flags = p.layoutFlags;
    const PanelCounts counts = DividePanels(doc);
    p.verticalPanels = counts.columns;
    p.horizontalPanels = counts.rows;
    if (p.layoutFlags != flags) BuildJobLayout(doc);  // the division moved the end
  }
  return p.horizontalPanels < kMaxBands;
}

CutlinePlacement PlaceCutline(Document& doc, int32_t y) {
  RoutingParams& p = doc.routing;
  std::array<PanelBand, kMaxBands>& rows = p.rowBands;
  const size_t n = std::clamp<size_t>(p.horizontalPanels, 1, kMaxBands);
  if (n >= kMaxBands) return CutlinePlacement::kTableFull;
  if (!(y > rows[0].start && y < rows[n - 1].end)) return CutlinePlacement::kOutsideJob;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (y >= rows[i + 1].start && y <= rows[i].end) return CutlinePlacement::kOnCutline;
  }
  const int32_t upperStart = Below(y, OverlapWorld(p));

  if (n == 1) {
    const uint16_t flags = p.layoutFlags;
    p.horizontalPanels = DividePanels(doc, PanelAxis::kRows, 2).rows;
    rows[0].end = y;
    rows[1].start = upperStart;
    if (p.layoutFlags != flags) BuildJobLayout(doc);  // the division moved the end
    return CutlinePlacement::kPlaced;
  }

  size_t i = 0;
  while (rows[i].end <= y) ++i;
  if (y <= rows[i].start) return CutlinePlacement::kOutsideJob;  // between two bands of a hand-made file
  std::copy_backward(rows.begin() + static_cast<ptrdiff_t>(i), rows.begin() + static_cast<ptrdiff_t>(n),
                     rows.begin() + static_cast<ptrdiff_t>(n + 1));
  rows[i] = {static_cast<uint8_t>(NB_BEFORE | NB_AFTER | NB_ROW), rows[i + 1].start, y};
  rows[i + 1].start = upperStart;
  if (i == 0) {
    rows[0].flags = static_cast<uint8_t>(rows[0].flags & ~NB_BEFORE);
    rows[1].flags = static_cast<uint8_t>(rows[1].flags | NB_BEFORE);
  }
  ++p.horizontalPanels;
  return CutlinePlacement::kPlaced;
}

}  // namespace orv
