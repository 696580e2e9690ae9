#include "model/routing_params.h"

namespace orv {

std::string ParameterFilePath(const std::string& documentPath) {
  if (documentPath.size() < 3) return documentPath + "PRM";
  return documentPath.substr(0, documentPath.size() - 3) + "PRM";
}

void LoadRoutingParamsFor(Session& /*session*/, const std::string& /*documentPath*/) {
  // The routing parameters have no fields yet: there is nothing to read.
}

}  // namespace orv
