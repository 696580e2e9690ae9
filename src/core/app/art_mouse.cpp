#include "app/art_mouse.h"

#include "app/dispatch.h"
#include "app/session.h"
#include "dialogs/edit_path_group.h"
#include "model/object_lists.h"
#include "views/move_tool.h"

namespace orv {

namespace {

bool InState(const Session& s, int st) { return s.shell.interaction.state == st; }

}  // namespace

void ArtSelectPress(Session& s, const ArtView& view, PixelPoint at) {
  if (InState(s, state::kSelect)) SelectToolPress(s.shell.band, view, at);
}

bool ArtSelectMouseMove(Session& s, PixelPoint at) {
  return InState(s, state::kSelect) && SelectToolDrag(s.shell.band, at);
}

ArtRepaint ArtSelectRelease(Session& s, const ArtView& view, PixelPoint at) {
  if (!InState(s, state::kSelect)) return ArtRepaint::kNone;
  const ArtRepaint r =
      SelectToolRelease(s.shell.band, s.doc, s.shell, s.services, view, s.settings.searchDist, at);
  RefreshAfterCommand(s);
  return r;
}

ArtRepaint ArtDoubleClick(Session& s, const CommandHooks& hooks, const ArtView& view, PixelPoint at) {
  if (!InState(s, state::kSelect)) return ArtRepaint::kNone;
  s.shell.band.started = false;
  // Found, not toggled: the run's dialog shows the whole run selected, and
  // a path toggled here first would be left out of that.
  const ObjectHandle path =
      NearestRecord(s.doc.lists, kPathList, s.doc.layout.viewMatrix, view, s.settings.searchDist, at);
  if (!path) {
    s.services.Beep();
    return ArtRepaint::kNone;
  }
  const ParamDialogResult result =
      EditPathGroup(s.doc, s.shell, s.services, s, path, [&](ParameterDialog& d) {
        return hooks.ui.parameterDialog ? hooks.ui.parameterDialog(d) : ParamDialogOutcome{d.Cancel(), {}};
      });
  RefreshAfterCommand(s);
  if (result == ParamDialogResult::kCancel) return ArtRepaint::kPartial;
  // Made anew or deleted: extents and layout may have changed.
  if (!s.shell.zoom.Zoomed()) s.shell.interaction.windowRepaintRequested = true;
  return ArtRepaint::kFull;
}

ArtRepaint ArtMovePress(Session& s, const ArtView& view, PixelPoint at) {
  if (!InState(s, state::kMove)) return ArtRepaint::kNone;
  Interaction& ia = s.shell.interaction;
  ShellState& sh = s.shell;
  if (sh.moveDrag.phase == MovePhase::kIdle) {
    const ArtRepaint r = StartMove(sh.moveDrag, sh.move, s.doc, sh, s.services, view, at);
    ia.busy = true;
    RefreshAfterCommand(s);
    return r;
  }
  const ArtRepaint r = FinishMove(sh.moveDrag, sh.move, s.doc, sh, s.services, view);
  ia.busy = false;
  if (!sh.zoom.Zoomed()) ia.windowRepaintRequested = true;
  // Back to the select tool, the move tool being the one left.
  ia.previousState = state::kMove;
  ia.state = state::kSelect;
  ia.cursor = ArtCursor::kPointerSelect;
  sh.palette.PressPaletteButton(cmd::kBackToSelect);
  RefreshAfterCommand(s);
  return r;
}

bool ArtMoveMouseMove(Session& s, PixelPoint at) {
  return MoveToolMouseMove(s.shell.moveDrag, s.shell.move, at) && InState(s, state::kMove);
}

}  // namespace orv
