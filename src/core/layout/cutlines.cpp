// Placing a horizontal cutline by hand.
//
// The cutline goes where the user clicks: the row band under the click is
// split there, the lower part keeping the band's start and ending at the
// click, the upper part starting at the click (less the overlap, when
// neighbouring panels overlap) and keeping the band's end. A click that is
// not strictly inside the job's rows, or that falls on a cutline or into
// the overlap of two bands, places nothing: the band it would make has no
// length, or the cut would be ambiguous.
//
// A grabbed cutline moves the end of its band and the start of the next.
// It stops where either band would grow longer than the bed takes; dragged
// onto a neighbouring cutline, or past the job's edge, it takes that
// cutline (or itself) away and the two bands become one.
#include "layout/cutlines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

size_t BandCount(uint16_t count) { return std::clamp<size_t>(count, 1, kMaxBands); }

std::array<PanelBand, kMaxBands>& Bands(RoutingParams& p, PanelAxis axis) {
  return axis == PanelAxis::kRows ? p.rowBands : p.columnBands;
}

uint16_t& Count(RoutingParams& p, PanelAxis axis) {
  return axis == PanelAxis::kRows ? p.horizontalPanels : p.verticalPanels;
}

// Band i goes; the bands after it move down one place.
void RemoveBand(std::array<PanelBand, kMaxBands>& bands, size_t n, size_t i) {
  std::copy(bands.begin() + static_cast<ptrdiff_t>(i + 1), bands.begin() + static_cast<ptrdiff_t>(n),
            bands.begin() + static_cast<ptrdiff_t>(i));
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

std::optional<CutlineRef> FindCutline(const Document& doc, int32_t x, int32_t y, double tolerance) {
  const RoutingParams& p = doc.routing;
  const size_t rows = BandCount(p.horizontalPanels), columns = BandCount(p.verticalPanels);
  if (rows == 1 && columns == 1) return std::nullopt;
  const auto near = [&](int32_t cutline, int32_t at) {
    return std::abs(static_cast<double>(int64_t{cutline} - at)) <= tolerance;
  };
  for (size_t i = 0; i + 1 < rows; ++i)
    if (near(p.rowBands[i].end, y)) return CutlineRef{PanelAxis::kRows, i};
  for (size_t i = 0; i + 1 < columns; ++i)
    if (near(p.columnBands[i].end, x)) return CutlineRef{PanelAxis::kColumns, i};
  return std::nullopt;
}

int32_t MaxBandLength(const Document& doc, PanelAxis axis) {
  const RoutingParams& p = doc.routing;
  const LayoutBox& job = doc.layout.jobExtents;
  const bool rows = axis == PanelAxis::kRows;
  const double bed = rows ? p.bedHeight : p.bedLength;
  const int32_t length =
      bed != 0.0 ? TruncToInt32(1000 * bed) : TruncToInt32(rows ? job.Height() : job.Width());
  const int32_t b2 = p.Flag(LayoutFlags::kDoBorder) != 0 ? TruncToInt32(2000 * p.border) : 0;
  return Clamp32(int64_t{length} - b2);
}

CutlineDrag DragCutline(Document& doc, CutlineRef& cutline, int32_t at) {
  RoutingParams& p = doc.routing;
  std::array<PanelBand, kMaxBands>& bands = Bands(p, cutline.axis);
  uint16_t& count = Count(p, cutline.axis);
  int64_t longest = MaxBandLength(doc, cutline.axis);
  // A bed that takes nothing but the border limits nothing: the bands came
  // from a file.
  if (longest <= 0) longest = INT32_MAX;
  const int32_t overlap = OverlapWorld(p);
  int64_t d = at;
  // A fast mouse may pass several cutlines at once: each one passed merges
  // two bands, and the cutline is then placed again among its new
  // neighbours.
  for (;;) {
    const size_t n = BandCount(count);
    const size_t h = cutline.band;
    if (h + 1 >= n) return CutlineDrag::kEnded;  // no such cutline
    const int64_t below = h == 0 ? bands[0].start : bands[h - 1].end;
    const int64_t above = bands[h + 1].end;
    if (d - below <= longest && above - d > longest) d = above - longest;
    if (d - below > longest) d = below + longest;

    if (d > below && d < above) {
      bands[h].end = Clamp32(d);
      bands[h + 1].start = Clamp32(d - overlap);
      return CutlineDrag::kGoesOn;
    }
    count = static_cast<uint16_t>(n - 1);
    if (count == 1) return CutlineDrag::kEnded;
    if (d >= above) {
      if (h + 2 == n) {  // past the last cutline: band h runs to the job's edge
        bands[h].flags = bands[h + 1].flags;
        bands[h].end = bands[h + 1].end;
        return CutlineDrag::kEnded;
      }
      RemoveBand(bands, n, h + 1);
      bands[h].end = Clamp32(d);
      bands[h + 1].start = Clamp32(d - overlap);
    } else if (h > 0) {  // onto the cutline below, which it becomes
      bands[h + 1].start = Clamp32(d - overlap);
      RemoveBand(bands, n, h);
      bands[h - 1].end = Clamp32(d);
      cutline.band = h - 1;
    } else {  // below the job's edge: the first band goes into the second
      bands[1].start = bands[0].start;
      RemoveBand(bands, n, 0);
      bands[0].flags = static_cast<uint8_t>(bands[0].flags & ~NB_BEFORE);
      return CutlineDrag::kEnded;
    }
  }
}

void EndCutlineDrag(Document& doc) {
  RoutingParams& p = doc.routing;
  const LayoutBox& box = doc.layout.jobBox;
  if (BandCount(p.horizontalPanels) == 1)
    p.rowBands[0] = {NB_ROW, TruncToInt32(box.ymin), TruncToInt32(box.ymax)};
  if (BandCount(p.verticalPanels) == 1)
    p.columnBands[0] = {0, TruncToInt32(box.xmin), TruncToInt32(box.xmax)};
}

CutlineMark CutlineMarkOf(const Document& doc, const PanelBand& band) {
  const JobLayout& l = doc.layout;
  const double s = l.displayScale;
  if ((band.flags & NB_ROW) != 0) return {true, band.end / s, l.jobBox.xmin / s, l.jobBox.xmax / s};
  return {false, band.end / s, l.jobBox.ymin / s, l.jobBox.ymax / s};
}

}  // namespace orv
