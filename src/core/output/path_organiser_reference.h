#pragma once
// The cutting order computed the plain way: every step scans the whole pool
// of paths for the nearest one that may be taken, reading the records as it
// goes. Quadratic in the number of paths; kept beside the organiser so that
// tests and benchmarks can check that the fast one gives the same order and
// leaves the records in the same state.
#include "model/document.h"
#include "settings/tool_table.h"

namespace orv::reference {

ObjectHandle OrganisePaths(Document& doc, const ToolTable& tools, ObjectHandle candidates);

}  // namespace orv::reference
