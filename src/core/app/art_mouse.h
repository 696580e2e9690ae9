#pragma once
// The art window's mouse in the select and move tools. The window hands in
// its events with the point in pixels of its drawing area (y down) and the
// view it shows; each call does nothing outside its tool. The result says
// what to repaint: kPartial draws only the records marked OF_REDRAW. The
// shell's repaint requests are set as well, as after a command.
#include "views/art_view.h"
#include "views/move_transform.h"
#include "views/selection.h"

namespace orv {

struct Session;
struct CommandHooks;

// Select tool (502): left button down starts a rubber band, the mouse
// drags it (true: draw the band from shell.band.anchorPixel to
// shell.band.corner), left button up picks or toggles.
void ArtSelectPress(Session& session, const ArtView& view, PixelPoint at);
bool ArtSelectMouseMove(Session& session, PixelPoint at);
ArtRepaint ArtSelectRelease(Session& session, const ArtView& view, PixelPoint at);

// Left double click in the select tool: the run of the tool path nearest
// the mouse is opened in its dialog (hooks.ui.parameterDialog), or a beep
// when there is none. Another tool takes a double click as a press.
ArtRepaint ArtDoubleClick(Session& session, const CommandHooks& hooks, const ArtView& view, PixelPoint at);

// Move tool (506): the first press takes up the selection (commands wait
// from then on), the second puts it down moved and goes back to the select
// tool. While a move is under way the window draws
// MovedFeedbackLines(shell.moveDrag.feedback, shell.move, view) over the
// scene; ArtMoveMouseMove says when they changed (the move keys say so
// through the repaint request). It takes every mouse move, in any tool: the
// move keys start from the last mouse position.
ArtRepaint ArtMovePress(Session& session, const ArtView& view, PixelPoint at);
bool ArtMoveMouseMove(Session& session, PixelPoint at);

}  // namespace orv
