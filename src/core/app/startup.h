#pragma once
// What the program reads and sets up before it opens the first document.
#include <functional>
#include <string>

#include "settings/settings.h"

namespace orv {

struct Session;
struct CommandLine;
class MenuState;
class RouterSelectDialog;

inline constexpr int kNoRoutersMessage = 835;
inline constexpr int kSettingsNulByteMessage = 2048;
inline constexpr int kSettingsNotTextMessage = 2049;

// Reads the routers, directories, settings and the tool table, and finds the
// jobs directory. A settings file that is not plain text is reported first
// (2048, 2049) and read as far as it can be.
// False, after message 835, when no router is installed: the program ends.
bool LoadSettingsAtStart(Session& session);

// Shows the Router Select dialog modally over its model; returns what the
// dialog's Ok or Cancel returned (true: a router is selected). An empty one
// counts as the user cancelling at once.
using RouterSelectRunner = std::function<bool(RouterSelectDialog&)>;

// The title before the first document: "Orvane - " and the mode's name, or
// "untitled" in normal mode.
std::string StartTitle(ProgramMode mode);
// Greys what needs a document, a selection, a change or the clipboard.
void GreyEntriesAtStart(MenuState& menu);

// The desktop program's start, on a session made for the command line's
// configuration directory: the line's mode, measuring system, names and
// window, the title, the menu state, the settings, then the router (taken
// without a dialog when only one is installed, else the dialog until it
// reports one) and Open posted. Without a router: message 835 and close
// requested, false. The plot modes show no menu bar: the front end asks the
// session's mode.
bool StartDesktop(Session& session, const CommandLine& line, const RouterSelectRunner& runRouterSelect);

}  // namespace orv
