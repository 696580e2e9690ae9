#include "app/art_mouse.h"

#include "app/cutline_tool.h"
#include "app/dispatch.h"
#include "app/session.h"
#include "dialogs/edit_path_group.h"
#include "model/object_lists.h"
#include "views/art_paint.h"
#include "views/move_tool.h"
#include "views/render_svg.h"

namespace orv {

namespace {

bool InState(const Session& s, int st) { return s.shell.interaction.state == st; }

// A mouse action's repaint, asked for as a command asks for one.
ArtRepaint Ask(Session& s, ArtRepaint r) {
  if (r != ArtRepaint::kNone) s.shell.repaintRequested = true;
  if (r == ArtRepaint::kPartial) s.shell.paint.partialRepaint = true;
  return r;
}

}  // namespace

void ArtSelectPress(Session& s, PixelPoint at) {
  if (InState(s, state::kSelect)) SelectToolPress(s.shell.band, s.shell.art, at);
}

bool ArtSelectMouseMove(Session& s, PixelPoint at) {
  return InState(s, state::kSelect) && SelectToolDrag(s.shell.band, at);
}

ArtRepaint ArtSelectRelease(Session& s, PixelPoint at) {
  if (!InState(s, state::kSelect)) return ArtRepaint::kNone;
  const ArtRepaint r =
      SelectToolRelease(s.shell.band, s.doc, s.shell, s.services, s.shell.art, s.settings.searchDist, at);
  RefreshAfterCommand(s);
  return Ask(s, r);
}

ArtRepaint ArtDoubleClick(Session& s, const CommandHooks& hooks, PixelPoint at) {
  if (!InState(s, state::kSelect)) return ArtRepaint::kNone;
  s.shell.band.started = false;
  // Found, not toggled: the run's dialog shows the whole run selected, and
  // a path toggled here first would be left out of that.
  const ObjectHandle path =
      NearestRecord(s.doc.lists, kPathList, s.doc.layout.viewMatrix, s.shell.art, s.settings.searchDist, at);
  if (!path) {
    s.services.Beep();
    return ArtRepaint::kNone;
  }
  const ParamDialogResult result =
      EditPathGroup(s.doc, s.shell, s.services, s, path, [&](ParameterDialog& d) {
        return hooks.ui.parameterDialog ? hooks.ui.parameterDialog(d) : ParamDialogOutcome{d.Cancel(), {}};
      });
  RefreshAfterCommand(s);
  if (result == ParamDialogResult::kCancel) return Ask(s, ArtRepaint::kPartial);
  // Made anew or deleted: extents and layout may have changed.
  if (!s.shell.zoom.Zoomed()) s.shell.interaction.windowRepaintRequested = true;
  return Ask(s, ArtRepaint::kFull);
}

ArtRepaint ArtMovePress(Session& s, PixelPoint at) {
  if (!InState(s, state::kMove)) return ArtRepaint::kNone;
  Interaction& ia = s.shell.interaction;
  ShellState& sh = s.shell;
  if (sh.moveDrag.phase == MovePhase::kIdle) {
    const ArtRepaint r = StartMove(sh.moveDrag, sh.move, s.doc, sh, s.services, sh.art, at);
    ia.busy = true;
    RefreshAfterCommand(s);
    return Ask(s, r);
  }
  const ArtRepaint r = FinishMove(sh.moveDrag, sh.move, s.doc, sh, s.services, sh.art);
  ia.busy = false;
  if (!sh.zoom.Zoomed()) ia.windowRepaintRequested = true;
  // Back to the select tool, the move tool being the one left.
  ia.previousState = state::kMove;
  ia.state = state::kSelect;
  ia.cursor = ArtCursor::kPointerSelect;
  sh.palette.PressPaletteButton(cmd::kBackToSelect);
  RefreshAfterCommand(s);
  return Ask(s, r);
}

bool ArtMoveMouseMove(Session& s, PixelPoint at) {
  return MoveToolMouseMove(s.shell.moveDrag, s.shell.move, at) && InState(s, state::kMove);
}

ArtOverlay ArtOverlayOf(const Session& s) {
  const ShellState& sh = s.shell;
  const ArtView& view = sh.art;
  ArtOverlay out;
  switch (sh.interaction.state) {
    case state::kSelect:
      if (sh.band.started && !(sh.band.corner == sh.band.anchorPixel))
        out.band = {sh.band.anchor, DeviceToLogical(view, sh.band.corner.x, sh.band.corner.y)};
      break;
    case state::kZoom:
      if (view.zoomAnchor && !(view.mouse == *view.zoomAnchor)) out.band = {*view.zoomAnchor, view.mouse};
      break;
    case state::kPlacingCutlines:
    case state::kMovingCutline:
    case state::kDraggingCutline:
    case state::kDraggingCutline2:
      if (sh.cutline.rubber) out.marks.push_back(CutlineArtMark(s.doc, view, sh.cutline.rubber->band));
      break;
    default:
      break;
  }
  if (sh.moveDrag.phase == MovePhase::kDragging) {
    out.feedback = MovedFeedbackLines(sh.moveDrag.feedback, sh.move, view);
    out.feedbackColour = RenderSlotColour(s, kColourSelect);
  }
  return out;
}

}  // namespace orv
