#include "views/art_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/menu_state.h"
#include "model/layout_result.h"

namespace orv {

namespace {

// A band this wide or high, or less, in logical units is taken for a slip
// of the mouse rather than a zoom.
constexpr int kSmallestZoom = 100;
constexpr int kStepsPerExtent = 10;
constexpr int kWheelNotch = 120;
constexpr double kWheelZoomFactor = 1.25;

int16_t ClampInt16(long v) { return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

// The view before the first zoom, which scrolling and zooming out keep to;
// the view itself while nothing is zoomed.
ViewRect OuterView(const ArtView& v, const ZoomHistory& zoom) { return zoom.FirstView().value_or(v.view); }

}  // namespace

double LogicalPerPixel(const ArtView& v) {
  const double sx = std::abs(static_cast<double>(v.view.extentX)) / std::max(1, v.viewportWidth);
  const double sy = std::abs(static_cast<double>(v.view.extentY)) / std::max(1, v.viewportHeight);
  return std::max({sx, sy, 1e-9});
}

PointXY LogicalToDevice(const ArtView& v, double lx, double ly) {
  const double k = 1.0 / LogicalPerPixel(v);
  return {(lx - v.view.originX) * k, v.viewportHeight - (ly - v.view.originY) * k};
}

LogicalPoint DeviceToLogical(const ArtView& v, int px, int py) {
  const double k = LogicalPerPixel(v);
  return {static_cast<int>(std::lround(v.view.originX + px * k)),
          static_cast<int>(std::lround(v.view.originY + (v.viewportHeight - py) * k))};
}

LogicalPoint AreaToLogical(const ArtView& v, double x, double y) {
  const PixelPoint p = AreaToPixel(v, x, y);
  return DeviceToLogical(v, p.x, p.y);
}

PixelPoint AreaToPixel(const ArtView& v, double x, double y) {
  const double r = v.frame.devicePixelRatio > 0 ? v.frame.devicePixelRatio : 1.0;
  return {static_cast<int>(std::lround(x * r)), static_cast<int>(std::lround(y * r))};
}

int DevicePixels(const ArtView& v, int screenPixels) {
  const double r = v.frame.devicePixelRatio > 0 ? v.frame.devicePixelRatio : 1.0;
  return static_cast<int>(std::lround(screenPixels * r));
}

void FitArtViewport(ArtView& v, const ArtFrame& f, bool zoomed) {
  v.frame = f;
  // Not laid out yet (or minimized): the area keeps what it had.
  if (f.clientWidth <= 0 || f.clientHeight <= 0) return;
  int aw = f.clientWidth - f.paletteWidth - 2 * f.frameWidth - 12 * f.borderWidth - f.yRulerWidth -
           f.dialogBarWidth;
  int ah = f.clientHeight - f.xRulerHeight - 2 * f.borderHeight - f.fontHeight;
  if (zoomed) {
    aw -= f.vScrollWidth;
    ah -= f.hScrollHeight;
  }
  aw = std::max(aw, 1);
  ah = std::max(ah, 1);
  const double w = std::max(1, std::abs(static_cast<int>(v.view.extentX)));
  const double h = std::max(1, std::abs(static_cast<int>(v.view.extentY)));
  const double ax = f.aspectX > 0 ? f.aspectX : 1.0, ay = f.aspectY > 0 ? f.aspectY : 1.0;

  // Right of the palette (half the frame and borders before it) and the
  // vertical ruler; below the horizontal ruler and a border. The area and
  // its scroll bars are centred on the side that does not limit, which is
  // why the scroll bar is taken off the available size first.
  const int left = f.paletteWidth + f.frameWidth + 6 * f.borderWidth + f.yRulerWidth;
  const int top = f.xRulerHeight + f.borderHeight;
  int vw, vh, placeLeft, placeTop;
  if (ah * ay / (aw * ax) >= h / w) {
    vw = aw;
    vh = std::max(1, static_cast<int>(vw / w / ay * h * ax));
    placeLeft = left;
    placeTop = top + std::max(0, (ah - vh) / 2);
  } else {
    vh = ah;
    vw = std::max(1, static_cast<int>(vh / h / ax * w * ay));
    placeLeft = left + std::max(0, (aw - vw) / 2);
    placeTop = top;
  }
  v.areaWidth = vw;
  v.areaHeight = vh;
  v.placeLeft = placeLeft;
  v.placeBottom = placeTop + vh;

  const double ratio = f.devicePixelRatio > 0 ? f.devicePixelRatio : 1.0;
  v.viewportWidth = std::max(1, static_cast<int>(std::lround(vw * ratio)));
  v.viewportHeight = std::max(1, static_cast<int>(std::lround(vh * ratio)));
  const double perPixelY = h / v.viewportHeight + 0.5, perPixelX = w / v.viewportWidth + 0.5;
  v.pixelSize = std::max(1, static_cast<int>(std::max(perPixelY, perPixelX)));
  v.pixelInches = (perPixelY + perPixelX) * 0.001 * 0.5;
}

void SetArtView(ArtView& v, const ViewRect& r, bool zoomed) {
  v.view = r;
  FitArtViewport(v, v.frame, zoomed);
}

ViewRect LayoutDisplayView(const JobLayout& l) {
  // No layout yet (no document): an extent of at least one unit keeps the
  // mapping finite.
  return {l.displayOriginX, l.displayOriginY, std::max<int16_t>(l.displayExtentX, 1),
          std::max<int16_t>(l.displayExtentY, 1)};
}

void UpdateArtView(ArtView& v, const JobLayout& layout, const ZoomHistory& zoom) {
  if (!zoom.Zoomed()) v.view = LayoutDisplayView(layout);
  FitArtViewport(v, v.frame, zoom.Zoomed());
}

void EnterZoomTool(ArtView& v, MenuState& menu) {
  if (!v.unzoomed) v.unzoomed = v.view;
  v.zoomAnchor.reset();
  menu.Check(cmd::kZoomView, true);
}

void LeaveZoomTool(ArtView& v, MenuState& menu) {
  menu.Check(cmd::kZoomView, false);
  v.zoomAnchor.reset();
}

void SetZoomAnchor(ArtView& v, LogicalPoint at) {
  v.zoomAnchor = at;
  v.mouse = at;
}

bool CompleteZoom(ArtView& v, ZoomHistory& zoom, LogicalPoint at) {
  if (!v.zoomAnchor) return false;
  const LogicalPoint a = *v.zoomAnchor;
  v.zoomAnchor.reset();
  if (std::abs(at.x - a.x) <= kSmallestZoom || std::abs(at.y - a.y) <= kSmallestZoom) return false;
  zoom.PushView(v.view);  // a full history keeps its nine views; the zoom still happens
  const ViewRect r{ClampInt16(std::min(a.x, at.x)), ClampInt16(std::min(a.y, at.y)),
                   ClampInt16(std::abs(at.x - a.x)), ClampInt16(std::abs(at.y - a.y))};
  SetArtView(v, r, true);
  return true;
}

bool Unzoom(ArtView& v, const ZoomHistory& zoom) {
  v.zoomAnchor.reset();
  if (!v.unzoomed) return false;
  const ViewRect r = *v.unzoomed;
  v.unzoomed.reset();
  SetArtView(v, r, zoom.Zoomed());
  return true;
}

bool ZoomBack(ArtView& v, ZoomHistory& zoom) {
  const std::optional<ViewRect> r = zoom.PopView();
  if (!r) return false;
  SetArtView(v, *r, zoom.Zoomed());
  return true;
}

bool TrackArtMouse(ArtView& v, LogicalPoint at) {
  const ViewRect& r = v.view;
  const bool inside = at.x >= r.originX && at.x <= r.originX + r.extentX && at.y >= r.originY &&
                      at.y <= r.originY + r.extentY;
  if (!inside) return false;
  if (std::abs(at.x - v.mouse.x) <= v.pixelSize && std::abs(at.y - v.mouse.y) <= v.pixelSize) return false;
  v.mouse = at;
  return true;
}

WheelZoom ZoomAboutPoint(ArtView& v, ZoomHistory& zoom, LogicalPoint at, int notches) {
  if (notches == 0 || (notches < 0 && !zoom.Zoomed())) return WheelZoom::kNothing;
  const ViewRect outer = OuterView(v, zoom);
  const ViewRect& cur = v.view;
  const double f = std::pow(kWheelZoomFactor, -notches);
  double w = cur.extentX * f, h = cur.extentY * f;
  if (notches > 0) {
    // No narrower than the zoom tool's smallest band, the aspect kept.
    const double narrowest = std::min(w, h), least = kSmallestZoom + 1;
    if (narrowest < least) {
      w *= least / narrowest;
      h *= least / narrowest;
    }
    if (w >= cur.extentX && h >= cur.extentY) return WheelZoom::kNothing;
  } else {
    w = std::min<double>(w, outer.extentX);
    h = std::min<double>(h, outer.extentY);
    if (w >= outer.extentX && h >= outer.extentY) {
      zoom.ResetZoomHistory();
      SetArtView(v, outer, false);
      return WheelZoom::kUnzoomed;
    }
  }
  // The point under the mouse stays under it, the view inside the outer one.
  const auto place = [](double p, double origin, double extent, double newExtent, double lo, double hi) {
    const double o = p - (p - origin) * newExtent / extent;
    return std::clamp(o, lo, std::max(lo, hi - newExtent));
  };
  const double ox = place(at.x, cur.originX, cur.extentX, w, outer.originX, outer.originX + outer.extentX);
  const double oy = place(at.y, cur.originY, cur.extentY, h, outer.originY, outer.originY + outer.extentY);
  zoom.PushView(cur);
  const ViewRect r{ClampInt16(std::lround(ox)), ClampInt16(std::lround(oy)), ClampInt16(std::lround(w)),
                   ClampInt16(std::lround(h))};
  SetArtView(v, r, true);
  return WheelZoom::kZoomed;
}

namespace {

// One axis of the scrolling: how far (logical units) the view's near edge
// lies from the outer view's, measured from the left or from the top.
struct AxisSpan {
  int offset;  // 0 ... room
  int room;    // how far the view can travel inside the outer one
  int step;
};

AxisSpan SpanOf(const ArtView& v, const ZoomHistory& zoom, ScrollAxis axis) {
  const ViewRect outer = OuterView(v, zoom);
  const ViewRect& cur = v.view;
  AxisSpan s{};
  if (axis == ScrollAxis::kHorizontal) {
    s.offset = cur.originX - outer.originX;
    s.room = outer.extentX - cur.extentX;
    s.step = std::max(1, cur.extentX / kStepsPerExtent);
  } else {
    s.offset = (outer.originY + outer.extentY) - (cur.originY + cur.extentY);
    s.room = outer.extentY - cur.extentY;
    s.step = std::max(1, cur.extentY / kStepsPerExtent);
  }
  s.room = std::max(0, s.room);
  s.offset = std::clamp(s.offset, 0, s.room);
  return s;
}

// A view off the step grid (a zoom band lies anywhere) counts as the next
// position, so that a step back from it reaches the edge.
int PositionOf(const AxisSpan& s) { return (s.offset + s.step - 1) / s.step; }

}  // namespace

ArtScrollBar ArtScrollBarOf(const ArtView& v, const ZoomHistory& zoom, ScrollAxis axis) {
  ArtScrollBar b;
  if (!zoom.Zoomed()) return b;
  const AxisSpan s = SpanOf(v, zoom, axis);
  b.step = s.step;
  b.rangeEnd = (s.room + s.step - 1) / s.step;
  b.position = PositionOf(s);
  b.pageSteps = kStepsPerExtent;
  return b;
}

ArtScrolled ScrollArtView(ArtView& v, const ZoomHistory& zoom, ScrollAxis axis, ScrollAction action,
                          int thumb) {
  ArtScrolled out;
  if (!zoom.Zoomed()) return out;
  const ArtScrollBar bar = ArtScrollBarOf(v, zoom, axis);
  int to = bar.position;
  switch (action) {
    case ScrollAction::kLineBack:
      to -= 1;
      break;
    case ScrollAction::kLineForward:
      to += 1;
      break;
    case ScrollAction::kPageBack:
      to -= bar.pageSteps;
      break;
    case ScrollAction::kPageForward:
      to += bar.pageSteps;
      break;
    case ScrollAction::kThumb:
      to = thumb;
      break;
  }
  to = std::clamp(to, 0, bar.rangeEnd);
  if (to == bar.position) return out;

  const AxisSpan s = SpanOf(v, zoom, axis);
  int offset = s.offset + (to - bar.position) * s.step;
  if (to == 0) offset = 0;
  if (to == bar.rangeEnd) offset = s.room;
  offset = std::clamp(offset, 0, s.room);
  const int moved = offset - s.offset;
  const double perPixel = LogicalPerPixel(v);
  if (axis == ScrollAxis::kHorizontal) {
    // Forward is right: the picture moves left.
    v.view.originX = ClampInt16(v.view.originX + moved);
    out.pixelsX = static_cast<int>(std::lround(-moved / perPixel));
  } else {
    // Forward is down: the view shows what lay below, its picture moves up.
    v.view.originY = ClampInt16(v.view.originY - moved);
    out.pixelsY = static_cast<int>(std::lround(-moved / perPixel));
  }
  out.moved = true;
  return out;
}

ArtScrolled WheelScrollArtView(ArtView& v, const ZoomHistory& zoom, int angleX, int angleY) {
  ArtScrolled out;
  if (!zoom.Zoomed()) return out;
  const auto turn = [&](ScrollAxis axis, int& rest, int angle) {
    rest += angle;
    const int notches = rest / kWheelNotch;
    rest -= notches * kWheelNotch;
    // Positive angles go left or up: back.
    const ScrollAction a = notches > 0 ? ScrollAction::kLineBack : ScrollAction::kLineForward;
    for (int i = 0; i < std::abs(notches); ++i) {
      const ArtScrolled s = ScrollArtView(v, zoom, axis, a);
      out.moved = out.moved || s.moved;
      out.pixelsX += s.pixelsX;
      out.pixelsY += s.pixelsY;
    }
  };
  turn(ScrollAxis::kHorizontal, v.wheelRestX, angleX);
  turn(ScrollAxis::kVertical, v.wheelRestY, angleY);
  return out;
}

}  // namespace orv
