#pragma once
// How messages name a generation run, for the parameter dialogs and for the
// checks made before a job is sent.
#include <string>

#include "settings/display_units.h"
#include "settings/toolpath_params.h"

namespace orv {

// How messages name a generation run: its kind and its basic tool, as in
// "male cut with 1/4 straight".
std::string NameOfRun(const ToolpathParams& params, const DisplayUnits& du);

}  // namespace orv
