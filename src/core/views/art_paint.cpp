#include "views/art_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "layout/cutlines.h"
#include "layout/job_layout.h"
#include "model/document.h"
#include "model/object_record.h"
#include "settings/program.h"
#include "views/render_svg.h"

namespace orv {

namespace {

// Far outside the area when the view is degenerate (an empty job), never past an int.
PixelPoint PixelOf(const ArtView& v, double lx, double ly) {
  const PointXY d = LogicalToDevice(v, lx, ly);
  constexpr double kFar = 1 << 30;
  return {static_cast<int>(std::floor(std::clamp(d.x, -kFar, kFar))),
          static_cast<int>(std::floor(std::clamp(d.y, -kFar, kFar)))};
}

// Job coordinates to a pixel: job coordinates / DisplayScale are logical units.
PixelPoint PixelOfJob(const Document& doc, const ArtView& v, double jx, double jy) {
  const double s = doc.layout.displayScale;
  return PixelOf(v, std::trunc(jx / s), std::trunc(jy / s));
}

// The point a position code names on a box.
PointXY PositionPoint(const LayoutBox& b, unsigned code) {
  const double midX = (b.xmin + b.xmax) * 0.5, midY = (b.ymin + b.ymax) * 0.5;
  switch (code) {
    case kTopLeft:
      return {b.xmin, b.ymax};
    case kMiddleLeft:
      return {b.xmin, midY};
    case kBottomLeft:
      return {b.xmin, b.ymin};
    case kTopCentre:
      return {midX, b.ymax};
    case kBottomCentre:
      return {midX, b.ymin};
    case kTopRight:
      return {b.xmax, b.ymax};
    case kMiddleRight:
      return {b.xmax, midY};
    default:
      return {b.xmax, b.ymin};
  }
}

// The marks are fixed shapes of screen pixels around their point.
ArtMark StartMarker(const ArtView& v, PixelPoint c) {
  const int d = DevicePixels(v, 5);
  ArtMark m{ArtMark::kStartMarker, kStartMarkerColour, {}, {}, c};
  m.strokes = {{{c.x - d, c.y - d}, {c.x + d, c.y + d}}, {{c.x - d, c.y + d}, {c.x + d, c.y - d}}};
  return m;
}

ArtMark EndMarker(const ArtView& v, PixelPoint c) {
  static constexpr int kOctagon[][2] = {{5, 2},   {2, 5},  {-2, 5}, {-5, 2}, {-5, -2},
                                        {-2, -5}, {2, -5}, {5, -2}, {5, 2}};
  ArtMark m{ArtMark::kEndMarker, kEndMarkerColour, {{}}, {}, c};
  for (const auto& p : kOctagon)
    m.strokes[0].push_back({c.x + DevicePixels(v, p[0]), c.y + DevicePixels(v, p[1])});
  return m;
}

class ScenePainter {
 public:
  ScenePainter(Document& doc, const Program& program, const ArtView& view, PaintSwitches& switches,
               const DeviceRect& damaged, ArtCanvas& canvas, const PaintHooks& hooks)
      : doc_(doc),
        view_(view),
        sw_(switches),
        damaged_(damaged),
        canvas_(canvas),
        hooks_(hooks),
        flatness_(ArtFlatness(view)),
        select_(RenderSlotColour(program, kColourSelect)) {
    for (size_t t = 0; t < kTypeColours; ++t) colours_[t] = RenderColourOf(program, static_cast<uint8_t>(t));
  }

  // Draws one list; false when Escape stopped it.
  bool List(uint16_t kind) {
    const ObjectLists& lists = doc_.lists;
    for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i) {
      if (hooks_.takeEscape && hooks_.takeEscape()) return false;
      Record(lists.At(kind, i));
    }
    return true;
  }

  void Cutlines() {
    const RoutingParams& p = doc_.routing;
    const size_t rows = std::min<size_t>(p.horizontalPanels, kMaxBands);
    const size_t columns = std::min<size_t>(p.verticalPanels, kMaxBands);
    for (size_t i = 0; i + 1 < rows; ++i) canvas_.Mark(CutlineArtMark(doc_, view_, p.rowBands[i]));
    for (size_t i = 0; i + 1 < columns; ++i) canvas_.Mark(CutlineArtMark(doc_, view_, p.columnBands[i]));
  }

  void PanelNumbers() {
    const RoutingParams& p = doc_.routing;
    const int columns = std::clamp<int>(p.verticalPanels, 1, kMaxBands);
    const int rows = std::clamp<int>(p.horizontalPanels, 1, kMaxBands);
    if (columns == 1 && rows == 1) return;
    const PixelPoint box = canvas_.TextBox("000");
    const double overlap = p.Flag(LayoutFlags::kDoOverlap) ? static_cast<int16_t>(1000 * p.overlap) : 0;
    for (int k = 1; k <= columns * rows; ++k) {
      const PanelBoundsResult b = PanelBounds(doc_, k);
      const PixelPoint low = PixelOfJob(doc_, view_, b.columnStart, b.rowStart);
      const PixelPoint high = PixelOfJob(doc_, view_, b.columnEnd, b.rowEnd);
      if (std::abs(high.x - low.x) <= box.x || std::abs(high.y - low.y) <= box.y) continue;
      // Inside the panel's own part, past the overlap with the one before.
      const double x = b.columnStart + ((b.neighbours & kColumnBefore) ? overlap : 0);
      const double y = b.rowStart + ((b.neighbours & kRowBefore) ? overlap : 0);
      char text[16];
      std::snprintf(text, sizeof text, "%3d", k);
      canvas_.Mark({ArtMark::kPanelNumber, kPanelNumberColour, {}, text, PixelOfJob(doc_, view_, x, y)});
    }
  }

  // The start and end positions on the job's extents, taken back to the
  // design's world units and on through the view matrix.
  void Markers() {
    const JobLayout& l = doc_.layout;
    const RoutingParams& p = doc_.routing;
    auto pixel = [&](unsigned code) {
      const PointXY job = PositionPoint(l.jobExtents, code);
      const PointXY world = MatApplyCopy(l.jobInverse, job.x, job.y);
      const PointXY logical = MatApplyCopy(l.viewMatrix, world.x, world.y);
      return PixelOf(view_, std::trunc(logical.x), std::trunc(logical.y));
    };
    canvas_.Mark(StartMarker(view_, pixel(p.Flag(LayoutFlags::kStart))));
    canvas_.Mark(EndMarker(view_, pixel(p.Flag(LayoutFlags::kEnd))));
  }

 private:
  static constexpr size_t kTypeColours = 32;

  // The canvas and the feedback hook leave the document alone, so the
  // record's bytes stay where they are while it is drawn.
  void Record(ObjectHandle h) {
    HandleHeap& heap = doc_.lists.heap;
    if (heap.Size(h) < rec::kHeaderSize) return;
    RecordRef r(heap.Data(h));
    if (r.Type() == PT_MATERIAL_BOX && !doc_.useMaterial) return;
    if (sw_.partialRepaint && !r.Has(OF_REDRAW)) return;
    r.Clear(OF_REDRAW);
    if (r.Has(OF_DELETED) && !r.Has(OF_ERASE)) return;
    // Records never painted wait for the next ordinary paint.
    if ((sw_.fullRepaint || sw_.zoomRepaint) && !r.Has(OF_PAINTED)) return;
    if (sw_.fullRepaint || RecordDeviceBox(heap.Bytes(h), doc_.layout.viewMatrix, view_).Meets(damaged_))
      Draw(heap.Bytes(h), r);
    r.Set(OF_PAINTED);
    r.Clear(OF_ERASE);
  }

  void Draw(std::span<const uint8_t> bytes, RecordRef r) {
    const uint8_t state = r.State();
    const bool erase = state & OF_ERASE, visible = state & OF_VISIBLE, selected = state & OF_SELECTED;
    const uint32_t colour = selected ? select_ : r.Type() < kTypeColours ? colours_[r.Type()] : colours_[0];
    try {
      WalkRecordPolylines(bytes, doc_.layout.viewMatrix, flatness_, kPaintPolylinePoints,
                          [&](std::span<const LogicalPoint> line) {
                            if (erase) {
                              Pen(kEraseColour);
                              canvas_.Polyline(line);
                            }
                            if (visible) {
                              Pen(colour);
                              canvas_.Polyline(line);
                            }
                          });
    } catch (const std::bad_alloc&) {
      // No room for the points: this record stops here, the others are drawn.
    }
  }

  void Pen(uint32_t colour) {
    if (pen_ == colour) return;
    pen_ = colour;
    canvas_.SetPen(colour);
  }

  Document& doc_;
  const ArtView& view_;
  PaintSwitches& sw_;
  const DeviceRect damaged_;
  ArtCanvas& canvas_;
  const PaintHooks& hooks_;
  const int flatness_;
  const uint32_t select_;
  uint32_t colours_[kTypeColours];
  int64_t pen_ = -1;  // none chosen yet
};

}  // namespace

PaintOutcome PaintArtScene(Document& doc, const Program& program, const ArtView& view,
                           PaintSwitches& switches, MovePhase& move, const DeviceRect& damaged,
                           ArtCanvas& canvas, const PaintHooks& hooks) {
  PaintOutcome out;
  if (IsEmpty(damaged)) return out;
  try {
    if (doc.lists.design.block != 0) {
      ScenePainter painter(doc, program, view, switches, damaged, canvas, hooks);
      out.stopped = !painter.List(kDesignList);
      if (move != MovePhase::kDragging) {
        if (doc.lists.path.block != 0) out.stopped |= !painter.List(kPathList);
        if (!switches.partialRepaint) {
          painter.Cutlines();
          painter.PanelNumbers();
          painter.Markers();
        }
        if (move == MovePhase::kStarting) move = MovePhase::kDragging;
      }
    }
  } catch (const std::exception&) {
    out.failed = true;
    out.again = damaged;
    return out;
  }
  switches.fullRepaint = switches.partialRepaint = switches.zoomRepaint = switches.scrolled = false;
  return out;
}

ArtMark CutlineArtMark(const Document& doc, const ArtView& view, const PanelBand& band) {
  const CutlineMark line = CutlineMarkOf(doc, band);
  const auto at = [&](double along) {
    return line.horizontal ? PixelOf(view, std::trunc(along), std::trunc(line.at))
                           : PixelOf(view, std::trunc(line.at), std::trunc(along));
  };
  ArtMark m{ArtMark::kCutline, RenderCutlineColour(), {}, {}, {}};
  m.strokes = {{at(line.from), at(line.to)}};
  m.at = m.strokes[0][0];
  return m;
}

}  // namespace orv
