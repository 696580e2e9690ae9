#pragma once
// Pocket cleanout by hatching, for the shapes of a generation run.
#include "shell/session.h"

namespace orv {

// 1 done, 0 nothing made, failure or stopped by the user.
int GenerateCleanout(Session& session, bool newRun);

}  // namespace orv
