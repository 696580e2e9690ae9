#pragma once
// The art window's mouse in the select and move tools. The window hands in
// its events with the point in pixels of its drawing area (y down,
// views/art_view.h AreaToPixel); the session's view maps them. Each call
// does nothing outside its tool. What is to be repainted is asked for as
// after a command: the shell's repaint requests, and the partial repaint
// switch when only the records marked OF_REDRAW need drawing.
#include <optional>
#include <utility>
#include <vector>

#include "views/art_paint.h"
#include "views/art_view.h"
#include "views/move_transform.h"
#include "views/selection.h"

namespace orv {

struct Session;
struct CommandHooks;

// Select tool (502): left button down starts a rubber band, the mouse
// drags it (true: the band is to be drawn anew), left button up picks or
// toggles.
void ArtSelectPress(Session& session, PixelPoint at);
bool ArtSelectMouseMove(Session& session, PixelPoint at);
ArtRepaint ArtSelectRelease(Session& session, PixelPoint at);

// Left double click in the select tool: the run of the tool path nearest
// the mouse is opened in its dialog (hooks.ui.parameterDialog), or a beep
// when there is none. Another tool takes a double click as a press.
ArtRepaint ArtDoubleClick(Session& session, const CommandHooks& hooks, PixelPoint at);

// Move tool (506): the first press takes up the selection (commands wait
// from then on), the second puts it down moved and goes back to the select
// tool. ArtMoveMouseMove says when the feedback is to be drawn anew (the
// move keys say so through the repaint request). It takes every mouse move,
// in any tool: the move keys start from the last mouse position.
ArtRepaint ArtMovePress(Session& session, PixelPoint at);
bool ArtMoveMouseMove(Session& session, PixelPoint at);

// What the art window draws above its picture of the records, from where
// the tools are, in logical units: the zoom tool's band from its anchor to
// the mouse, the select tool's band while it is dragged out, and during a
// move drag the outlines where they would go. Drawn over the picture rather
// than into it, so that nothing is left behind when they move on.
struct ArtOverlay {
  std::optional<std::pair<LogicalPoint, LogicalPoint>> band;
  // Marks drawn as they are: the cutline being placed or dragged.
  std::vector<ArtMark> marks;
  std::vector<std::vector<PointXY>> feedback;
  uint32_t feedbackColour = 0;
};
ArtOverlay ArtOverlayOf(const Session& session);

}  // namespace orv
