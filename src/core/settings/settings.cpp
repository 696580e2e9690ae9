#include "settings/settings.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/config_dir.h"
#include "base/ini_file.h"
#include "base/string_table.h"

namespace orv {
namespace {

// Paths are not held to the old 259 characters of a path buffer.
constexpr size_t kPathChars = 4095;
constexpr size_t kPlotterNameChars = 127;

std::string ProgramName() { return StringById(804); }

std::string CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

// Settings may name paths with either separator, and "~" for the home directory.
std::string SettingsPath(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text == "~" || text.rfind("~/", 0) == 0) {
    std::string home = HomeDirectory();
    if (!home.empty()) text = home + text.substr(1);
  }
  return text;
}

void SetMeasure(ProgramSettings& settings, bool metric) {
  settings.metric = metric;
  settings.numberFormat = NumberFormatFor(metric);
  settings.display.Set(DisplayOptions::kMetric, metric ? 1u : 0u);
}

// The four defaults that follow the measuring system. The y gap has no key of
// its own: it is the x gap's key, read again.
void ReadLayoutDefaults(ProgramSettings& settings, const IniFile& prog, const std::string& section) {
  const bool m = settings.metric;
  settings.xGapInches = prog.ReadDouble(section, m ? "xgapM" : "xgap", 0.1);
  settings.yGapInches = prog.ReadDouble(section, m ? "xgapM" : "xgap", 0.1);
  settings.overlapInches = prog.ReadDouble(section, m ? "overlapM" : "overlap", 0.1);
  settings.borderInches = prog.ReadDouble(section, m ? "BorderM" : "Border", 0.1);
}

struct OptionKey {
  const char* key;
  bool display;  // else the output word
  OptionBits bits;
};

constexpr OptionKey kOptionKeys[] = {
    {"start", false, OutputOptions::kStart},
    {"end", false, OutputOptions::kEnd},
    {"paneling", false, OutputOptions::kPaneling},
    {"pen", false, OutputOptions::kPen},
    {"aswap", false, OutputOptions::kASwap},
    {"reverse", false, OutputOptions::kReverse},
    {"doborder", false, OutputOptions::kDoBorder},
    {"dooverlap", false, OutputOptions::kDoOverlap},
    {"docutline", false, OutputOptions::kDoCutline},
    {"autoview", true, DisplayOptions::kAutoView},
    {"autospool", false, OutputOptions::kAutoSpool},
    {"pauseplot", true, DisplayOptions::kPausePlot},
    {"pausepanel", true, DisplayOptions::kPausePanel},
    {"inplacereps", true, DisplayOptions::kInPlaceReps},
    {"alwaysorganize", true, DisplayOptions::kAlwaysOrganize},
};

bool CanEnter(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), X_OK) == 0;
}

}  // namespace

std::string ModeSection(ProgramMode mode) {
  switch (mode) {
    case ProgramMode::kTextEntryPlot:
      return ProgramName() + "TP";
    case ProgramMode::kQuickPlot:
      return ProgramName() + "QP";
    case ProgramMode::kNormal:
      break;
  }
  return ProgramName();
}

bool MeasureIsMetric(const IniFile& prog, MeasureOverride measure) {
  bool metric = prog.ReadInt("intl", "iMeasure", 1) == 0;
  if (const char* env = std::getenv("ORVANE_MEASURE")) {
    if (::strcasecmp(env, "metric") == 0) metric = true;
    if (::strcasecmp(env, "inch") == 0) metric = false;
  }
  if (measure == MeasureOverride::kMetric) metric = true;
  if (measure == MeasureOverride::kInch) metric = false;
  return metric;
}

const char* NumberFormatFor(bool metric) { return metric ? "%7.2f" : "%7.3f"; }

void ReadRouters(ProgramSettings& settings, const IniFile& zeb) {
  settings.spoolDir = SettingsPath(zeb.ReadString("zebinfo", "spooldir", "~/queue", kPathChars));
  settings.routers = ReadRouterTable(zeb);
  settings.jobsDirZeb = SettingsPath(zeb.ReadString("zebinfo", "jobsdir", "", kPathChars));
}

void ReadSettings(ProgramSettings& settings, const IniFile& zeb, const IniFile& prog, ProgramMode mode,
                  MeasureOverride measure) {
  const std::string program = ProgramName();
  const std::string modal = ModeSection(mode);

  settings.display.word = DisplayOptions::kDefaults;
  settings.display.Set(DisplayOptions::kRunState, 0);
  SetMeasure(settings, MeasureIsMetric(prog, measure));
  settings.fixedPath = zeb.ReadInt("zebinfo", "fixedpath", 1);
  settings.searchDist = prog.ReadInt(program, "SearchDist", 100);
  settings.unitsFactor = zeb.ReadDouble("zebinfo", "Units", 0.0);
  settings.startDir = SettingsPath(prog.ReadString(modal, "dir", CurrentDirectory(), kPathChars));
  ReadLayoutDefaults(settings, prog, modal);
  settings.leadInInches = prog.ReadDouble(modal, settings.metric ? "LeadInM" : "LeadIn", 0.015);
  settings.leadOutInches = prog.ReadDouble(modal, settings.metric ? "LeadOutM" : "LeadOut", 0.015);
  settings.exportPlot = prog.ReadInt(program, "ExportPlot", 0);
  for (size_t i = 0; i < kColourCount; ++i) settings.colours[i] = prog.ReadColour("Colors", kColourKeys[i]);

  settings.output.word = OutputOptions::kDefaults;
  for (const OptionKey& option : kOptionKeys) {
    uint16_t defaults = option.display ? DisplayOptions::kDefaults : OutputOptions::kDefaults;
    int def = static_cast<int>(GetBits(defaults, option.bits));
    auto value = static_cast<unsigned>(prog.ReadInt(modal, option.key, def));
    if (option.display) {
      settings.display.Set(option.bits, value);
    } else {
      settings.output.Set(option.bits, value);
    }
  }

  settings.safetyInches = prog.ReadDouble(modal, "safety", 0.02);
  settings.plotterName = zeb.ReadString("zebinfo", "plotter", "", kPlotterNameChars);
  settings.jobsDirProgram = SettingsPath(prog.ReadString("info", "jobsdir", "", kPathChars));
  settings.userLevel = zeb.ReadInt("zebinfo", "userlevel", 3);
  settings.zebSpooler = zeb.ReadString("zebinfo", "zebspooler", "zs");
}

bool OnMeasureChange(ProgramSettings& settings, const IniFile& prog, ProgramMode mode,
                     MeasureOverride measure) {
  bool metric = MeasureIsMetric(prog, measure);
  if (metric == settings.metric) return false;
  SetMeasure(settings, metric);
  ReadLayoutDefaults(settings, prog, ModeSection(mode));
  return true;
}

bool WriteExitSettings(const ProgramSettings& settings, IniFile& prog, ProgramMode mode,
                       const std::string& currentDir) {
  if (mode != ProgramMode::kNormal) return true;
  const std::string program = ProgramName();
  bool ok = true;
  // A directory on a removable medium may be gone at the next start.
  if (!currentDir.empty() && !IsRemovablePath(currentDir)) {
    ok = prog.WriteString(program, "dir", currentDir);
  }
  ok = prog.WriteInt(program, "autoview", settings.display.Get(DisplayOptions::kAutoView) != 0 ? 1 : 0) && ok;
  return ok;
}

bool IsRemovablePath(const std::string& path) {
  const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  auto part = normal.begin();
  if (part == normal.end() || *part != "/") return false;
  if (++part == normal.end()) return false;
  if (*part == "media") return true;
  return *part == "run" && ++part != normal.end() && *part == "media";
}

std::string FindJobsDirectory(const ProgramSettings& settings, const std::string& currentDir,
                              bool mayCreate) {
  const std::string home = HomeDirectory();
  const std::string homeJobs = home.empty() ? std::string() : (std::filesystem::path(home) / "JOBS").string();
  for (const std::string& setting : {settings.jobsDirProgram, settings.jobsDirZeb, homeJobs}) {
    if (setting.empty()) continue;
    std::filesystem::path dir(SettingsPath(setting));
    if (dir.is_relative() && !currentDir.empty()) dir = std::filesystem::path(currentDir) / dir;
    if (CanEnter(dir.string())) return dir.lexically_normal().string();
  }
  if (mayCreate && !homeJobs.empty() && ::mkdir(homeJobs.c_str(), 0777) == 0) return homeJobs;
  return currentDir;
}

}  // namespace orv
