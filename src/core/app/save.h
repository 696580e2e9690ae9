#pragma once
// Save, Save As and Save Plot File: the commands that put a document on disk.
#include <cstdint>
#include <string>

namespace orv {

struct Session;
struct ObjectLists;

inline constexpr int kRjfExtensionOnlyMessage = 842;
inline constexpr int kJobsDirectoryOnlyMessage = 845;
inline constexpr int kEmptyDesignMessage = 2014;
inline constexpr int kSavePlotFileTitle = 2101;  // the plot file chooser's title

// The name rules of Save As for a chosen path: 0 when it may be used, else
// the message that refuses it: 842 when the extension is not ".RJF" (any
// case), 845 when `fixedPathRule` is on, "fixedpath" is set, and the path
// lies neither inside the jobs directory nor on removable media.
int CheckJobSaveName(const Session& session, const std::string& path, bool fixedPathRule);

// Writes the job (WriteJob). On success the document's path becomes `path`
// with the extension ".RJF", the title follows, and the directory becomes the
// jobs directory (unless removable, then written to "info"/"jobsdir").
bool SaveJob(Session& session, const std::string& path);

// Saves the job under a given name, as Save As does once the name is chosen:
// shows 2014 when there is nothing to save, 842/845 when the name is refused
// (CheckJobSaveName), then SaveJob. Success makes the jobs directory current
// again and marks the document unchanged. The CLI passes fixedPathRule false.
bool SaveJobAs(Session& session, const std::string& path, bool fixedPathRule = true);

// Save As (command 143): proposes the current path with ".RJF" in the save
// chooser, repeats the chooser after 842/845, and saves. False when cancelled
// or the write failed.
bool SaveAs(Session& session);

// Save (command 142): writes the job under the current path (extension
// ".RJF") and marks the document unchanged; 2014 without a live record.
bool Save(Session& session);

// Writes the live shapes and, with `withPaths`, the tool paths (drill marks
// left out) through the design-file writer as a ".plt" plot file, with the
// fields a plot file must not carry cleared and a header made from what was
// written. `written` counts the records written; false when the write failed
// or there was nothing to write (then `written` is 0). A failure of the file
// itself puts its "path: reason" into `failure`.
bool WritePlotRecords(ObjectLists& lists, const std::string& path, bool withPaths, uint16_t& written,
                      std::string* failure = nullptr);
// The shapes and the tool paths as a plot file. False when nothing was written.
bool WritePlotFile(Session& session, const std::string& path);
// Save Plot File (command 150): chooser with ".plt", then WritePlotFile.
bool SavePlotFile(Session& session);

}  // namespace orv
