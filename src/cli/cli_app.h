#pragma once
// orvane-cli: the headless front end. RunCli is main() without the process, so
// the tests can run commands and read what they print.
#include <iosfwd>
#include <string>

#include "files/design_file.h"
#include "settings/settings.h"

namespace orv {
struct Session;
}

namespace orv::cli {

struct GlobalOptions {
  std::string configDir;
  MeasureOverride measure = MeasureOverride::kNone;
  bool quiet = false;
  // How the commands that open a design read a drawing (--keep-overlaps).
  SvgReadOptions read;
};

// Exit codes: 0 success, 1 failed or refused, 2 wrong usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// A message the program would show in a box: "orvane: [NNN] text".
void PrintMessage(std::ostream& err, int number, const std::string& text);

// Progress texts only on a terminal, and not with --quiet.
bool ShowsProgress(const GlobalOptions& global);

// Opens a file named on the command line as Open does, drawings read as
// `read` says. False, with the message shown, when there is no document
// afterwards.
bool OpenNamedDocument(Session& session, const std::string& file, const SvgReadOptions& read = {});

}  // namespace orv::cli
