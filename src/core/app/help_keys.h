#pragma once
// The main window's help keys: F1 and Shift+F1 while a tool of the art
// window is in use, Escape while help mode is on.
#include "app/dispatch.h"

namespace orv {

struct Session;

enum class HelpKey { kF1, kShiftF1, kEscape };

// F1 in the select states (select, zoom, move) shows the help index and
// Shift+F1 there enters help mode; Escape in help mode leaves it. True when
// the key did something; other keys in other states are left alone.
bool PressHelpKey(Session& session, const CommandHooks& hooks, HelpKey key);

}  // namespace orv
