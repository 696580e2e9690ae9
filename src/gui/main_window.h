#pragma once
// The main window: the menu bar and the keys built from the core's menu
// table, the art window and the status line. Every command goes to the
// core's dispatcher; what is enabled, checked and shown comes back from the
// session afterwards.
#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/help_keys.h"

class QAction;
class QMenu;

namespace orv {
struct Session;
}  // namespace orv

namespace orv::gui {

class ArtWidget;
class PaletteWidget;
class StatusLine;

// Where the window hands what the user asks for.
struct CommandSink {
  std::function<void(int command, int parameter)> command;
  // A menu of the bar (by its index) is about to open.
  std::function<void(int menuIndex)> menuOpening;
  // The user closes the window: false keeps it open.
  std::function<bool()> closing;
  // The next command the core posted for itself, with its parameter.
  std::function<std::optional<std::pair<int, int>>()> takePosted;
  // F1, Shift+F1 or Escape in the window (help mode and the index).
  std::function<void(HelpKey)> helpKey;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The palette's buttons show the session's palette model.
  MainWindow(Session& session, CommandSink sink, QWidget* parent = nullptr);

  // Carries out one command as if chosen from the menu, then shows its effects.
  void RunCommand(int command, int parameter = 0);
  // Title, menu states, the art window and the posted commands after the
  // core changed the session; the art window's picture is drawn anew unless
  // `redraw` is false and the core asked for no repaint (its paint switches
  // are carried out either way).
  void Sync(bool redraw = true);

  ArtWidget* View() const { return view_; }
  StatusLine* Status() const { return status_; }
  PaletteWidget* PaletteButtons() const { return palette_; }
  // The action of a command (menu entry or key), or null.
  QAction* ActionFor(int command) const;
  void ShowAbout();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Characters without a shortcut go to the move keys.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenus();
  QAction* MakeAction(int command, const std::string& text, const std::vector<std::string>& keys);

  Session& session_;
  CommandSink sink_;
  ArtWidget* view_ = nullptr;
  StatusLine* status_ = nullptr;
  PaletteWidget* palette_ = nullptr;
  std::multimap<int, QAction*> actions_;
  QAction* leaveHelpMode_ = nullptr;  // Escape, taken only in help mode
};

}  // namespace orv::gui
