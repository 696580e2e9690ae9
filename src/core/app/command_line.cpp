#include "app/command_line.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace orv {

namespace {

// As "%u" reads it: leading blanks and a sign allowed, a negative number
// wraps; the window's fields keep the low 16 bits.
bool ReadUnsigned(const std::string& text, uint16_t& value) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  value = static_cast<uint16_t>(std::strtoul(p, nullptr, 10));
  return true;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  size_t i = 0;
  while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
    const std::string& arg = args[i++];
    if (arg == "--") break;
    if (arg == "--config") {
      if (i < args.size()) line.configDir = args[i++];
    } else if (arg.rfind("--config=", 0) == 0) {
      line.configDir = arg.substr(9);
    } else if (arg == "--metric") {
      line.measure = MeasureOverride::kMetric;
    } else if (arg == "--inch") {
      line.measure = MeasureOverride::kInch;
    } else if (arg == "-q") {
      line.mode = ProgramMode::kQuickPlot;
    } else if (arg == "-t") {
      line.mode = ProgramMode::kTextEntryPlot;
    } else if (arg.rfind("-w", 0) == 0) {
      // x is glued to the option; y, width and height are the next three
      // arguments, whatever they look like.
      ReadUnsigned(arg.substr(2), line.window.x);
      for (uint16_t* field : {&line.window.y, &line.window.width, &line.window.height}) {
        if (i == args.size()) break;
        ReadUnsigned(args[i++], *field);
      }
    }
  }
  line.names.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return line;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(args);
}

}  // namespace orv
