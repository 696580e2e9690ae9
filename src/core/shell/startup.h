#pragma once
// What the program reads before it opens the first document.

namespace orv {

struct Session;

inline constexpr int kNoRoutersMessage = 835;

// Reads the routers, directories, settings and the tool table, and finds the
// jobs directory.
// False, after message 835, when no router is installed: the program ends.
bool LoadSettingsAtStart(Session& session);

}  // namespace orv
