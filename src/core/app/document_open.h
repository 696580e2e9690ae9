#pragma once
// Opening a document: the name (command line or chooser), the read into the
// lists, the extents, the routing parameters, the tools of a job, the title
// and the menus; and the material rectangle of "Use Material".
#include <string>

namespace orv {

struct Session;

inline constexpr int kNotValidFileMessage = 838;
inline constexpr int kUntitledString = 834;
inline constexpr int kQuickPlotString = 829;
inline constexpr int kTextEntryPlotString = 833;
inline constexpr int kAllPanelsString = 803;

// Open (menu command 130, and at start-up for command-line names).
void OpenDocument(Session& session);
// The read proper; false leaves the program without a document.
bool ReadDocument(Session& session, const std::string& path);
// Title "Orvane - untitled", Output disabled.
void ResetTitle(Session& session);
// Rebuilds the material rectangle (on) or removes it (off), and the extents.
void BuildMaterialBox(Session& session, bool on);

}  // namespace orv
