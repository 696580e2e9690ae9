#include "app/help_keys.h"

#include "app/session.h"

namespace orv {

namespace {

bool IsSelectState(int interactionState) {
  return interactionState == state::kSelect || interactionState == state::kZoom ||
         interactionState == state::kMove;
}

}  // namespace

bool PressHelpKey(Session& s, const CommandHooks& hooks, HelpKey key) {
  Interaction& ia = s.shell.interaction;
  if (key == HelpKey::kEscape) {
    if (!ia.helpMode) return false;
    ia.helpMode = false;
    return true;
  }
  if (!IsSelectState(ia.state)) return false;
  if (key == HelpKey::kShiftF1) {
    ia.helpMode = true;
  } else if (hooks.ui.showHelp) {
    hooks.ui.showHelp(0);
  }
  return true;
}

}  // namespace orv
