#pragma once
// The art window's own input on the session: its size, the mouse of the
// zoom tool, the scroll bars and the wheel. The window hands the events in
// with logical positions (views/art_view.h AreaToLogical) and repaints what
// the shell's requests ask for.
#include "views/art_view.h"

namespace orv {

struct Session;

// The main window was laid out anew: the drawing area is fitted into it.
void FitArtWindow(Session& s, const ArtFrame& frame);
// The view follows the layout unless zoomed, and the zoom-back button the
// history. The dispatcher runs it after every command.
void UpdateArtWindow(Session& s);
// Mouse tracking; true when the position was taken (the zoom band and the
// rulers' marks follow it).
bool ArtMouseMoved(Session& s, LogicalPoint at);
// The left button in the zoom tool: the anchor of the band.
void ZoomToolPress(Session& s, LogicalPoint at);
// The right button in the zoom tool with an anchor set: the band becomes
// the view when it is large enough, and the select tool is current again.
// True: zoomed.
bool ZoomToolRightPress(Session& s, LogicalPoint at);
// Zoom back has emptied the history: a relayout that waited for it is done.
void AfterZoomedOut(Session& s);
ArtScrolled ScrollArtWindow(Session& s, ScrollAxis axis, ScrollAction action, int thumb = 0);
// The wheel: with the zoom modifier (Ctrl) it zooms about `at`, otherwise
// it scrolls a zoomed view. Nothing while a mouse operation is in progress.
ArtScrolled WheelArtWindow(Session& s, LogicalPoint at, int angleX, int angleY, bool zoomModifier);

}  // namespace orv
