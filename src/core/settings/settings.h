#pragma once
// The shell's settings: what start-up reads from zeb.ini and the program's
// own settings file, what a change of the measuring system reloads, and what
// closing writes back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/router_table.h"

namespace orv {

class IniFile;

enum class ProgramMode { kNormal = 0, kTextEntryPlot = 1, kQuickPlot = 2 };
// The command line's --metric / --inch, stronger than the settings and $ORVANE_MEASURE.
enum class MeasureOverride { kNone, kMetric, kInch };

// A field of an option word: its lowest bit and its width.
struct OptionBits {
  unsigned shift;
  unsigned width;
};

constexpr unsigned GetBits(uint16_t word, OptionBits f) {
  return (static_cast<unsigned>(word) >> f.shift) & ((1u << f.width) - 1u);
}
// The value is cut to the field's width.
constexpr uint16_t SetBits(uint16_t word, OptionBits f, unsigned value) {
  unsigned mask = ((1u << f.width) - 1u) << f.shift;
  return static_cast<uint16_t>((static_cast<unsigned>(word) & ~mask) | ((value << f.shift) & mask));
}

// Defaults for the output of a job; a job's routing parameters start from it.
struct OutputOptions {
  static constexpr OptionBits kStart{0, 3};
  static constexpr OptionBits kEnd{3, 3};
  static constexpr OptionBits kDoBorder{6, 2};
  static constexpr OptionBits kDoOverlap{8, 1};
  static constexpr OptionBits kPaneling{9, 2};
  static constexpr OptionBits kPen{11, 1};
  static constexpr OptionBits kASwap{12, 1};
  static constexpr OptionBits kReverse{13, 1};
  static constexpr OptionBits kDoCutline{14, 1};
  static constexpr OptionBits kAutoSpool{15, 1};
  // start 2, end 7, doborder 1, dooverlap 1, pen 1, docutline 1, autospool 1
  static constexpr uint16_t kDefaults = 2u | 7u << 3 | 1u << 6 | 1u << 8 | 1u << 11 | 1u << 14 | 1u << 15;

  uint16_t word = kDefaults;
  unsigned Get(OptionBits f) const { return GetBits(word, f); }
  void Set(OptionBits f, unsigned value) { word = SetBits(word, f, value); }
};

struct DisplayOptions {
  static constexpr OptionBits kPausePlot{0, 1};
  static constexpr OptionBits kPausePanel{1, 1};
  static constexpr OptionBits kMetric{2, 1};
  static constexpr OptionBits kAutoView{3, 1};
  static constexpr OptionBits kRunState{4, 1};  // belongs to the running program; cleared at start
  static constexpr OptionBits kInPlaceReps{5, 1};
  static constexpr OptionBits kAlwaysOrganize{6, 1};
  static constexpr uint16_t kDefaults = 1u << 3;  // autoview

  uint16_t word = kDefaults;
  unsigned Get(OptionBits f) const { return GetBits(word, f); }
  void Set(OptionBits f, unsigned value) { word = SetBits(word, f, value); }
};

// Drawing colours of the path types and of the selection, section "Colors".
enum ColourSlot : size_t {
  kColourCenterLineRough,
  kColourMaleRough,
  kColourFemaleRough,
  kColourCenterLineFinish,
  kColourMaleFinish,
  kColourFemaleFinish,
  kColourMaleLipRough,
  kColourFemaleLipRough,
  kColourMaleLipFinish,
  kColourFemaleLipFinish,
  kColourCleanLine,
  kColourCleanFinish,
  kColourCenterDrill,
  kColourPathDrill,
  kColourMaterialBox,
  kColourSource,
  kColourSelect,
  kColourCount
};
inline constexpr std::array<const char*, kColourCount> kColourKeys = {
    "CenterLineRough", "MaleRough",      "FemaleRough",   "CenterLineFinish", "MaleFinish", "FemaleFinish",
    "MaleLipRough",    "FemaleLipRough", "MaleLipFinish", "FemaleLipFinish",  "CleanLine",  "CleanFinish",
    "CenterDrill",     "PathDrill",      "MaterialBox",   "Source",           "Select"};

// Lengths are in inches in either measuring system; the metric keys only keep
// a metric user's own defaults apart.
struct ProgramSettings {
  // Measuring system: metric when "iMeasure" is 0.
  bool metric = false;
  const char* numberFormat = "%7.3f";  // "%7.2f" when metric

  // zeb.ini, section "zebinfo"
  int fixedPath = 1;        // nonzero: jobs are saved only inside the jobs directory
  double unitsFactor = 0;   // "Units": metric display unit per inch
  std::string plotterName;  // the current router's name
  std::string spoolDir;     // "~/queue" when not set
  std::string jobsDirZeb;   // second choice of jobs directory
  int userLevel = 3;
  std::string zebSpooler = "zs";
  RouterTable routers;

  // The program's own file
  int searchDist = 100;  // pixels around the mouse searched when picking
  std::string startDir;  // "dir"; the current directory when not set
  double xGapInches = 0.1;
  double yGapInches = 0.1;
  double overlapInches = 0.1;
  double borderInches = 0.1;
  double leadInInches = 0.015;
  double leadOutInches = 0.015;
  double safetyInches = 0.02;
  int exportPlot = 0;                            // 0: no "Save Plot File" entry
  std::array<uint32_t, kColourCount> colours{};  // red | green << 8 | blue << 16
  OutputOptions output;
  DisplayOptions display;
  std::string jobsDirProgram;  // "info"/"jobsdir": first choice of jobs directory
};

// The section of the keys that differ between the program's modes:
// the program name, with "TP" or "QP" appended for the two plot modes.
std::string ModeSection(ProgramMode mode);
// "iMeasure" of "intl" in the program's file (default inch), then
// $ORVANE_MEASURE ("metric" or "inch"), then the override.
bool MeasureIsMetric(const IniFile& prog, MeasureOverride measure);
const char* NumberFormatFor(bool metric);

// Spool directory, router table and zeb.ini's jobs directory; read first at start-up.
void ReadRouters(ProgramSettings& settings, const IniFile& zeb);
// Everything else, once the main window exists.
void ReadSettings(ProgramSettings& settings, const IniFile& zeb, const IniFile& prog, ProgramMode mode,
                  MeasureOverride measure);
// After the measuring system may have changed (prog reloaded by the caller):
// when it did, the number format and the gap, overlap and border defaults
// follow the new system. True when it changed.
bool OnMeasureChange(ProgramSettings& settings, const IniFile& prog, ProgramMode mode,
                     MeasureOverride measure);
// Normal mode only: "dir" (unless on removable media) and "autoview".
// False when a write failed.
bool WriteExitSettings(const ProgramSettings& settings, IniFile& prog, ProgramMode mode,
                       const std::string& currentDir);

// Under /media or /run/media.
bool IsRemovablePath(const std::string& path);
// The first of the program's jobs directory, zeb.ini's and ~/JOBS that is a
// directory we can enter; else ~/JOBS made anew (unless `mayCreate` is false,
// as for a run that only looks); else currentDir. Relative settings are taken
// from currentDir. The process's directory is not changed.
std::string FindJobsDirectory(const ProgramSettings& settings, const std::string& currentDir,
                              bool mayCreate = true);

}  // namespace orv
