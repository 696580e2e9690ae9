#pragma once
#include <iosfwd>
#include <string>

#include "cli_app.h"

namespace orv::cli {

struct InfoOptions {
  std::string file;
  bool json = false;
};
int RunInfo(const GlobalOptions& global, const InfoOptions& opts, std::ostream& out, std::ostream& err);

}  // namespace orv::cli
