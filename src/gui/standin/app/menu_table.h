#pragma once
// STAND-IN: a copy of the core's menu table (src/core/app/menu_table.h of the
// dispatcher's branch), built only while the core has none; delete this
// folder's menu_table.* once it is merged.
// The main window's menu bar and keys, as one table the front end builds its
// actions from. Texts carry the & mnemonic and no key text: the front end
// shows each entry's first key beside it. Keys are written as
// QKeySequence::fromString reads them ("Ctrl+Z", "Shift+Del", "F12", "C").
#include <string>
#include <vector>

namespace orv {

struct MenuEntry {
  int command = 0;  // 0: a separator
  std::string text;
  // Every key that runs the command, the one to show first. A letter comes
  // twice, plain and with Shift, so that both cases reach the command.
  std::vector<std::string> keys;
  bool checkable = false;  // "&Use Material" carries a check mark
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// A command that has keys but no menu entry (the tool keys).
struct KeyBinding {
  int command = 0;
  std::vector<std::string> keys;
};

// File, Edit, ToolPaths, Setup, Help. "Save&Plot File..." is in the table;
// the front end leaves it out when PlotFileEntryShown is false. Closing the
// window is not a command: a front end that offers a Quit entry closes the
// main window, which asks about unsaved changes.
const std::vector<Menu>& MainMenus();

// Select tool F3, back to select P, previous view Ctrl+N, zoom Z, move N.
const std::vector<KeyBinding>& ToolKeys();

// The command a key runs, or 0: the menus first, then the tool keys; the
// first entry that lists the key counts.
int CommandOfKey(const std::string& key);

// The menu text of a command ("" when it has no entry).
std::string MenuTextOf(int command);

// "Save&Plot File..." is offered only when the settings export plot files.
bool PlotFileEntryShown(int exportPlotSetting);

}  // namespace orv
