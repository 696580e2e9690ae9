#pragma once
// The routers installed on this machine, from section "plotters" of zeb.ini:
// one line per device, the key is its name, the value
// "n,step,bed length,bed height,identifier,kind[,max feed,max plunge]".
// Every key line is a device of its own, also when its name repeats another
// (in any case); comments, notes without "=" and blank lines are none.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class IniFile;

inline constexpr int kMaxAcceptedRouters = 47;  // the list is cut after the 47th
inline constexpr int kRouterNamesChars = 800;   // all names, one terminator each
inline constexpr int kRouterKindRouter = 5;     // the only device kind we drive

struct RouterEntry {
  std::string name;
  double routerStep = 0;   // inches; moves snap to multiples of it
  double bedLength = 0;    // inches of x, 0 = no limit
  double bedHeight = 0;    // inches of y, 0 = no limit
  int16_t routerType = 0;  // identifier, a character code kept in job files
  int16_t routerKind = 0;
  double maxFeed = 0;
  double maxPlunge = 0;
  int linePosition = 0;  // 0-based index of its line among the key lines of "plotters"
};

struct RouterTable {
  std::vector<RouterEntry> entries;
  int current = 0;  // index into entries
  // Routers whose line lacks a positive maximum feed or plunge speed, one
  // text each naming the router and the field: speeds are percentages of
  // those maxima, so such a router cannot be sent a job.
  std::vector<std::string> problems;
};

// True when speeds can be expressed for the router: both maxima positive.
bool HasSpeedLimits(const RouterEntry& router);

// Lines of another device kind, or that do not parse as far as the kind,
// take no entry. "current" names the first entry whose name is key "plotter"
// of "zebinfo", else 0.
RouterTable ReadRouterTable(const IniFile& zeb);

}  // namespace orv
