#include "app/session.h"

#include <unistd.h>

#include <filesystem>

namespace orv {

namespace {
std::string CurrentDirectory() {
  std::error_code ec;
  const auto p = std::filesystem::current_path(ec);
  return ec ? std::string("/") : p.string();
}
}  // namespace

Session::Session(Services& s, ConfigPaths configPaths, ProgramMode programMode,
                 MeasureOverride measureOverride)
    : Program(std::move(configPaths), programMode, measureOverride), services(s) {
  shell.currentDir = CurrentDirectory();
  shell.jobsDir = shell.currentDir;
}

Session::~Session() {
  if (!shell.tempFileName.empty()) ::unlink(shell.tempFileName.c_str());
}

}  // namespace orv
