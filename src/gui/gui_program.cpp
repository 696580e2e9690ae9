#include "gui_program.h"

#include "app/dispatch.h"
#include "app/session.h"
#include "app/startup.h"
#include "base/config_dir.h"
#include "main_window.h"

namespace orv::gui {

GuiArguments SplitGuiArguments(const QStringList& arguments) {
  GuiArguments out;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--config")) {
      if (i + 1 >= arguments.size()) {
        out.error = "--config needs a directory";
        return out;
      }
      out.configDir = arguments[++i].toStdString();
    } else if (a.startsWith(QLatin1String("--config="))) {
      out.configDir = a.mid(9).toStdString();
    } else {
      out.rest.push_back(a.toStdString());
    }
  }
  return out;
}

GuiProgram::GuiProgram(GuiArguments arguments) : arguments_(std::move(arguments)) {
  session_ = std::make_unique<Session>(services_, ConfigPathsFor(ResolveConfigDir(arguments_.configDir)));
  Session& s = *session_;
  CommandSink sink;
  sink.command = [&s](int command, int parameter) { DispatchCommand(s, command, parameter); };
  sink.menuOpening = [&s](int menu) { MenuOpening(s, menu); };
  sink.closing = [&s] { return CloseRequested(s); };
  window_ = std::make_unique<MainWindow>(s, std::move(sink));
  services_.SetWindow(window_.get());
  services_.SetStatusLine(window_->Status());
}

GuiProgram::~GuiProgram() {
  // The window goes first: the services still point at it.
  services_.SetStatusLine(nullptr);
  services_.SetWindow(nullptr);
  window_.reset();
}

bool GuiProgram::Start() {
  Session& s = *session_;
  if (!LoadSettingsAtStart(s)) return false;
  // The first argument that is not an option, and every one after it, names a file.
  bool names = false;
  for (const std::string& a : arguments_.rest) {
    if (!names && !a.empty() && a.front() == '-') continue;
    names = true;
    s.shell.pendingNames.push_back(a);
  }
  window_->show();
  // Open takes the first pending name, or shows the open dialog when there is none.
  s.shell.postedCommands.push_back(cmd::kOpen);
  window_->Sync();
  return true;
}

}  // namespace orv::gui
