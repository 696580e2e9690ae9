#pragma once
// Opening a document: the name (command line or chooser), the read into the
// lists, the extents, the routing parameters, the tools of a job, the title
// and the menus.
#include <string>

#include "files/job_file.h"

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
// What a job's read asks when the job's router is not installed: with one
// router installed the job takes it; with several the Router Select command
// is posted for the front end.
JobRouterChooser ChooseJobRouter(Session& session);

}  // namespace orv
