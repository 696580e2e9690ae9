#pragma once
// Handing a job to the spooler. The router file is written to a temporary
// file; it and the job's routing-parameter file are then copied into the
// spool directory under one unique number ("PLT1a2b.zeb", "PLT1a2b.prm"),
// and the spooler program is started with "-f1a2b". One router file is
// written per group of selected routers of the same kind, step and maximum
// speeds.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct Document;
struct Program;
class Services;

inline constexpr int kCannotMoveToSpool = 805;  // "Cannot Move Router file to Spool directory"
inline constexpr int kCannotOpenFile = 806;     // "Can not open file "
inline constexpr int kCannotAccessSpool = 828;  // "Cannot Access or Create Spool directory"
inline constexpr int kSpoolWriteError = 843;    // shown by the caller when SpoolJob fails
inline constexpr size_t kMaxSpoolerChars = 128;

struct SpoolOptions {
  // Router table indices of the routers the job is for; empty: the job's
  // router (the current one when the job's router is not installed).
  std::vector<int> routers;
  // Where the temporary router file is made; empty: $TMPDIR, else /tmp.
  std::string tempDir;
  // The first unique number tried; 0: one taken from the clock.
  uint16_t firstNumber = 0;
  bool startSpooler = true;
};

// What one router group left in the spool directory.
struct SpooledJob {
  uint16_t number = 0;
  std::string routerFile;  // ".zeb"
  std::string paramFile;   // ".prm"
};

// Writes and spools the open job, saved at `documentPath` (its parameter
// file goes beside it). False (the caller then shows 843) when the job has
// nothing to cut or was never saved, a file could not be written or copied,
// or the user gave up a write; true otherwise, also when the spool directory
// cannot be made (after message 828) or the spooler does not start. When the
// parameter file or the router file could not be written, `failure` gets
// its "path: reason" for the caller's message.
bool SpoolJob(Document& doc, Services& services, const Program& program, const std::string& documentPath,
              const SpoolOptions& options = {}, std::vector<SpooledJob>* spooled = nullptr,
              std::string* failure = nullptr);

// The spooler's arguments for a unique number: {"-f1a2b"}.
std::vector<std::string> SpoolerArguments(uint16_t number);

// Makes every missing directory of the path. True when it is a directory
// afterwards.
bool MakeSpoolDirs(const std::string& path);
// True when the path is an existing directory or was made one.
bool EnsureDirectory(const std::string& path);
// Copies a file with its modification time. The destination appears whole
// or not at all: it is written under a temporary name beside it and renamed
// when complete. False, with nothing left at the destination, on failure
// (a write the user gives up included).
bool CopyFileKeepTime(Services& services, const std::string& source, const std::string& destination);

}  // namespace orv
