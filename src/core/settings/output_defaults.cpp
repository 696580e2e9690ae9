/*
 * Loads and saves the output settings of a job through tables that pair ini keys with members or
 * option bits of RoutingParams. Reading and writing walk the same tables, so a new row takes
 * effect in both directions. ReadOutputInfo uses some values already in p as defaults, so p must
 * be filled in before the call.
 */
#include "settings/output_defaults.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/ini_file.h"
#include "base/string_table.h"

namespace orv {

namespace {

struct LengthKey {
  const char* key;
  double RoutingParams::*field;
  bool keepWhenMissing;  // else 0.0
};
// The gaps were just set from the settings' own gap defaults, which a
// missing key leaves standing.
constexpr LengthKey kLengthKeys[] = {
    {"xgap", &RoutingParams::xgap, true},
    {"ygap", &RoutingParams::ygap, true},
    {"xpos", &RoutingParams::xpos, false},
    {"ypos", &RoutingParams::ypos, false},
    {"dXParkPosition", &RoutingParams::parkX, false},
    {"dYParkPosition", &RoutingParams::parkY, false},
};

struct CountKey {
  const char* key;
  uint16_t RoutingParams::*field;
};
constexpr CountKey kCountKeys[] = {
    {"iXrepeat", &RoutingParams::xrep},
    {"iYrepeat", &RoutingParams::yrep},
    {"iInPlaceRepeats", &RoutingParams::inPlaceRepeats},
};

struct FlagKey {
  const char* key;
  OptionBits bits;
};
constexpr FlagKey kFlagKeys[] = {
    {"fInPlaceRepeats", JobOutputBits::kInPlaceRepeats},
    {"fPlotAtMaxSpeed", JobOutputBits::kPlotAtMaxSpeed},
    {"fPlotMultiPass", JobOutputBits::kPlotMultiPass},
};

// Only the length keys pass through here, so metric and inch lengths are stored side by side
// ("xgap" and "xgapM"), while counts and flags are shared.
std::string KeyFor(const char* key, bool metric) {
  return metric ? std::string(key) + "M" : std::string(key);
}

// Six decimals are kept, so a third is stored as 0.333333; the buffer holds even the largest
// double.
std::string DoubleText(double v) {
  char text[512];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

}  // namespace

void ReadOutputInfo(const Program& program, RoutingParams& p) {
  const IniFile& prog = program.prog;
  const bool metric = program.settings.metric;
  const std::string section = StringById(kOutputInfoSection);
  // For the gaps the current member value is passed as the default, so a missing key writes back
  // what was there.
  for (const LengthKey& k : kLengthKeys)
    p.*k.field = prog.ReadDouble(section, KeyFor(k.key, metric), k.keepWhenMissing ? p.*k.field : 0.0);
  // Repeats outside what the dialog accepts would make no layout.
  for (const CountKey& k : kCountKeys)
    p.*k.field = static_cast<uint16_t>(std::clamp(prog.ReadInt(section, k.key, 1), 1, kMaxRepeatCount));
  // Without stored positions the program's own defaults (bottom left to
  // bottom right) stand, rather than a start at the top left.
  const int start = prog.ReadInt(section, "fStartPosition", static_cast<int>(p.Flag(LayoutFlags::kStart)));
  const int end = prog.ReadInt(section, "fEndPosition", static_cast<int>(p.Flag(LayoutFlags::kEnd)));
  // Clamping comes before the cast to unsigned, so a stored -1 becomes 0 instead of a huge number,
  // and 9 becomes 7.
  p.SetFlag(LayoutFlags::kStart, static_cast<unsigned>(std::clamp(start, 0, 7)));
  p.SetFlag(LayoutFlags::kEnd, static_cast<unsigned>(std::clamp(end, 0, 7)));
  for (const FlagKey& k : kFlagKeys) {
    // The shift identifies the in-place row: without its key the option keeps its present state,
    // while the other flags fall back to off.
    const int def =
        k.bits.shift == JobOutputBits::kInPlaceRepeats.shift ? static_cast<int>(p.Option(k.bits)) : 0;
    p.SetOption(k.bits, prog.ReadInt(section, k.key, def) != 0 ? 1u : 0u);
  }
}

bool WriteOutputInfo(Program& s, const RoutingParams& p) {
  const bool metric = s.settings.metric;
  const std::string section = StringById(kOutputInfoSection);
  bool ok = true;
  // The write stands to the left of && so that it still runs after an earlier one failed; ok ends
  // up false if one or more failed.
  for (const LengthKey& k : kLengthKeys)
    ok = s.WriteProgramString(section, KeyFor(k.key, metric), DoubleText(p.*k.field)) && ok;
  for (const CountKey& k : kCountKeys)
    ok = s.WriteProgramString(section, k.key, std::to_string(p.*k.field)) && ok;
  const std::string start = std::to_string(p.Flag(LayoutFlags::kStart));
  const std::string end = std::to_string(p.Flag(LayoutFlags::kEnd));
  ok = s.WriteProgramString(section, "fStartPosition", start) && ok;
  ok = s.WriteProgramString(section, "fEndPosition", end) && ok;
  for (const FlagKey& k : kFlagKeys)
    ok = s.WriteProgramString(section, k.key, p.Option(k.bits) ? "1" : "0") && ok;
  // Start and end are also stored in the section of the current mode, a copy that ReadOutputInfo
  // does not consult.
  const std::string own = ModeSection(s.mode);
  ok = s.WriteProgramString(own, "start", start) && ok;
  ok = s.WriteProgramString(own, "end", end) && ok;
  return ok;
}

}  // namespace orv
