#pragma once
// STAND-IN until the core's menu table lands: the same shape, a few entries.
// Delete this folder once src/core/app/menu_table.h exists.
#include <vector>

namespace orv {

// command 0 is a separator.
struct MenuEntry {
  int command;
  const char* text;      // with "&" for the mnemonic and "\t" before the key shown
  const char* shortcut;  // QKeySequence text, several separated by "; "; "" for none
};

struct Menu {
  const char* title;
  std::vector<MenuEntry> entries;
};

// The menu bar, left to right.
const std::vector<Menu>& MenuBar();
// Keys that have no menu entry of their own.
const std::vector<MenuEntry>& ExtraKeys();
// Whether the entry is greyed and enabled by the menu state; the others are always enabled.
bool FollowsMenuState(int command);

}  // namespace orv
