#pragma once
// The job-output defaults of the settings (section "OutputInfo"): gaps,
// positions, repeats, the park position and the plot options a new job
// starts with, as the Job Output dialog last stored them.
#include "settings/program.h"
#include "settings/routing_params.h"

namespace orv {

inline constexpr int kOutputInfoSection = 2020;  // "OutputInfo"
// The most repeats a job takes on either axis.
inline constexpr int kMaxRepeatCount = 1000;

// Fills the job-output fields of the routing parameters from the settings
// (the "M" keys with a metric display). A missing gap, start or end
// position or in-place flag keeps what the parameter defaults gave.
void ReadOutputInfo(const Program& program, RoutingParams& params);
// Stores them as the defaults, and the positions also as the program's own
// "start" and "end". False when a write failed.
bool WriteOutputInfo(Program& program, const RoutingParams& params);

}  // namespace orv
