#pragma once
// Drill holes at the centres of small shapes.
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
struct EditState;
class Services;

// 1 done (also when no shape could be drilled), 0 nothing to work on, or
// handles or memory ran out (the run is then taken back whole).
int GenerateDrill(Document& doc, EditState& edit, Services& services, ToolpathParams& params, bool newRun);

}  // namespace orv
