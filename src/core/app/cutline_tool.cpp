#include "app/cutline_tool.h"

#include <algorithm>
#include <cstdlib>

#include "app/palette.h"
#include "app/session.h"
#include "base/menu_state.h"
#include "base/numeric.h"

namespace orv {

namespace {

constexpr int kGrabPixels = 5;

// A line being placed: a band with others on both sides, not yet in the table.
constexpr uint8_t kPlacedFlags = NB_BEFORE | NB_AFTER | NB_ROW;

bool Dragging(int st) { return st == state::kDraggingCutline || st == state::kDraggingCutline2; }

// Job coordinates of a logical position on one axis.
int32_t JobUnits(const Session& s, int logical) { return TruncToInt32(logical * s.doc.layout.displayScale); }

const PanelBand& BandOf(const Session& s, const CutlineRef& c) {
  const RoutingParams& p = s.doc.routing;
  return (c.axis == PanelAxis::kRows ? p.rowBands : p.columnBands)[c.band];
}

// The menu and the palette follow the cutline state: the tool at work
// leaves the other one greyed, and "Horizontal Cutline" is checked while it
// places.
void ShowCutlineState(Session& s) {
  const int st = s.shell.interaction.state;
  MenuState& m = s.shell.menu;
  m.Check(cmd::kHorizontalCutline, st == state::kPlacingCutlines);
  m.Enable(cmd::kHorizontalCutline, st != state::kMovingCutline && !Dragging(st));
  m.Enable(cmd::kCutlinePanels, st != state::kPlacingCutlines);
  for (int c : {cmd::kHorizontalCutline, cmd::kCutlinePanels})
    s.shell.palette.EnablePaletteButton(c, m.IsEnabled(c));
}

ArtCursor CursorOfTool(int st) {
  switch (st) {
    case state::kZoom:
      return ArtCursor::kZoom;
    case state::kMove:
      return ArtCursor::kMove;
    case state::kMovingCutline:
      return ArtCursor::kMoveCutline;
    default:
      return ArtCursor::kPointerSelect;
  }
}

// The mode that was current before this one comes back: a tool of the art
// window, or the select tool when it was none (the program's first state,
// the quick-plot modes).
void RestorePreviousMode(Session& s) {
  Interaction& ia = s.shell.interaction;
  const int leaving = ia.state;
  int back = ia.previousState;
  if (back != state::kZoom && back != state::kMove && back != state::kMovingCutline) back = state::kSelect;
  ia.state = back;
  ia.previousState = leaving;
  ia.cursor = CursorOfTool(back);
  s.shell.palette.PressPaletteButton(back);
  // The palette and the menu changed with the mode.
  ia.windowRepaintRequested = true;
}

void Place(Session& s, LogicalPoint at) {
  RoutingParams& p = s.doc.routing;
  const uint16_t flags = p.layoutFlags;
  if (PlaceCutline(s.doc, JobUnits(s, at.y)) == CutlinePlacement::kPlaced) {
    s.shell.repaintRequested = true;
    // The first cutline of a job may move its end, and with it the rulers.
    if (p.layoutFlags != flags) s.shell.interaction.rulersRepaintRequested = true;
  }
  RestorePreviousMode(s);
  LeaveCutlineWork(s);
}

void Grab(Session& s, const ArtView& view, LogicalPoint at) {
  const std::optional<CutlineRef> c = FindCutline(s.doc, JobUnits(s, at.x), JobUnits(s, at.y),
                                                  GrabTolerance(view, s.doc.layout.displayScale));
  if (!c) return;
  s.shell.cutline.rubber = CutlineRubberBand{BandOf(s, *c), c};
  s.shell.cutline.mouse = at;
  Interaction& ia = s.shell.interaction;
  ia.previousState = ia.state;
  ia.state = c->axis == PanelAxis::kRows ? state::kDraggingCutline : state::kDraggingCutline2;
  ia.cursor = ArtCursor::kCutline;
  ShowCutlineState(s);
}

void EndDrag(Session& s) {
  EndCutlineDrag(s.doc);
  s.shell.repaintRequested = true;
  RestorePreviousMode(s);
  LeaveCutlineWork(s);
}

void Drag(Session& s, LogicalPoint at) {
  CutlineRubberBand& r = *s.shell.cutline.rubber;
  CutlineRef& c = *r.dragged;
  RoutingParams& p = s.doc.routing;
  const uint16_t bands = p.horizontalPanels + p.verticalPanels;
  const int along = c.axis == PanelAxis::kRows ? at.y : at.x;
  if (DragCutline(s.doc, c, JobUnits(s, along)) == CutlineDrag::kEnded) {
    EndDrag(s);
    return;
  }
  r.band = BandOf(s, c);
  // Bands merged: the panels and their numbers changed.
  if (p.horizontalPanels + p.verticalPanels != bands) s.shell.repaintRequested = true;
}

}  // namespace

double GrabTolerance(const ArtView& view, double displayScale) {
  const double perPixelX = std::abs(static_cast<double>(view.view.extentX)) / std::max(1, view.viewportWidth);
  const double perPixelY =
      std::abs(static_cast<double>(view.view.extentY)) / std::max(1, view.viewportHeight);
  // Screen pixels: twice the device pixels on a screen of two to one.
  return DevicePixels(view, kGrabPixels) * (perPixelX + perPixelY) * 0.5 * displayScale;
}

bool CutlineMouseMove(Session& s, const ArtView& view, LogicalPoint at) {
  CutlineTool& t = s.shell.cutline;
  const int st = s.shell.interaction.state;
  if (!IsCutlineState(st)) {
    t.mouse = at;
    return false;
  }
  if (t.mouse && std::abs(at.x - t.mouse->x) < view.pixelSize && std::abs(at.y - t.mouse->y) < view.pixelSize)
    return true;
  t.mouse = at;
  if (st == state::kPlacingCutlines) {
    t.rubber = CutlineRubberBand{{kPlacedFlags, 0, JobUnits(s, at.y)}, std::nullopt};
  } else if (Dragging(st) && t.rubber && t.rubber->dragged) {
    Drag(s, at);
  }
  return true;
}

bool CutlineMousePress(Session& s, const ArtView& view, LogicalPoint at) {
  const int st = s.shell.interaction.state;
  if (!IsCutlineState(st)) return false;
  if (st == state::kPlacingCutlines) {
    Place(s, at);
  } else if (st == state::kMovingCutline) {
    Grab(s, view, at);
  }
  return true;
}

bool CutlineMouseRelease(Session& s) {
  const int st = s.shell.interaction.state;
  if (!IsCutlineState(st)) return false;
  if (Dragging(st)) EndDrag(s);
  return true;
}

std::optional<CutlineMark> RubberLine(const Session& s) {
  const std::optional<CutlineRubberBand>& r = s.shell.cutline.rubber;
  if (!r) return std::nullopt;
  return CutlineMarkOf(s.doc, r->band);
}

void StartCutlinePlacing(Session& s) {
  CutlineTool& t = s.shell.cutline;
  t.rubber.reset();
  if (t.mouse) t.rubber = CutlineRubberBand{{kPlacedFlags, 0, JobUnits(s, t.mouse->y)}, std::nullopt};
  EnterCutlineWork(s);
}

void EnterCutlineWork(Session& s) { ShowCutlineState(s); }

void LeaveCutlineWork(Session& s) {
  s.shell.cutline.rubber.reset();
  ShowCutlineState(s);
}

}  // namespace orv
