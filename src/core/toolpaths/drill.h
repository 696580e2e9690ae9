#pragma once
// Drill holes at the centres of small shapes.
#include "app/session.h"

namespace orv {

// 1 done (also when no shape could be drilled), 0 nothing to work on, or
// handles or memory ran out (the run is then taken back whole).
int GenerateDrill(Session& session, bool newRun);

}  // namespace orv
