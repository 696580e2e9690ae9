#include "base/menu_state.h"

namespace orv {

void MenuState::Enable(int command, bool on) {
  if (on) {
    enabled_.insert(command);
  } else {
    enabled_.erase(command);
  }
}

void MenuState::Check(int command, bool on) {
  if (on) {
    checked_.insert(command);
  } else {
    checked_.erase(command);
  }
}

void MenuState::SetPanelEntries(bool documentOpen) {
  Enable(cmd::kHorizontalCutline, documentOpen);
  Enable(cmd::kCutlinePanels, documentOpen);
}

void MenuState::SetMaterialEntries(bool documentOpen) {
  Enable(cmd::kUseMaterial, documentOpen);
  Enable(cmd::kMaterialSize, documentOpen);
}

void MenuState::SetSelectionEntries(bool hasSelection) {
  for (int c : {108, 107, 105, 139, 113, 124, 114, 104, 110}) Enable(c, hasSelection);
}

}  // namespace orv
