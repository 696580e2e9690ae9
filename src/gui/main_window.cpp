#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/dispatch.h"
#include "app/menu_table.h"
#include "app/move_keys.h"
#include "app/session.h"
#include "art_widget.h"
#include "base/string_table.h"
#include "palette_widget.h"
#include "status_line.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0"
#endif

namespace orv::gui {

namespace {

constexpr int kSavePlotFile = 150;

}  // namespace

MainWindow::MainWindow(Session& session, CommandSink sink, QWidget* parent)
    : QMainWindow(parent), session_(session), sink_(std::move(sink)) {
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The palette at the top left, the view beside it, the status line under both.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  palette_ = new PaletteWidget(
      session_.shell.palette, [this](int code) { RunCommand(kPaletteNotification, code); }, centre);
  row->addWidget(palette_, 0, Qt::AlignTop | Qt::AlignLeft);
  view_ = new ArtWidget(session, centre);
  row->addWidget(view_, 1);
  status_ = new StatusLine(centre);
  layout->addLayout(row, 1);
  layout->addWidget(status_);
  setCentralWidget(centre);
  BuildMenus();
  Sync();
}

QAction* MainWindow::MakeAction(int command, const std::string& text, const std::vector<std::string>& keys) {
  auto* action = new QAction(QString::fromStdString(text), this);
  action->setData(command);
  // The first key is the one the menu shows.
  QList<QKeySequence> sequences;
  for (const std::string& k : keys) sequences << QKeySequence::fromString(QString::fromStdString(k));
  action->setShortcuts(sequences);
  // Keys work wherever the focus is in the window, not only over the menu.
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  actions_.emplace(command, action);
  return action;
}

void MainWindow::BuildMenus() {
  const std::vector<Menu>& menus = MainMenus();
  for (size_t i = 0; i < menus.size(); ++i) {
    QMenu* menu = menuBar()->addMenu(QString::fromStdString(menus[i].title));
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
      if (e.command == kSavePlotFile && !PlotFileEntryShown(session_.settings.exportPlot)) continue;
      QAction* action = MakeAction(e.command, e.text, e.keys);
      action->setCheckable(e.checkable);
      menu->addAction(action);
    }
  }
  // Keys without a menu entry still need an action of the window to reach it.
  for (const KeyBinding& k : ToolKeys()) addAction(MakeAction(k.command, {}, k.keys));
  const auto helpKey = [this](const QKeySequence& keys, HelpKey key) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, key] {
      if (sink_.helpKey) sink_.helpKey(key);
      Sync(false);
    });
    addAction(action);
    return action;
  };
  helpKey(QKeySequence(Qt::Key_F1), HelpKey::kF1);
  helpKey(QKeySequence(Qt::SHIFT | Qt::Key_F1), HelpKey::kShiftF1);
  leaveHelpMode_ = helpKey(QKeySequence(Qt::Key_Escape), HelpKey::kEscape);
}

QAction* MainWindow::ActionFor(int command) const {
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::RunCommand(int command, int parameter) {
  if (sink_.command) sink_.command(command, parameter);
  Sync();
}

void MainWindow::Sync(bool redraw) {
  ShellState& shell = session_.shell;
  setWindowTitle(QString::fromStdString(shell.title));
  for (const auto& [command, action] : actions_) {
    action->setEnabled(EntryEnabled(session_, command));
    if (action->isCheckable()) action->setChecked(shell.menu.IsChecked(command));
  }
  if (palette_) palette_->Refresh();
  // Help mode: the help cursor, and Escape leaves it.
  const bool helpMode = shell.interaction.helpMode;
  if (helpMode)
    setCursor(Qt::WhatsThisCursor);
  else
    unsetCursor();
  // The view's own cursor would hide the help cursor over it.
  if (helpMode)
    view_->unsetCursor();
  else
    view_->setCursor(ArtCursorShape(shell.interaction.cursor));
  if (leaveHelpMode_) leaveHelpMode_->setEnabled(helpMode);
  view_->Refresh(redraw || shell.repaintRequested);
  shell.repaintRequested = false;
  // Posted commands run after this one has returned to the event loop.
  if (sink_.takePosted) {
    while (const auto posted = sink_.takePosted())
      QTimer::singleShot(0, this, [this, p = *posted] { RunCommand(p.first, p.second); });
  }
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

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text[0].unicode() < 0x80) {
    ShellState& shell = session_.shell;
    if (TypeMoveKey(shell.move, shell, shell.interaction.state, static_cast<char>(text[0].unicode()))) {
      Sync(false);
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !session_.shell.interaction.helpMode)
    view_->setCursor(ArtCursorShape(CursorOnActivation(session_, isActiveWindow())));
  QMainWindow::changeEvent(event);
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
