#include "app/startup.h"

#include <filesystem>

#include "app/command_line.h"
#include "app/document_open.h"
#include "app/session.h"
#include "base/menu_state.h"
#include "base/string_table.h"
#include "dialogs/setup_dialogs.h"
#include "settings/tool_table.h"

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
  // A run that only looks creates no directory either.
  s.shell.jobsDir = FindJobsDirectory(s.settings, s.shell.currentDir, s.settingsWritable);
  s.shell.currentDir = s.shell.jobsDir;
  // The path organiser numbers tools against the table before any dialog reads it.
  ReadToolTable(s.prog, s.tools);
  // "dir" is made current last, in normal mode, when it can be.
  std::error_code ec;
  if (s.mode == ProgramMode::kNormal && !s.settings.startDir.empty() &&
      std::filesystem::is_directory(s.settings.startDir, ec))
    s.shell.currentDir = s.settings.startDir;
  if (!s.settings.routers.problems.empty()) {
    std::string text = s.paths.zebIni + ":";
    for (const std::string& p : s.settings.routers.problems) text += "\n" + p;
    ShowText(s.services, StringById(kProgramNameString), text, {Buttons::kOk, Icon::kExclamation, false});
  }
  if (s.settings.routers.entries.empty()) {
    // Say where we looked: a mistyped configuration directory is the usual cause.
    const std::string where =
        std::filesystem::exists(s.paths.zebIni, ec)
            ? "Settings read from " + s.paths.zebIni + ": no router of device kind 5 in section [plotters]"
            : "Settings read from " + s.paths.dir + ": there is no zeb.ini in it";
    s.services.messageBuffer = std::string(StringById(kNoRoutersMessage)) + "\n" + where;
    ShowMessage(s.services, 0, -kNoRoutersMessage, {Buttons::kOk, Icon::kHand, false});
    return false;
  }
  return true;
}

std::string StartTitle(ProgramMode mode) {
  const int what = mode == ProgramMode::kQuickPlot       ? kQuickPlotString
                   : mode == ProgramMode::kTextEntryPlot ? kTextEntryPlotString
                                                         : kUntitledString;
  return std::string(StringById(kProgramNameString)) + " - " + StringById(what);
}

void GreyEntriesAtStart(MenuState& menu) {
  menu.SetPanelEntries(false);
  menu.SetMaterialEntries(false);
  menu.SetOutput(false);
  menu.SetSave(0);
  menu.SetUndo(false);
  menu.SetSelectionEntries(false);
  // Paste waits for something of ours on the clipboard.
  menu.SetPaste(false);
}

bool StartDesktop(Session& s, const CommandLine& line, const RouterSelectRunner& runRouterSelect) {
  s.mode = line.mode;
  s.measure = line.measure;
  s.shell.pendingNames = line.names;
  s.shell.initialWindow = line.window;
  s.shell.title = StartTitle(s.mode);
  // The plot modes run without a menu bar.
  s.shell.interaction.menuBarShown = s.mode == ProgramMode::kNormal;
  GreyEntriesAtStart(s.shell.menu);
  if (!LoadSettingsAtStart(s)) {
    s.shell.closeRequested = true;
    return false;
  }
  if (!ChooseRouter(s.doc, s.settings)) {
    // Every copy of the dialog starts from the routing as it stands then.
    // Without a dialog to show, it is as if the user cancelled it at once.
    for (;;) {
      RouterSelectDialog dialog(s.doc, s.shell, s.settings);
      if (!runRouterSelect) {
        dialog.Cancel();
        break;
      }
      if (runRouterSelect(dialog)) break;
    }
  }
  // The open dialog comes at once, or the first name of the command line is read.
  s.shell.postedCommands.push_back(cmd::kOpen);
  return true;
}

}  // namespace orv
