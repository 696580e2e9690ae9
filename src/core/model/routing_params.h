#pragma once
// The job's routing parameters and their file beside the job (".PRM").
#include <string>

namespace orv {

struct Session;

// Step of opening a document: reads the parameter file when it exists,
// otherwise takes the defaults and the "OutputInfo" settings (and forces
// start and end position 2 for a layout of several panels).
void LoadRoutingParamsFor(Session& session, const std::string& documentPath);

// The parameter file of a document: its path with the last three characters
// replaced by "PRM".
std::string ParameterFilePath(const std::string& documentPath);

}  // namespace orv
