#pragma once
// The desktop program's command line: the mode, where the main window opens,
// the configuration directory and the files to open.
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "settings/settings.h"

namespace orv {

// Where the main window opens. A width or height of 0 leaves the size to the
// window system.
struct WindowRect {
  uint16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct CommandLine {
  ProgramMode mode = ProgramMode::kNormal;
  WindowRect window;
  std::string configDir;  // "--config DIR"; empty: the usual places
  MeasureOverride measure = MeasureOverride::kNone;
  // Every argument from the first one that is not an option on; Open takes
  // them one at a time.
  std::deque<std::string> names;
};

// `args` without the program's own name. "-q" quick plot, "-t" text-entry
// plot, "-wX Y W H" the window (each read as "%u" into 16 bits; one that is
// not a number leaves its default), "--config DIR", "--metric", "--inch";
// "--" ends the options, other options are ignored.
CommandLine ParseCommandLine(std::span<const std::string> args);
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace orv
