#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/menu_table.h"
#include "app/session.h"
#include "base/string_table.h"
#include "design_view.h"
#include "status_line.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0"
#endif

namespace orv::gui {

namespace {
constexpr int kAboutCommand = 101;

// The menu text without the key written after its tab: Qt shows the action's
// own shortcut there.
QString MenuText(const char* text) {
  QString t = QString::fromUtf8(text);
  const qsizetype tab = t.indexOf('\t');
  return tab < 0 ? t : t.left(tab);
}
}  // namespace

MainWindow::MainWindow(Session& session, CommandSink sink, QWidget* parent)
    : QMainWindow(parent), session_(session), sink_(std::move(sink)) {
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  view_ = new DesignView(centre);
  status_ = new StatusLine(centre);
  layout->addWidget(view_, 1);
  layout->addWidget(status_);
  setCentralWidget(centre);
  BuildMenus();
  Sync();
}

QAction* MainWindow::MakeAction(int command, const QString& text, const char* shortcut) {
  auto* action = new QAction(text, this);
  action->setData(command);
  const QList<QKeySequence> keys = QKeySequence::listFromString(QString::fromUtf8(shortcut));
  action->setShortcuts(keys);
  // Keys work wherever the focus is in the window, not only over the menu.
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  actions_.emplace(command, action);
  return action;
}

void MainWindow::BuildMenus() {
  const std::vector<Menu>& menus = MenuBar();
  for (size_t i = 0; i < menus.size(); ++i) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(menus[i].title));
    const int index = static_cast<int>(i);
    connect(menu, &QMenu::aboutToShow, this, [this, index] {
      if (sink_.menuOpening) sink_.menuOpening(index);
      Sync(false);
    });
    for (const MenuEntry& e : menus[i].entries) {
      if (e.command == 0) {
        menu->addSeparator();
        continue;
      }
      menu->addAction(MakeAction(e.command, MenuText(e.text), e.shortcut));
    }
  }
  // Keys without a menu entry still need an action of the window to reach it.
  for (const MenuEntry& e : ExtraKeys()) addAction(MakeAction(e.command, MenuText(e.text), e.shortcut));
}

QAction* MainWindow::ActionFor(int command) const {
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::RunCommand(int command, int parameter) {
  if (command == kAboutCommand) {
    ShowAbout();
    return;
  }
  if (sink_.command) sink_.command(command, parameter);
  Sync();
}

void MainWindow::Sync(bool redraw) {
  ShellState& shell = session_.shell;
  setWindowTitle(QString::fromStdString(shell.title));
  for (const auto& [command, action] : actions_) {
    if (FollowsMenuState(command)) action->setEnabled(shell.menu.IsEnabled(command));
    if (command == cmd::kUseMaterial) {
      action->setCheckable(true);
      action->setChecked(shell.menu.IsChecked(command));
    }
  }
  if (redraw || shell.repaintRequested) view_->SetScene(BuildScene(session_.doc, session_));
  shell.repaintRequested = false;
  // Posted commands run after this one has returned to the event loop.
  std::vector<int> posted;
  posted.swap(shell.postedCommands);
  for (const int command : posted) QTimer::singleShot(0, this, [this, command] { RunCommand(command); });
  if (shell.closeRequested) {
    shell.closeRequested = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (sink_.closing && !sink_.closing()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::ShowAbout() {
  const QString name = QString::fromUtf8(StringById(kProgramNameString));
  QMessageBox::about(
      this, QStringLiteral("About ") + name,
      QStringLiteral("<b>%1</b> %2<p>Tool paths and router files for sign making.</p>"
                     "<p>Licensed under the GNU General Public License, version 3 or later.</p>")
          .arg(name, QStringLiteral(ORVANE_VERSION)));
}

}  // namespace orv::gui
