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

Session::Session(Services& s, ConfigPaths configPaths, ProgramMode programMode, MeasureOverride measureOverride)
    : services(s),
      paths(std::move(configPaths)),
      zeb(paths.zebIni),
      prog(paths.programIni),
      mode(programMode),
      measure(measureOverride) {
  shell.currentDir = CurrentDirectory();
  shell.jobsDir = shell.currentDir;
}

Session::~Session() {
  if (!shell.tempFileName.empty()) ::unlink(shell.tempFileName.c_str());
}

bool Session::WriteProgramString(const std::string& section, const std::string& key, const std::string& value) {
  if (!settingsWritable) return true;
  return prog.WriteString(section, key, value);
}

}  // namespace orv
