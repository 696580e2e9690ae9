#include "settings/router_limits.h"

namespace orv {

RouterLimits RouterLimitsOf(const ProgramSettings& settings) {
  const RouterTable& t = settings.routers;
  if (t.current < 0 || static_cast<size_t>(t.current) >= t.entries.size()) return {};
  const RouterEntry& r = t.entries[static_cast<size_t>(t.current)];
  return {r.maxFeed, r.maxPlunge};
}

}  // namespace orv
