#pragma once
// The program's own job files (.RJF): the shapes, the tool paths and the
// groups of a document with their generation parameters, in one binary file.
// docs/file-formats.md describes the layout.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace orv {

class MenuState;
class Services;
struct Document;
struct ProgramSettings;

inline constexpr uint16_t kJobFileVersion = 2;     // what we write
inline constexpr uint16_t kJobFileOldVersion = 1;  // older group layout, still read
inline constexpr size_t kJobFileHeaderSize = 6;
inline constexpr size_t kJobMessageSize = 81;
inline constexpr size_t kOldGroupRecordSize = 289;

// Results of ReadJob besides the message numbers it returns.
inline constexpr int kJobReadOk = 1;
// The read failed and the user has already been told (the read-error box).
inline constexpr int kJobReadReported = 0;
inline constexpr int kCannotOpenFileMessage = 806;
inline constexpr int kNoMemoryMessage = 811;
inline constexpr int kWrongJobVersionMessage = 839;
inline constexpr int kRouterNotAvailableMessage = 841;

// Asked when a job names a router that is not installed while others are,
// after the user has been told (841): true when a router was chosen for the
// job there and then; false (or no chooser) leaves the choice to the user
// for later, and the current router serves meanwhile.
using JobRouterChooser = std::function<bool()>;

// A job file starts with the word 0 and a version below 3.
bool IsJobFile(const std::string& path);

// Reads a job into the document's (freshly reset) lists, header and extents;
// switches to the job's router when it is installed (else says 841 and asks
// `chooseRouter`, the current router serving when it chooses none) and takes
// the material size from the job's material box, "Use Material" checked.
// Returns kJobReadOk, kJobReadReported, or the number of the message that
// says why not: 806 cannot open, 839 version 3 or later,
// 838 damaged contents, 811 out of memory. On any failure the lists are left
// empty and usable. A file cut short where it still reads (between chunks
// or inside a chunk header: fewer records than its header counts, a group
// without the member list it names, a path without its group) opens with
// what it holds after a warning (2062).
int ReadJob(Document& doc, MenuState& menu, Services& services, ProgramSettings& settings,
            const std::string& path, const JobRouterChooser& chooseRouter);
// The same over bytes already in memory (the fuzz target, tests).
int ReadJobBytes(Document& doc, MenuState& menu, Services& services, ProgramSettings& settings,
                 std::span<const uint8_t> bytes, const JobRouterChooser& chooseRouter);

// Writes the document as a job file for the current router. False when
// there is no live shape (nothing written) or when the user gave up after
// "File Write Error, Try Again ?" (837). The job is written beside the old
// one and renamed over it only when complete, so a failed save leaves the
// previous file as it was.
bool WriteJob(Document& doc, Services& services, const ProgramSettings& settings, const std::string& path);

// The name a document is saved as: `path` when its extension is ".rjf" in
// any case (file names are case-sensitive here, so the user's spelling is
// kept), else the path with its extension replaced by ".RJF".
std::string JobPathFor(const std::string& path);

}  // namespace orv
