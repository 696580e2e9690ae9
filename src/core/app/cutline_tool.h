#pragma once
// The cutline tools of the art window: placing a horizontal cutline (121)
// with a rubber line that follows the mouse, and grabbing a cutline (152)
// and dragging it (states 1 for a row cutline, 2 for a column one).
//
// The art widget hands its mouse events in, in logical units (job
// coordinates / DisplayScale), and draws the rubber line RubberLine gives
// above its picture of the job. Changes of the cutlines ask for a repaint
// through the shell's requests, as commands do.
#include <optional>

#include "layout/cutlines.h"
#include "settings/routing_params.h"
#include "views/art_view.h"

namespace orv {

struct Session;

// The cutline being placed or dragged; job coordinates, the line at the
// band's end.
struct CutlineRubberBand {
  PanelBand band;
  std::optional<CutlineRef> dragged;  // none while placing
};

struct CutlineTool {
  std::optional<CutlineRubberBand> rubber;  // shown while set
  // Where the mouse was last seen over the art window, logical units: the
  // line of the next placing starts there, and moves are measured from it.
  std::optional<LogicalPoint> mouse;
};

// Five pixels of the view in world units: how near a click has to be to a
// cutline to grab it.
double GrabTolerance(const ArtView& view, double displayScale);

// Mouse events of the art window, `at` in logical units. Each answers
// whether the cutline tools took it (the window is in a cutline state); the
// widget then updates its overlay and leaves the event to no other tool.
//
// Every mouse move over the window is handed in: outside the cutline states
// it is only remembered. A move smaller than the view's pixel size is no
// move.
bool CutlineMouseMove(Session& s, const ArtView& view, LogicalPoint at);
// The left button: places the cutline (121), or grabs the one under the
// mouse (152), after which the widget keeps the mouse until the release.
bool CutlineMousePress(Session& s, const ArtView& view, LogicalPoint at);
// The left button released: ends a drag.
bool CutlineMouseRelease(Session& s);

// The rubber line to draw, logical units; none when there is none.
std::optional<CutlineMark> RubberLine(const Session& s);

// For the commands. Placing starts with the line at the mouse; entering
// cutline work greys the other cutline tool, checks "Horizontal Cutline"
// while placing; leaving it takes the line away and gives both tools back.
void StartCutlinePlacing(Session& s);
void EnterCutlineWork(Session& s);
void LeaveCutlineWork(Session& s);

}  // namespace orv
