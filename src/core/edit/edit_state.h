#pragma once
// What the front end shows of the open document while it is edited: the
// menu entries, the changed counter, the command Undo takes back, and the
// requests for a repaint or a relayout. Edits, generation and the dialogs
// take this instead of the whole session.
#include <cstddef>
#include <string>

#include "base/menu_state.h"
#include "edit/zoom_history.h"

namespace orv {

// The last undoable command when there is none.
inline constexpr int kNoUndoableCommand = 129;

struct EditState {
  MenuState menu;
  int documentChanged = 0;     // 0 unchanged, 1 or 2 changed
  ZoomHistory zoom;            // the art window's earlier views; zoomed while it holds any
  std::string panelSelection;  // panels to plot, "All" by default
  bool repaintRequested = false;
  bool relayoutDeferred = false;                 // zoomed view: extents and layout wait for the unzoom
  int lastUndoableCommand = kNoUndoableCommand;  // the menu command Undo takes back
};

}  // namespace orv
