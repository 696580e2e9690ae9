/*
 * Passes string streams to RunCli, so a test can check the exit code and both outputs without
 * starting a process.
 */
#pragma once
// Runs orvane-cli in-process and keeps what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"

namespace orv::testing {

struct CliRun {
  int code;
  std::string out, err;
};

inline CliRun RunCliWith(std::vector<std::string> args) {
  args.insert(args.begin(), "orvane-cli");
  std::vector<const char*> argv;
  // Pointers are taken after the insert, which may move the strings.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = orv::cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace orv::testing
