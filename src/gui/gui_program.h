#pragma once
// One run of the desktop program: the Qt services, the session on the
// configuration the command line names, and the main window.
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "qt_services.h"

namespace orv {
struct Session;
}

namespace orv::gui {

class HelpKeyFilter;
class HelpWindow;
class MainWindow;

struct GuiArguments {
  std::string configDir;  // "--config DIR"; empty: the usual lookup
  // Everything else, in order: the program's own options, then file names.
  std::vector<std::string> rest;
  std::string error;  // set when the command line cannot be used
};

// Takes "--config DIR" (or "--config=DIR") out of the arguments after the
// program's name.
GuiArguments SplitGuiArguments(const QStringList& arguments);

class GuiProgram {
 public:
  // The window is made by Start, once the settings are read.
  explicit GuiProgram(GuiArguments arguments);
  ~GuiProgram();
  GuiProgram(const GuiProgram&) = delete;
  GuiProgram& operator=(const GuiProgram&) = delete;

  // Reads the settings and opens the first file named, else shows the open
  // dialog once the event loop runs. False when the program cannot go on
  // (no router installed): the message has been shown.
  bool Start();

  Session& CurrentSession() { return *session_; }
  MainWindow& Window() { return *window_; }
  QtServices& Services() { return services_; }
  // What the commands open: the dialogs and the help.
  const CommandHooks& Hooks() const { return hooks_; }
  // The help window once it has been shown, else null.
  HelpWindow* Help() { return help_.get(); }
  // Shows the topic of a help context (0: the index).
  void ShowHelp(int context);

 private:
  void MakeWindow();
  void BindDialogs();

  GuiArguments arguments_;
  QtServices services_;
  std::unique_ptr<Session> session_;
  // What the core's commands ask of the windows: the dialogs and help.
  CommandHooks hooks_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<HelpWindow> help_;
  std::unique_ptr<HelpKeyFilter> helpKeys_;
};

}  // namespace orv::gui
