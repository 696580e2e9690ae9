#pragma once
// The art window's view: which part of the job, in logical units, the
// drawing area shows and how logical units map to its pixels; where the
// area sits in the main window; the zoom tool and scrolling of a zoomed
// view.
//
// Coordinate chain: world units (thousandths of an inch) -> the layout's
// view matrix -> logical units (16-bit; world units / DisplayScale, y up)
// -> pixels of the drawing area (y down, (0, 0) its top left corner). The
// mapping is isotropic: one scale for both axes, the view's lower left
// corner at the area's bottom left.
//
// Two kinds of pixel meet here. The main window lays its children out in
// device-independent pixels (the frame's units); the drawing area is
// painted in device pixels, the frame's units times the screen's device
// pixel ratio, so that a high-density screen shows every line sharp. The
// viewport, the pixel size and the mapping are in device pixels.
#include <cstdint>
#include <optional>

#include "edit/zoom_history.h"
#include "geometry/transform.h"
#include "views/move_transform.h"  // PixelPoint

namespace orv {

class MenuState;
struct JobLayout;

struct LogicalPoint {
  int x = 0, y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

// The sizes of the main window the drawing area is fitted into; frame
// units (device-independent pixels).
struct ArtFrame {
  int clientWidth = 0, clientHeight = 0;  // the main window's client area
  int paletteWidth = 0;
  int yRulerWidth = 0, xRulerHeight = 0;
  int fontHeight = 0;  // text height and external leading: the status line's text
  int frameWidth = 0;
  int borderWidth = 0, borderHeight = 0;
  int dialogBarWidth = 0;  // the plot-mode dialog bar while it is shown, else 0
  // Taken off while zoomed, when the area has scroll bars.
  int vScrollWidth = 0, hScrollHeight = 0;
  // The screen's pixel aspect (1 and 1 for square pixels).
  double aspectX = 1, aspectY = 1;
  double devicePixelRatio = 1;
};

struct ArtView {
  ViewRect view;  // what is shown, logical units
  // The drawing area: its size in device pixels and, inside the main
  // window's client area, its left and bottom edges (frame units, y down).
  int viewportWidth = 1, viewportHeight = 1;
  int placeLeft = 0, placeBottom = 0;
  int pixelSize = 1;           // logical units per pixel, at least 1
  double pixelInches = 0.001;  // average logical units per pixel x 0.001
  // Saved on the first entry into the zoom tool, restored by Unzoom.
  std::optional<ViewRect> unzoomed;

  // What the area was last fitted into, and its size in frame units.
  ArtFrame frame;
  int areaWidth = 1, areaHeight = 1;
  // The zoom tool's anchor once the left button set it; the band runs from
  // it to the tracked mouse position.
  std::optional<LogicalPoint> zoomAnchor;
  LogicalPoint mouse;  // the last tracked mouse position, logical units
  // Wheel turns not yet a whole step (a fine-grained wheel sends parts).
  int wheelRestX = 0, wheelRestY = 0;
};

// Logical units per pixel of the isotropic mapping (the larger of the two
// axes' ratios, so the whole view fits the area).
double LogicalPerPixel(const ArtView& v);

// The mapping of the art window (ApplyArtMapping): a logical point to the
// drawing area's pixels, unrounded.
PointXY LogicalToDevice(const ArtView& v, double lx, double ly);
// A pixel of the drawing area to logical units (rounded to the nearest).
LogicalPoint DeviceToLogical(const ArtView& v, int px, int py);
// A point of the drawing area in frame units (as the mouse reports it).
LogicalPoint AreaToLogical(const ArtView& v, double x, double y);
PixelPoint AreaToPixel(const ArtView& v, double x, double y);
// A distance the user sees on the screen (frame units: the search distance,
// the slip of a click, the size of a marker) in pixels of the drawing area.
int DevicePixels(const ArtView& v, int screenPixels);

// Fits the drawing area into `frame`: its size to the aspect of the view's
// extent, its place right of the palette and the vertical ruler and below
// the horizontal one, the pixel size and pixel inches. A zoomed area leaves
// room for its scroll bars. The frame is kept for later fits.
void FitArtViewport(ArtView& v, const ArtFrame& frame, bool zoomed);
// The top edge of the drawing area in the client area, frame units.
inline int ArtAreaTop(const ArtView& v) { return v.placeBottom - v.areaHeight; }

// Shows `r` and fits the area to it again.
void SetArtView(ArtView& v, const ViewRect& r, bool zoomed);
// The view the layout asks for: its display origin and extent.
ViewRect LayoutDisplayView(const JobLayout& layout);
// Unless zoomed, the view is the layout's display view (a rebuilt layout
// replaces it); the area is fitted again either way. The caller runs it
// after whatever may have rebuilt the layout or changed the zoom history.
void UpdateArtView(ArtView& v, const JobLayout& layout, const ZoomHistory& zoom);

// The zoom tool. Entering saves the view as the unzoomed one unless one is
// saved already and checks the tool's menu item; leaving unchecks it and
// drops the band.
void EnterZoomTool(ArtView& v, MenuState& menu);
void LeaveZoomTool(ArtView& v, MenuState& menu);
// The left button sets the anchor where it was pressed.
void SetZoomAnchor(ArtView& v, LogicalPoint at);
// The right button at `at`: a band more than 100 logical units across in
// both directions becomes the view, the view before it pushed on the
// history (nine views at most; a tenth zoom zooms without being kept).
// Smaller bands do nothing. The band goes either way. True: zoomed.
bool CompleteZoom(ArtView& v, ZoomHistory& zoom, LogicalPoint at);
// Restores the unzoomed view and forgets it; false when none was saved.
bool Unzoom(ArtView& v, const ZoomHistory& zoom);
// Zoom back: the last view pushed comes back; false when none is held.
bool ZoomBack(ArtView& v, ZoomHistory& zoom);

// Mouse tracking: a position more than the pixel size away from the last
// one in x or y, inside the view, is taken. True: taken (the zoom band and
// the rulers' marks follow it).
bool TrackArtMouse(ArtView& v, LogicalPoint at);

// Zooming about a point, for the Ctrl+wheel: each notch in shows 4/5 of the
// extent, each notch out 5/4, with `at` staying where it is on the screen.
// A zoom is pushed as the zoom tool's is; a view never becomes narrower than
// the zoom tool allows (101 logical units) nor wider than the view before
// the first zoom. Zooming out that far is back to that view.
enum class WheelZoom {
  kNothing,
  kZoomed,
  kUnzoomed,  // back to the view before the first zoom; the history is empty
};
WheelZoom ZoomAboutPoint(ArtView& v, ZoomHistory& zoom, LogicalPoint at, int notches);

// Scrolling a zoomed view, over the view before the first zoom, in ten
// steps per extent of the current view. Position 0 is the left or top end.
enum class ScrollAxis { kHorizontal, kVertical };
enum class ScrollAction { kLineBack, kLineForward, kPageBack, kPageForward, kThumb };
struct ArtScrollBar {
  int position = 0;
  int rangeEnd = 0;  // 0: nothing to scroll
  int step = 1;      // logical units per position
  int pageSteps = 10;
};
ArtScrollBar ArtScrollBarOf(const ArtView& v, const ZoomHistory& zoom, ScrollAxis axis);
// What a scroll did: whether the view moved, and by how many device pixels
// its picture moves (x right, y down).
struct ArtScrolled {
  bool moved = false;
  int pixelsX = 0, pixelsY = 0;
};
// Back is left or up, forward right or down; a page is ten steps; the thumb
// goes to `thumb`. The position stays within 0 ... the range end; when it
// does not change nothing happens. Otherwise the origin moves by the steps
// (at the two ends onto the edge itself).
ArtScrolled ScrollArtView(ArtView& v, const ZoomHistory& zoom, ScrollAxis axis, ScrollAction action,
                          int thumb = 0);
// The mouse wheel scrolls a zoomed view a step per notch (120 units of
// angle; parts of a notch are kept for the next turn): y away from the
// user is up, x positive is left.
ArtScrolled WheelScrollArtView(ArtView& v, const ZoomHistory& zoom, int angleX, int angleY);

}  // namespace orv
