#pragma once
// What the program reads before it opens the first document.

namespace orv {

struct Session;

inline constexpr int kNoRoutersMessage = 835;
inline constexpr int kSettingsNulByteMessage = 2048;
inline constexpr int kSettingsNotTextMessage = 2049;

// Reads the routers, directories, settings and the tool table, and finds the
// jobs directory. A settings file that is not plain text is reported first
// (2048, 2049) and read as far as it can be.
// False, after message 835, when no router is installed: the program ends.
bool LoadSettingsAtStart(Session& session);

}  // namespace orv
