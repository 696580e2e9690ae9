#include "app/art_window.h"

#include "app/session.h"
#include "edit/editing.h"

namespace orv {

namespace {

constexpr int kWheelNotch = 120;

void FollowHistory(Session& s) {
  s.shell.palette.EnablePaletteButton(cmd::kPreviousView, s.shell.zoom.Zoomed());
}

// A zoom was made: the whole main window shows the new view, the art
// window with a zoom repaint.
void Zoomed(Session& s) {
  FollowHistory(s);
  s.shell.paint.zoomRepaint = true;
  s.shell.interaction.windowRepaintRequested = true;
  s.shell.interaction.rulersRepaintRequested = true;
  s.shell.repaintRequested = true;
}

// A scroll moved the view: the art window and the rulers show it.
ArtScrolled Scrolled(Session& s, const ArtScrolled& r) {
  if (r.moved) {
    s.shell.paint.scrolled = true;
    s.shell.repaintRequested = true;
    s.shell.interaction.rulersRepaintRequested = true;
  }
  return r;
}

}  // namespace

void FitArtWindow(Session& s, const ArtFrame& frame) {
  FitArtViewport(s.shell.art, frame, s.shell.zoom.Zoomed());
}

void UpdateArtWindow(Session& s) {
  UpdateArtView(s.shell.art, s.doc.layout, s.shell.zoom);
  FollowHistory(s);
}

bool ArtMouseMoved(Session& s, LogicalPoint at) { return TrackArtMouse(s.shell.art, at); }

void ZoomToolPress(Session& s, LogicalPoint at) {
  if (s.shell.interaction.state != state::kZoom) return;
  SetZoomAnchor(s.shell.art, at);
}

bool ZoomToolRightPress(Session& s, LogicalPoint at) {
  Interaction& ia = s.shell.interaction;
  if (ia.state != state::kZoom || !s.shell.art.zoomAnchor) return false;
  const bool zoomed = CompleteZoom(s.shell.art, s.shell.zoom, at);
  if (zoomed) Zoomed(s);
  // The select tool again, the zoom tool being the one left.
  LeaveZoomTool(s.shell.art, s.shell.menu);
  ia.previousState = ia.state;
  ia.state = state::kSelect;
  ia.cursor = ArtCursor::kPointerSelect;
  s.shell.palette.PressPaletteButton(cmd::kBackToSelect);
  return zoomed;
}

void AfterZoomedOut(Session& s) {
  if (s.shell.zoom.Zoomed() || !s.shell.relayoutDeferred) return;
  RecomputeExtentsAndLayout(s.doc);
  s.shell.relayoutDeferred = false;
}

ArtScrolled ScrollArtWindow(Session& s, ScrollAxis axis, ScrollAction action, int thumb) {
  return Scrolled(s, ScrollArtView(s.shell.art, s.shell.zoom, axis, action, thumb));
}

ArtScrolled WheelArtWindow(Session& s, LogicalPoint at, int angleX, int angleY, bool zoomModifier) {
  if (s.shell.interaction.busy) return {};
  if (!zoomModifier) return Scrolled(s, WheelScrollArtView(s.shell.art, s.shell.zoom, angleX, angleY));
  // Whole notches only: a zoom a fraction of a notch would not be worth a
  // view in the history.
  ArtView& v = s.shell.art;
  v.wheelRestY += angleY;
  const int notches = v.wheelRestY / kWheelNotch;
  v.wheelRestY -= notches * kWheelNotch;
  const WheelZoom z = ZoomAboutPoint(v, s.shell.zoom, at, notches);
  if (z == WheelZoom::kUnzoomed) {
    AfterZoomedOut(s);
    UpdateArtView(v, s.doc.layout, s.shell.zoom);
  }
  if (z != WheelZoom::kNothing) Zoomed(s);
  return {};
}

}  // namespace orv
