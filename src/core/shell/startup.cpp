#include "shell/startup.h"

#include <filesystem>

#include "params/tool_table.h"
#include "shell/session.h"
#include "shell/string_table.h"

namespace orv {
namespace {

// Said once at start-up; the file's writes are refused from then on.
void ReportProblem(Services& services, const IniFile& file) {
  const IniProblem problem = file.Problem();
  if (problem.kind == IniProblem::kNone) return;
  const int number = problem.kind == IniProblem::kNulByte ? kSettingsNulByteMessage : kSettingsNotTextMessage;
  services.messageBuffer = FormatStringById(number, file.Path().c_str(), problem.line);
  ShowMessage(services, 0, -number, {Buttons::kOk, Icon::kExclamation, false});
}

}  // namespace

bool LoadSettingsAtStart(Session& s) {
  ReportProblem(s.services, s.zeb);
  ReportProblem(s.services, s.prog);
  ReadRouters(s.settings, s.zeb);
  ReadSettings(s.settings, s.zeb, s.prog, s.mode, s.measure);
  // After both files are read: the program's own "jobsdir" is the first choice.
  s.shell.jobsDir = FindJobsDirectory(s.settings, s.shell.currentDir);
  s.shell.currentDir = s.shell.jobsDir;
  // The path organiser numbers tools against the table before any dialog reads it.
  ReadToolTable(s.prog, s.tools);
  // "dir" is made current last, in normal mode, when it can be.
  std::error_code ec;
  if (s.mode == ProgramMode::kNormal && !s.settings.startDir.empty() &&
      std::filesystem::is_directory(s.settings.startDir, ec))
    s.shell.currentDir = s.settings.startDir;
  if (s.settings.routers.entries.empty()) {
    ShowMessage(s.services, 0, kNoRoutersMessage, {Buttons::kOk, Icon::kHand, false});
    return false;
  }
  return true;
}

}  // namespace orv
