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

struct DecodeOptions {
  std::string file;
};
int RunDecode(const GlobalOptions& global, const DecodeOptions& opts, std::ostream& out, std::ostream& err);

struct ImportOptions {
  std::string file;
  std::string output;
};
int RunImport(const GlobalOptions& global, const ImportOptions& opts, std::ostream& out, std::ostream& err);

}  // namespace orv::cli
