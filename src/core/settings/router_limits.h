#pragma once
// The current router's maximum speeds, which the speeds of a job are
// written as percent of and which the parameter dialogs keep speeds within.
#include "settings/settings.h"

namespace orv {

// The router's maximum speeds, inches per minute.
struct RouterLimits {
  double maxFeed = 0;
  double maxPlunge = 0;
};
RouterLimits RouterLimitsOf(const ProgramSettings& settings);  // zeros without a current router

}  // namespace orv
