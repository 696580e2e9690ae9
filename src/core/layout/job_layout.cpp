// Laying a job out on the router bed, and dividing it into panels.
//
// The job matrix takes the design (world units) through the scale, the
// mirror and the quarter turn, then moves the bordered result so that its
// low corner sits at the origin, and then by the start position, so that the
// point where the router starts is the origin of job coordinates. Everything
// the output and the art window do with the job is in these coordinates.
//
// A job taller than the bed cannot be cut in one piece: the operator cuts a
// band, pulls the material forward and cuts the next. The division counts
// how many bed-sized bands cover the job's extents. Each band after the
// first begins one bed less the two borders above the last, because every
// band is cut with its own border around it and the border must still fit
// on the bed:
//
//      ymax +------------+  <- the last band always ends at the job's top,
//           |   band 2   |     however short it comes out
//           +------------+  <- cutline (NB_AFTER below, NB_BEFORE above)
//           |   band 1   |  <- bed height less 2 x border
//           +------------+
//           |   band 0   |
//      ymin +------------+
//
// With overlap on, each band starts `overlap` below the end of the band
// before it, so that the pieces can be joined with material to spare; the
// count is made without it. Columns work the same way along x with the bed
// length, leaving out the gap a right-hand end position adds. The tables
// hold 90 bands: a job that needs more gets 90, the last stretched to the
// top. A bed no larger than twice the border would never advance; such an
// axis is left undivided rather than looping.
#include "layout/job_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "base/services.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_extents.h"

namespace orv {

namespace {

constexpr MessageStyle kErrorBox{Buttons::kOk, Icon::kHand, false};
constexpr int kRepeatsWithPanels = 817;
constexpr int kTooManyRepeatsRouter = 801;
constexpr int kTooManyRepeatsMaterial = 2016;
constexpr int kTooLongForMaterial = 2018;
constexpr int kTooHighForMaterial = 2019;

LayoutBox DesignBoxWorld(const RoutingParams& p) {
  return {p.xmin * 1000, p.ymin * 1000, p.xmax * 1000, p.ymax * 1000};
}

LayoutBox Mapped(const Matrix& m, LayoutBox b) {
  MatApplyRect(m, b.xmin, b.ymin, b.xmax, b.ymax);
  return b;
}

LayoutBox Widened(LayoutBox b, double by) { return {b.xmin - by, b.ymin - by, b.xmax + by, b.ymax + by}; }

double BorderWorld(const RoutingParams& p) {
  return p.Flag(LayoutFlags::kDoBorder) != 0 ? p.border * 1000 : 0.0;
}

// Steps 1-3 of the layout: scale, mirror, turn, then the bordered box moved
// to the origin and by the start position.
Matrix StartMatrix(const RoutingParams& p) {
  Matrix m;
  MatIdentity(m);
  MatScale(m, p.hscale * p.wscale, p.hscale);
  if (p.Flag(LayoutFlags::kReverse) != 0) MatMirror(m);
  if (p.Flag(LayoutFlags::kASwap) != 0) MatRotate(m, 90, 1);
  const LayoutBox bordered = Widened(Mapped(m, DesignBoxWorld(p)), BorderWorld(p));
  MatTranslate(m, -bordered.xmin, -bordered.ymin);
  const double w = bordered.Width(), h = bordered.Height();
  double dx = 0, dy = 0;
  switch (p.Flag(LayoutFlags::kStart)) {
    case kTopLeft:
      dy = -h;
      break;
    case kMiddleLeft:
      dy = -h * 0.5;
      break;
    case kBottomLeft:
      break;
    case kTopCentre:
      dx = -w * 0.5, dy = -h;
      break;
    case kBottomCentre:
      dx = -w * 0.5;
      break;
    case kTopRight:
      dx = -w, dy = -h;
      break;
    case kMiddleRight:
      dx = -w, dy = -h * 0.5;
      break;
    default:
      dx = -w;
      break;  // bottom right
  }
  MatTranslate(m, dx, dy);
  return m;
}

int16_t ToInt16(double v) {
  const int32_t t = TruncToInt32(v);
  return static_cast<int16_t>(std::clamp<int32_t>(t, INT16_MIN, INT16_MAX));
}

// The box of the live tool paths that are not material boxes, world units.
bool OutputPathBox(const Document& doc, WorldBox& box) {
  const ObjectLists& l = doc.lists;
  bool any = false;
  for (uint32_t i = 0; i < l.path.count; ++i) {
    const ObjectHandle h = HandleAt(l.heap, l.path.block, i);
    if (l.heap.Size(h) < rec::kHeaderSize) continue;
    const uint8_t* r0 = l.heap.Data(h);
    if ((r0[rec::kState] & OF_DELETED) != 0 || r0[rec::kType] == PT_MATERIAL_BOX) continue;
    WorldBox r;
    if (RecordExtents(l.heap, h, r)) UniteBoxes(box, r, any);
  }
  return any;
}

// Without tool paths (the dialogs that ask are not reachable then) the
// design box stands in for them.
LayoutBox OutputBox(const Document& doc) {
  WorldBox w;
  if (!OutputPathBox(doc, w)) return DesignBoxWorld(doc.routing);
  return {static_cast<double>(w.minX), static_cast<double>(w.minY), static_cast<double>(w.maxX),
          static_cast<double>(w.maxY)};
}

struct AxisSpec {
  double bedInches;             // 0: no limit
  double extentMin, extentMax;  // of JobExtents, the end gap left out
  double boxMin, boxMax;        // of JobBox
};

// How many bands cover the axis, at most 90.
uint16_t CountBands(const AxisSpec& a, int64_t b2) {
  if (a.bedInches == 0.0) return 1;
  const int64_t c = TruncToInt32(1000 * a.bedInches);
  if (c == TruncToInt32(a.extentMax - a.extentMin)) return 1;
  const int64_t step = c - b2;
  int64_t s = TruncToInt32(a.extentMin);
  const int64_t top = TruncToInt32(a.extentMax);
  if (c + s < top && step <= 0) return 1;  // the bed holds nothing but border
  uint16_t n = 1;
  while (c + s < top && n < kMaxBands) {
    ++n;
    s += step;
  }
  return n;
}

void FillBands(const AxisSpec& a, uint16_t n, int32_t b2, int32_t o, uint8_t rowFlag,
               std::array<PanelBand, kMaxBands>& bands) {
  n = std::min<uint16_t>(n, kMaxBands);
  if (n <= 1) {
    bands[0] = {rowFlag, TruncToInt32(a.boxMin), TruncToInt32(a.boxMax)};
    return;
  }
  const double span = a.extentMax - a.extentMin;
  const int32_t d = (a.bedInches == 0.0 || 1000 * a.bedInches >= span)
                        ? TruncToInt32(span / n)
                        : TruncToInt32(1000 * a.bedInches - b2);
  for (uint16_t i = 0; i < n; ++i) {
    PanelBand& b = bands[i];
    if (i == 0) {
      b.flags = static_cast<uint8_t>(NB_AFTER | rowFlag);
      b.start = TruncToInt32(a.boxMin);
    } else {
      b.flags = static_cast<uint8_t>(NB_BEFORE | NB_AFTER | rowFlag);
      b.start =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{bands[i - 1].end} - o, INT32_MIN, INT32_MAX));
    }
    b.end = static_cast<int32_t>(std::clamp<int64_t>(int64_t{b.start} + d, INT32_MIN, INT32_MAX));
  }
  bands[n - 1].end = TruncToInt32(a.boxMax);
  bands[n - 1].flags = static_cast<uint8_t>(bands[n - 1].flags & ~NB_AFTER);
}

// The two axes of the laid-out job, and the borders and overlap their
// bands leave (world units).
struct Axes {
  AxisSpec rows, columns;
  int32_t b2, o;
};

Axes JobAxes(const Document& doc) {
  const RoutingParams& p = doc.routing;
  const JobLayout& l = doc.layout;
  const double g = IsRightPosition(p.Flag(LayoutFlags::kEnd)) ? p.xgap * 1000 : 0.0;
  return {{p.bedHeight, l.jobExtents.ymin, l.jobExtents.ymax, l.jobBox.ymin, l.jobBox.ymax},
          {p.bedLength, l.jobExtents.xmin, l.jobExtents.xmax - g, l.jobBox.xmin, l.jobBox.xmax},
          p.Flag(LayoutFlags::kDoBorder) != 0 ? TruncToInt32(2000 * p.border) : 0,
          p.Flag(LayoutFlags::kDoOverlap) != 0 ? TruncToInt32(1000 * p.overlap) : 0};
}

// Panels are cut from the bottom left, however the job was placed.
void CutPanelsFromBottomLeft(RoutingParams& p, PanelCounts counts) {
  if (counts.columns > 1 || counts.rows > 1) {
    p.SetFlag(LayoutFlags::kStart, kBottomLeft);
    p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
  }
}

bool HasPanels(const RoutingParams& p) { return p.verticalPanels > 1 || p.horizontalPanels > 1; }

}  // namespace

void BuildJobLayout(Document& doc) {
  const RoutingParams& p = doc.routing;
  JobLayout& l = doc.layout;
  l.jobMatrix = StartMatrix(p);
  const LayoutBox design = DesignBoxWorld(p);

  l.jobExtents = Widened(Mapped(l.jobMatrix, design), BorderWorld(p));
  if (IsRightPosition(p.Flag(LayoutFlags::kEnd)) && p.xgap != 0.0) l.jobExtents.xmax += p.xgap * 1000;

  const double margin = 0.04 * std::max(l.jobExtents.Width(), l.jobExtents.Height());
  const LayoutBox shown = Widened(l.jobExtents, margin);
  const double q = std::max(shown.Width(), shown.Height());
  l.displayScale = q > kDisplayLimit ? q / kDisplayLimit : 1.0;
  l.viewMatrix = l.jobMatrix;
  MatScale(l.viewMatrix, 1 / l.displayScale, 1 / l.displayScale);
  l.displayOriginX = ToInt16(shown.xmin / l.displayScale);
  l.displayOriginY = ToInt16(shown.ymin / l.displayScale);
  l.displayExtentX = ToInt16(shown.Width() / l.displayScale);
  l.displayExtentY = ToInt16(shown.Height() / l.displayScale);
  MatInvert(l.jobMatrix, l.jobInverse);
  MatInvert(l.viewMatrix, l.viewInverse);

  l.jobBox = Mapped(l.jobMatrix, design);
}

PanelCounts CountPanels(const Document& doc) {
  const Axes a = JobAxes(doc);
  return {CountBands(a.columns, a.b2), CountBands(a.rows, a.b2)};
}

PanelCounts DividePanels(Document& doc) {
  const Axes a = JobAxes(doc);
  RoutingParams& p = doc.routing;
  const PanelCounts counts{CountBands(a.columns, a.b2), CountBands(a.rows, a.b2)};
  FillBands(a.rows, counts.rows, a.b2, a.o, NB_ROW, p.rowBands);
  FillBands(a.columns, counts.columns, a.b2, a.o, 0, p.columnBands);
  CutPanelsFromBottomLeft(p, counts);
  return counts;
}

PanelCounts DividePanels(Document& doc, PanelAxis axis, uint16_t bands) {
  const Axes a = JobAxes(doc);
  RoutingParams& p = doc.routing;
  PanelCounts counts{CountBands(a.columns, a.b2), CountBands(a.rows, a.b2)};
  const uint16_t n = std::clamp<uint16_t>(bands, 1, kMaxBands);
  if (axis == PanelAxis::kRows) {
    counts.rows = n;
    FillBands(a.rows, n, a.b2, a.o, NB_ROW, p.rowBands);
  } else {
    counts.columns = n;
    FillBands(a.columns, n, a.b2, a.o, 0, p.columnBands);
  }
  CutPanelsFromBottomLeft(p, counts);
  return counts;
}

PanelBoundsResult PanelBounds(const Document& doc, int panel) {
  const RoutingParams& p = doc.routing;
  const int nx = std::clamp<int>(p.verticalPanels, 1, kMaxBands);
  const int ny = std::clamp<int>(p.horizontalPanels, 1, kMaxBands);
  PanelBoundsResult r;
  if (panel < 1 || panel > nx * ny) return r;
  const PanelBand& c = p.columnBands[static_cast<size_t>((panel - 1) / ny)];
  const PanelBand& w = p.rowBands[static_cast<size_t>((panel - 1) % ny)];
  r.found = true;
  r.columnStart = c.start;
  r.columnEnd = c.end;
  r.rowStart = w.start;
  r.rowEnd = w.end;
  r.neighbours = ((c.flags & NB_BEFORE) ? kColumnBefore : 0u) | ((c.flags & NB_AFTER) ? kColumnAfter : 0u) |
                 ((w.flags & NB_BEFORE) ? kRowBefore : 0u) | ((w.flags & NB_AFTER) ? kRowAfter : 0u);
  return r;
}

double PanelLength(const Document& doc, int panel) {
  const PanelBoundsResult r = PanelBounds(doc, panel);
  return r.found ? (r.columnEnd - r.columnStart) * 0.001 : 0.0;
}

double PanelHeight(const Document& doc, int panel) {
  const PanelBoundsResult r = PanelBounds(doc, panel);
  return r.found ? (r.rowEnd - r.rowStart) * 0.001 : 0.0;
}

MaterialPoint MaterialUsed(const Document& doc, MaterialMeasure measure) {
  const RoutingParams& p = doc.routing;
  const Matrix m = StartMatrix(p);
  const LayoutBox paths = OutputBox(doc);
  const LayoutBox span{p.xmin * 1000, p.ymin * 1000, paths.xmax, paths.ymax};
  LayoutBox b = Widened(Mapped(m, span), BorderWorld(p));

  if (!HasPanels(p) || p.Flag(LayoutFlags::kPaneling) != 0) {
    const double w = b.Width(), h = b.Height();
    if ((p.xrep <= 1 && p.yrep <= 1) || p.Option(JobOutputBits::kInPlaceRepeats) != 0) {
      if (IsRightPosition(p.Flag(LayoutFlags::kEnd)) && p.xgap != 0.0) b.xmax += 1000 * p.xgap;
    } else {
      b.xmax += (w + 1000 * p.xgap) * (p.xrep - 1);
      b.ymax += (h + 1000 * p.ygap) * (p.yrep - 1);
    }
  } else {
    const int count =
        std::clamp<int>(p.verticalPanels, 1, kMaxBands) * std::clamp<int>(p.horizontalPanels, 1, kMaxBands);
    double sum = 0, tallest = 0;
    for (int k = 1; k <= count; ++k) {
      sum += PanelLength(doc, k);
      tallest = std::max(tallest, PanelHeight(doc, k));
    }
    const double border = p.Flag(LayoutFlags::kDoBorder) != 0 ? p.border : 0.0;
    b = {0, 0, 1000 * (sum + count * (p.xgap + 2 * border)), 1000 * (tallest + 2 * border)};
  }
  switch (measure) {
    case MaterialMeasure::kLowCorner:
      return {b.xmin, b.ymin};
    case MaterialMeasure::kHighCorner:
      return {b.xmax, b.ymax};
    case MaterialMeasure::kSize:
      break;
  }
  return {b.Width(), b.Height()};
}

JobFit CheckJobFits(const Document& doc, Services& services) {
  const RoutingParams& p = doc.routing;
  const int16_t type = p.routerId;
  const bool noXLimit = type == '3' || type == '5' || type == '7' || type == '9';
  const LayoutBox e = OutputBox(doc);
  const double L = (p.xrep - 1) * p.xgap + p.xrep * (e.Width() * 0.001) + (e.xmin * 0.001 - p.xmin);
  const double H = (p.yrep - 1) * p.ygap + p.yrep * (e.Height() * 0.001) + (e.ymin * 0.001 - p.ymin);
  auto meetsX = [&](double limit) { return limit - L > 1e-6; };
  auto meetsY = [&](double limit) { return limit - H >= -1e-6; };
  const bool material = doc.useMaterial;
  auto againstMaterial = [&] {
    if (!noXLimit && !meetsX(doc.materialLengthInches)) return JobFit::kLongerThanMaterial;
    if (!meetsY(doc.materialHeightInches)) return JobFit::kHigherThanMaterial;
    return JobFit::kFits;
  };

  JobFit state = JobFit::kFits;
  const bool panels = HasPanels(p);
  if (panels) {
    if (p.xrep >= 2)
      state = JobFit::kXRepeats;
    else if (p.yrep > 1)
      state = JobFit::kYRepeats;
    else if (material)
      state = againstMaterial();
  } else if (p.Option(JobOutputBits::kInPlaceRepeats) != 0) {
    state = JobFit::kFits;
  } else if (!material) {
    if (!(noXLimit || p.bedLength == 0.0 || meetsX(p.bedLength)))
      state = JobFit::kXRepeats;
    else if (!(p.bedHeight == 0.0 || meetsY(p.bedHeight)))
      state = JobFit::kYRepeats;
  } else {
    state = againstMaterial();
  }
  if (state == JobFit::kFits) return state;

  const bool single = p.xrep == 1 && p.yrep == 1;
  int message = kRepeatsWithPanels;
  if (panels) {
    if (material && single && state == JobFit::kLongerThanMaterial)
      message = kTooLongForMaterial;
    else if (material && single && state == JobFit::kHigherThanMaterial)
      message = kTooHighForMaterial;
  } else if (state == JobFit::kXRepeats || state == JobFit::kYRepeats) {
    message = kTooManyRepeatsRouter;
  } else if (single) {
    message = state == JobFit::kLongerThanMaterial ? kTooLongForMaterial : kTooHighForMaterial;
  } else {
    message = kTooManyRepeatsMaterial;
  }
  ShowMessage(services, 0, message, kErrorBox);
  return state;
}

void TakeDesignBox(Document& doc) {
  RoutingParams& p = doc.routing;
  const DesignExtents& e = doc.extents;
  p.xmin = e.xmin;
  p.ymin = e.ymin;
  p.xmax = e.xmax;
  p.ymax = e.ymax;
  p.height = e.height;
  p.width = e.width;
  p.scaledHeight = p.height * p.hscale;
  p.scaledWidth = p.width * p.hscale;
  p.scaledLength = p.scaledWidth * p.wscale;
}

void LayoutJob(Document& doc) {
  RoutingParams& p = doc.routing;
  for (int pass = 0; pass < 2; ++pass) {
    const uint16_t before = p.layoutFlags;
    BuildJobLayout(doc);
    const PanelCounts counts = DividePanels(doc);
    p.verticalPanels = counts.columns;
    p.horizontalPanels = counts.rows;
    // The bands were made for the old start position; lay out again for the new one.
    if (p.layoutFlags == before) break;
  }
}

void RecomputeLayout(Document& doc) {
  TakeDesignBox(doc);
  LayoutJob(doc);
}

}  // namespace orv
