// The desktop program's widgets on the offscreen platform: start-up on the
// example configuration, the menus and keys, and the Qt services the core
// talks to.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "app/menu_table.h"
#include "app/palette.h"
#include "app/session.h"
#include "art_widget.h"
#include "base/services.h"
#include "base/string_table.h"
#include "dialogs/job_output_dialog.h"
#include "dialogs/parameter_dialogs.h"
#include "gui_program.h"
#include "modal_watch.h"
#include "palette_widget.h"
#include "qt_services.h"
#include "ruler_widget.h"
#include "status_line.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"
#include "toolpaths/generation.h"
#include "views/render_svg.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::gui;

using orv::gui::testing::WhenModalAppears;

namespace {

// The example configuration, copied: a run writes its settings back.
std::string ExampleConfig(const orv::testing::TempDir& dir) {
  fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", dir.Path(), fs::copy_options::recursive);
  return dir.Path();
}

// The program's arguments for a copy of the example configuration and of
// the example sign in `dir` (a copy: output writes beside the design).
GuiArguments ExampleSignArguments(const orv::testing::TempDir& dir) {
  const std::string config = ExampleConfig(dir);
  const fs::path sign = fs::path(dir.Path()) / "sign.svg";
  fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "examples/sign.svg", sign);
  return SplitGuiArguments(
      {"orvane", "--config", QString::fromStdString(config), QString::fromStdString(sign.string())});
}

QList<QKeySequence> Keys(const std::vector<std::string>& keys) {
  QList<QKeySequence> out;
  for (const std::string& k : keys) out << QKeySequence::fromString(QString::fromStdString(k));
  return out;
}
// A window whose commands are recorded instead of carried out.
struct RecordedWindow {
  explicit RecordedWindow(Session& session) {
    CommandSink sink;
    sink.command = [this](int command, int parameter) {
      commands.push_back(command);
      parameters.push_back(parameter);
    };
    window = std::make_unique<MainWindow>(session, std::move(sink));
    window->show();
    QApplication::setActiveWindow(window.get());
  }
  std::vector<int> commands;
  std::vector<int> parameters;
  std::unique_ptr<MainWindow> window;
};

// Answers every modal box while it lives: a save chooser with `savePath`,
// an open chooser with Cancel, a message box with Cancel, else No, else its
// first button; the texts of the message boxes are kept in order.
struct ModalAnswerer {
  explicit ModalAnswerer(QString path) : savePath(std::move(path)) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
        // A name refused once is not offered again.
        if (chooser->acceptMode() == QFileDialog::AcceptSave && !texts.contains(QStringLiteral("<saved>"))) {
          chooser->selectFile(savePath);
          QMetaObject::invokeMethod(chooser, "accept");
          texts << QStringLiteral("<saved>");
        } else {
          chooser->reject();
          texts << QStringLiteral("<chooser>");
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        QAbstractButton* b = box->button(QMessageBox::Cancel);
        if (!b) b = box->button(QMessageBox::No);
        if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
        if (b)
          b->click();
        else
          box->close();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        texts << QStringLiteral("<dialog>");
        dialog->reject();
      } else {
        modal->close();
      }
    });
    timer.start();
  }
  QString savePath;
  QStringList texts;
  QTimer timer;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Until a document has been read there is nothing to show: no art window,
  // no rulers, only the palette and the menus.
  void theArtWindowShowsFromTheFirstDocumentOn() {
    orv::testing::TempDir dir;
    const std::string bad = (fs::path(dir.Path()) / "bad.RJF").string();
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "fuzz/corpus/job/chunk_past_end.RJF", bad);
    GuiProgram program(SplitGuiArguments(
        {"orvane", "--config", QString::fromStdString(ExampleConfig(dir)), QString::fromStdString(bad)}));
    ModalAnswerer answers(QString{});
    QVERIFY(program.Start());
    QTRY_VERIFY(!answers.texts.isEmpty());
    QVERIFY2(answers.texts[0].contains(QStringLiteral("Not a valid")), qPrintable(answers.texts[0]));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(program.Window().isVisible());
    QVERIFY(!program.Window().View()->isVisible());
    for (const RulerWidget* ruler : program.Window().findChildren<RulerWidget*>())
      QVERIFY(!ruler->isVisible());
  }

  void startsOnTheExampleConfigurationAndDesign() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    // Open is posted, as at every start; it takes the name from the command line.
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    QVERIFY(program.Window().isVisible());
    QVERIFY(program.Window().View()->isVisible());
    QVERIFY(program.CurrentSession().shell.pendingNames.empty());
    // Every shape was painted, and the markers sit on the job.
    const ObjectLists& lists = program.CurrentSession().doc.lists;
    QVERIFY(lists.design.count > 5);
    for (uint32_t i = 0; i < lists.design.count; ++i)
      QVERIFY(lists.heap.Data(lists.At(kDesignList, i))[rec::kState] & OF_PAINTED);
    QCOMPARE(program.Window().View()->Marks().size(), size_t{2});
    // Something other than white shows.
    const QImage image = program.Window().View()->grab().toImage();
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; y += 2)
      for (int x = 0; x < image.width() && !inked; x += 2) inked = image.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(inked);
  }

  // The art window keeps its picture: a partial repaint draws the changed
  // letter over it in the select colour and leaves the other letters; a
  // whole repaint draws them all again in their own colours.
  void partialRepaintDrawsOnlyTheChangedRecordOverThePicture() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    Session& s = program.CurrentSession();
    ArtWidget& art = *program.Window().View();
    const QRgb select = [&] {
      const uint32_t c = RenderSlotColour(s, kColourSelect);
      return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c >> 16));
    }();
    const auto count = [&](QRgb colour) {
      const QImage& picture = art.Picture();
      int n = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          n += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
      return n;
    };
    const int blackBefore = count(qRgb(0, 0, 0));
    QVERIFY(blackBefore > 0);
    QCOMPARE(count(select), 0);

    ObjectLists& lists = s.doc.lists;
    const auto first = [&] { return RecordRef(lists.heap.Data(lists.At(kDesignList, 0))); };
    first().Set(OF_SELECTED | OF_ERASE | OF_REDRAW);
    s.shell.paint.partialRepaint = true;
    program.Window().Sync(false);
    QVERIFY(!s.shell.paint.partialRepaint);
    QVERIFY(!first().Has(OF_REDRAW));
    const int selected = count(select);
    QVERIFY(selected > 0);
    QVERIFY(count(qRgb(0, 0, 0)) > blackBefore / 2);  // the other letters stay

    first().Clear(OF_SELECTED);
    program.Window().Sync(true);
    QCOMPARE(count(select), 0);
    QCOMPARE(count(qRgb(0, 0, 0)), blackBefore);
  }

  // Typed characters turn the move transform, except while cutlines are
  // placed; the view's cursor follows the tool.
  void moveKeysAndCursorFollowTheInteractionState() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    QVERIFY(QTest::qWaitForWindowActive(&program.Window()));
    MainWindow& window = program.Window();
    const MoveTransform& move = program.CurrentSession().shell.move;
    QCOMPARE(window.View()->cursor().shape(), Qt::ArrowCursor);
    QTest::keyClick(&window, '9');
    QCOMPARE(move.angleDegrees, 90);
    QTest::keyClick(window.View(), 'x');
    QCOMPARE(move.xFactor, -1);

    window.RunCommand(cmd::kZoomView);
    QCOMPARE(window.View()->cursor().shape(), Qt::CrossCursor);
    window.RunCommand(cmd::kBackToSelect);
    QCOMPARE(window.View()->cursor().shape(), Qt::ArrowCursor);

    window.RunCommand(cmd::kHorizontalCutline);
    QCOMPARE(program.CurrentSession().shell.interaction.state, state::kPlacingCutlines);
    QCOMPARE(window.View()->cursor().shape(), Qt::SplitVCursor);
    QTest::keyClick(&window, '9');
    QCOMPARE(move.angleDegrees, 90);
  }

  // A user's pass over the whole program on the example sign: every key,
  // menu entry and palette button in a plausible order, each answered where
  // it asks, with the interaction state, the changed counter, the last
  // undoable command and the selection after each.
  void everyCommandDoesWhatItSaysInAUsersPass() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    MainWindow& window = program.Window();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const Session& s = program.CurrentSession();
    const QString saved = QString::fromStdString((fs::path(dir.Path()) / "SAVED.RJF").string());
    ModalAnswerer answers(saved);

    enum Kind { kKey, kMenu, kButton };
    struct Step {
      const char* name;
      Kind kind;
      const char* key;  // kKey
      int command;      // kMenu: the entry; kButton: the button's command
      int state;
      int changed;
      int lastUndoable;
      int selected;     // -1: not checked
      const char* box;  // a text the step's message box holds; "" none
    };
    constexpr int kNone = 129;
    const Step steps[] = {
        {"F2 selects all", kKey, "F2", 0, 502, 0, kNone, 1, ""},
        {"E cancelled", kKey, "E", 0, 502, 0, kNone, 1, "<dialog>"},
        {"M cancelled", kKey, "M", 0, 502, 0, kNone, 1, "<dialog>"},
        {"F cancelled", kKey, "F", 0, 502, 0, kNone, 1, "<dialog>"},
        {"C cancelled", kKey, "C", 0, 502, 0, kNone, 1, "<dialog>"},
        {"D cancelled", kKey, "D", 0, 502, 0, kNone, 1, "<dialog>"},
        {"Engrave entry", kMenu, "", 113, 502, 0, kNone, 1, "<dialog>"},
        {"Male button", kButton, "", 124, 502, 0, kNone, 1, "<dialog>"},
        {"Female button", kButton, "", 114, 502, 0, kNone, 1, "<dialog>"},
        {"Engrave button", kButton, "", 113, 502, 0, kNone, 1, "<dialog>"},
        {"Cleanout button", kButton, "", 104, 502, 0, kNone, 1, "<dialog>"},
        {"Drill button", kButton, "", 110, 502, 0, kNone, 1, "<dialog>"},
        {"Copy", kKey, "Ctrl+C", 0, 502, 1, 107, 1, ""},
        {"Paste", kKey, "Shift+Ins", 0, 502, 2, 131, 1, ""},
        {"Undo Paste", kKey, "Ctrl+Z", 0, 502, 2, kNone, -1, ""},
        {"F2 before Cut", kKey, "F2", 0, 502, 2, kNone, 1, ""},
        {"Cut", kKey, "Ctrl+X", 0, 502, 2, 108, 0, ""},
        {"Undo Cut", kKey, "Ctrl+Z", 0, 502, 2, kNone, -1, ""},
        {"Paste of an emptied clipboard", kMenu, "", 131, 502, 2, kNone, -1, ""},
        {"F2 again", kKey, "F2", 0, 502, 2, kNone, 1, ""},
        {"Z zooms", kKey, "Z", 0, 505, 2, kNone, 1, ""},
        {"Z again", kKey, "Z", 0, 502, 2, kNone, 1, ""},
        {"N moves", kKey, "N", 0, 506, 2, kNone, 1, ""},
        {"N again", kKey, "N", 0, 502, 2, kNone, 1, ""},
        {"H places cutlines", kKey, "H", 0, 121, 2, kNone, -1, ""},
        {"H again", kKey, "H", 0, 502, 2, kNone, -1, ""},
        {"G moves a cutline", kKey, "G", 0, 152, 2, kNone, -1, ""},
        {"G again", kKey, "G", 0, 502, 2, kNone, -1, ""},
        {"F2 before Delete", kKey, "F2", 0, 502, 2, kNone, 1, ""},
        {"Delete", kKey, "Del", 0, 502, 2, 105, 0, ""},
        {"Undo Delete", kKey, "Alt+Backspace", 0, 502, 2, kNone, -1, ""},
        {"Save As", kMenu, "", 143, 502, 0, kNone, -1, "<saved>"},
        {"F4 reverses", kKey, "F4", 0, 502, 0, kNone, -1, ""},
        {"F3 deselects", kKey, "F3", 0, 502, 0, kNone, 0, ""},
        {"Zoom button", kButton, "", 505, 505, 0, kNone, 0, ""},
        {"Select button", kButton, "", 502, 502, 0, kNone, 0, ""},
        {"Cutline button", kButton, "", 121, 121, 0, kNone, 0, ""},
        {"Cutline button again", kButton, "", 121, 502, 0, kNone, 0, ""},
        {"Move cutline button", kButton, "", 152, 152, 0, kNone, 0, ""},
        {"Move cutline button again", kButton, "", 152, 502, 0, kNone, 0, ""},
        {"F7 redraws", kKey, "F7", 0, 502, 0, kNone, 0, ""},
        {"Repeat needs a selection", kMenu, "", 139, 502, 0, kNone, 0, ""},
        {"F2 for Repeat", kKey, "F2", 0, 502, 0, kNone, 1, ""},
        {"Repeat, cancelled, deselects", kMenu, "", 139, 502, 0, kNone, 0, "<dialog>"},
        {"Tool Edit", kMenu, "", 147, 502, 0, kNone, 0, "<dialog>"},
        {"Router Selection", kMenu, "", 153, 502, 0, kNone, 0, "<dialog>"},
        {"Start/End Position", kMenu, "", 144, 502, 0, kNone, 0, "<dialog>"},
        {"Material Size", kMenu, "", 155, 502, 0, kNone, 0, "<dialog>"},
        {"F12 Output, greyed without paths", kKey, "F12", 0, 502, 0, kNone, 0, ""},
        {"Ctrl+N previous view", kKey, "Ctrl+N", 0, 502, 0, kNone, 0, ""},
        {"Save", kMenu, "", 142, 502, 0, kNone, 0, ""},
        {"Open, cancelled", kMenu, "", 130, 502, 0, kNone, -1, "<chooser>"},
        {"F2 for the buttons", kKey, "F2", 0, 502, 0, kNone, 1, ""},
        {"Move button", kButton, "", 506, 506, 0, kNone, 1, ""},
        {"Move button again", kButton, "", 506, 502, 0, kNone, 1, ""},
        {"Deselect button", kButton, "", 501, 502, 0, kNone, 0, ""},
        {"Use Material", kMenu, "", 154, 502, 0, kNone, 0, ""},
        {"Use Material again", kMenu, "", 154, 502, 0, kNone, 0, ""},
        {"Help index", kMenu, "", 118, 502, 0, kNone, 0, "*"},
        {"Help commands", kMenu, "", 116, 502, 0, kNone, 0, "*"},
        {"Help procedures", kMenu, "", 119, 502, 0, kNone, 0, "*"},
        {"Help tools", kMenu, "", 508, 502, 0, kNone, 0, "*"},
        {"Help terms", kMenu, "", 120, 502, 0, kNone, 0, "*"},
        {"Using help", kMenu, "", 117, 502, 0, kNone, 0, "*"},
        {"Undo with nothing to undo", kKey, "Ctrl+Z", 0, 502, 0, kNone, 0, ""},
        {"Z for P", kKey, "Z", 0, 505, 0, kNone, 0, ""},
        {"P back to select", kKey, "P", 0, 502, 0, kNone, 0, ""},
        {"Z, then F3", kKey, "Z", 0, 505, 0, kNone, 0, ""},
        {"F3 leaves the zoom tool", kKey, "F3", 0, 502, 0, kNone, 0, ""},
        {"F2 for N", kKey, "F2", 0, 502, 0, kNone, 1, ""},
        {"N, then Z", kKey, "N", 0, 506, 0, kNone, 1, ""},
        {"Z straight from the move tool", kKey, "Z", 0, 505, 0, kNone, 1, ""},
        {"P from the zoom tool", kKey, "P", 0, 502, 0, kNone, 1, ""},
        {"H, then others", kKey, "H", 0, 121, 0, kNone, -1, ""},
        {"Z ignored while placing", kKey, "Z", 0, 121, 0, kNone, -1, ""},
        {"E ignored while placing", kKey, "E", 0, 121, 0, kNone, -1, ""},
        {"G ignored while placing", kKey, "G", 0, 121, 0, kNone, -1, ""},
        {"Delete ignored while placing", kKey, "Del", 0, 121, 0, kNone, -1, ""},
        {"H leaves", kKey, "Shift+H", 0, 502, 0, kNone, -1, ""},
        {"F2 for a saved change", kKey, "F2", 0, 502, 0, kNone, 1, ""},
        {"Copy, a change", kKey, "Ctrl+Ins", 0, 502, 1, 107, 1, ""},
        {"Save it", kMenu, "", 142, 502, 0, 107, 1, ""},
        {"Undo after Save changes again", kKey, "Ctrl+Z", 0, 502, 1, kNone, -1, ""},
        {"Save again", kMenu, "", 142, 502, 0, kNone, -1, ""},
        {"About", kMenu, "", 101, 502, 0, kNone, -1, "*"},
    };
    bool usedMaterial = s.doc.useMaterial;
    for (const Step& step : steps) {
      // The example settings keep jobs in the jobs folder; the test's is its own.
      if (step.command == 143) program.CurrentSession().shell.jobsDir = dir.Path();
      const qsizetype before = answers.texts.size();
      // The offscreen platform has no window manager to give the
      // activation back to the window once a box has closed.
      QApplication::setActiveWindow(&window);
      QVERIFY2(QTest::qWaitForWindowActive(&window), step.name);
      switch (step.kind) {
        case kKey:
          QTest::keySequence(&window, QKeySequence::fromString(QString::fromLatin1(step.key)));
          break;
        case kMenu: {
          QAction* a = window.ActionFor(step.command);
          QVERIFY2(a, step.name);
          // As the user does: the entry's menu opens first.
          for (QAction* title : window.menuBar()->actions())
            if (title->menu() && title->menu()->actions().contains(a)) emit title->menu()->aboutToShow();
          a->trigger();
          break;
        }
        case kButton: {
          int b = 0;
          while (b < kPaletteButtonCount && PaletteButtonCommand(b) != step.command) ++b;
          QVERIFY2(b < kPaletteButtonCount, step.name);
          QVERIFY2(window.PaletteButtons()->Button(b)->isEnabled(), step.name);
          QTest::mouseClick(window.PaletteButtons()->Button(b), Qt::LeftButton);
          break;
        }
      }
      QCoreApplication::processEvents();
      QVERIFY2(!QApplication::activeModalWidget(), step.name);
      QVERIFY2(s.shell.interaction.state == step.state,
               qPrintable(QStringLiteral("%1: state %2").arg(step.name).arg(s.shell.interaction.state)));
      QVERIFY2(s.shell.documentChanged == step.changed,
               qPrintable(QStringLiteral("%1: changed %2").arg(step.name).arg(s.shell.documentChanged)));
      QVERIFY2(
          s.shell.lastUndoableCommand == step.lastUndoable,
          qPrintable(QStringLiteral("%1: last undoable %2").arg(step.name).arg(s.shell.lastUndoableCommand)));
      if (step.selected >= 0)
        QVERIFY2(window.ActionFor(cmd::kDelete)->isEnabled() == (step.selected == 1), step.name);
      // The palette shows the tool in use.
      for (int b = 0; b < kPaletteButtonCount; ++b)
        if (PaletteButtonCommand(b) == step.state)
          QVERIFY2(window.PaletteButtons()->Button(b)->isChecked(), step.name);
      if (step.command == cmd::kUseMaterial) {
        QVERIFY2(s.doc.useMaterial == !usedMaterial, step.name);
        usedMaterial = s.doc.useMaterial;
        QCOMPARE(window.ActionFor(cmd::kUseMaterial)->isChecked(), usedMaterial);
      }
      const QStringList shown = answers.texts.mid(before);
      if (QByteArray(step.box) == "*") {
        // Help shows its window, or says where it looked.
      } else if (*step.box)
        QVERIFY2(shown.size() == 1 && shown[0].contains(QString::fromLatin1(step.box)),
                 qPrintable(QStringLiteral("%1: %2").arg(step.name, shown.join(" | "))));
      else
        QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step.name, shown.join(" | "))));
    }
    QVERIFY2(fs::exists(answers.savePath.toStdString()), qPrintable(answers.savePath));
    // In help mode a tool-path key shows its topic, not its dialog.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Shift+F1")));
    QVERIFY(s.shell.interaction.helpMode);
    const qsizetype before = answers.texts.size();
    QTest::keySequence(&window, QKeySequence(QStringLiteral("E")));
    QCoreApplication::processEvents();
    QVERIFY(!s.shell.interaction.helpMode);
    QVERIFY(!answers.texts.mid(before).join(' ').contains(QStringLiteral("<dialog>")));
    QCOMPARE(s.shell.interaction.state, 502);
  }

  // Output on a job with tool paths: F12 opens the Job Output dialog, whose
  // Cancel reaches the command after it; the job saved and opened again can
  // be output as well.
  void outputOfAJobWithPathsReachesTheJobOutputDialog() {
    orv::testing::TempDir dir;
    const QString saved = QString::fromStdString((fs::path(dir.Path()) / "ENGRAVED.RJF").string());
    const GuiArguments arguments = ExampleSignArguments(dir);
    {
      GuiProgram program(arguments);
      QVERIFY(program.Start());
      QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
      MainWindow& window = program.Window();
      Session& s = program.CurrentSession();
      QVERIFY(!window.ActionFor(cmd::kOutput)->isEnabled());
      window.RunCommand(cmd::kSelectAll);
      std::optional<ParameterDialog> d = ParameterDialog::OpenDefault(s.services, s, tp::KIND_ENGRAVE);
      QVERIFY(d);
      d->ChooseBasicTool(0);
      const ParamDialogOutcome outcome = d->Generate(s.generationParams);
      QVERIFY(outcome.result == ParamDialogResult::kGenerate && outcome.params);
      s.generationParams = *outcome.params;
      QVERIFY(GenerateNew(s.doc, s.shell, s.services, s.settings, s.generationParams) != 0);
      window.RunCommand(cmd::kBackToSelect);
      QVERIFY(window.ActionFor(cmd::kOutput)->isEnabled());

      ModalAnswerer answers(saved);
      QApplication::setActiveWindow(&window);
      QVERIFY(QTest::qWaitForWindowActive(&window));
      QTest::keyClick(&window, Qt::Key_F12);
      QTRY_COMPARE(answers.texts.size(), 1);
      QCOMPARE(answers.texts[0], QStringLiteral("<dialog>"));
      QTRY_VERIFY(s.shell.postedCommands.empty());
      QCOMPARE(s.shell.interaction.outputResult, jo::kCancel);
      QCOMPARE(s.shell.interaction.state, state::kSelect);
      QVERIFY(window.ActionFor(cmd::kOutput)->isEnabled());
      s.shell.jobsDir = dir.Path();  // jobs are saved only in the jobs folder
      window.RunCommand(cmd::kSaveAs);
      QTRY_VERIFY2(fs::exists(saved.toStdString()), qPrintable(answers.texts.join(" | ")));
    }
    GuiProgram reopened(SplitGuiArguments({"orvane", "--config", QString::fromStdString(dir.Path()), saved}));
    QVERIFY(reopened.Start());
    QTRY_COMPARE(reopened.Window().windowTitle(), QStringLiteral("Orvane - ENGRAVED.RJF"));
    QVERIFY(reopened.Window().ActionFor(cmd::kOutput)->isEnabled());
  }

  void configurationOptionIsTakenOffTheCommandLine() {
    const GuiArguments a =
        SplitGuiArguments({"orvane", "-w10", "--config", "/cfg", "sign.svg", "--config=/x"});
    QCOMPARE(QString::fromStdString(a.configDir), QStringLiteral("/x"));
    QCOMPARE(a.rest, (std::vector<std::string>{"-w10", "sign.svg"}));
    QVERIFY(!SplitGuiArguments({"orvane", "--config"}).error.empty());
  }

  void menusHoldEveryEntryWithItsShortcut() {
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    RecordedWindow w(session);
    const QList<QAction*> bar = w.window->menuBar()->actions();
    const std::vector<Menu>& menus = MainMenus();
    QCOMPARE(bar.size(), static_cast<qsizetype>(menus.size()));
    for (size_t i = 0; i < menus.size(); ++i) {
      const QMenu* menu = bar[static_cast<qsizetype>(i)]->menu();
      QVERIFY(menu);
      QCOMPARE(bar[static_cast<qsizetype>(i)]->text(), QString::fromStdString(menus[i].title));
      // The example configuration exports no plot files: that entry is left out.
      std::vector<MenuEntry> entries = menus[i].entries;
      std::erase_if(entries, [](const MenuEntry& e) { return e.command == 150; });
      const QList<QAction*> items = menu->actions();
      QCOMPARE(items.size(), static_cast<qsizetype>(entries.size()));
      for (size_t j = 0; j < entries.size(); ++j) {
        const MenuEntry& e = entries[j];
        const QAction* a = items[static_cast<qsizetype>(j)];
        if (e.command == 0) {
          QVERIFY(a->isSeparator());
          continue;
        }
        QCOMPARE(a->data().toInt(), e.command);
        QCOMPARE(a->text(), QString::fromStdString(e.text));
        QCOMPARE(a->shortcuts(), Keys(e.keys));
        QCOMPARE(a->isCheckable(), e.checkable);
      }
    }
    for (const KeyBinding& k : ToolKeys()) {
      const QAction* a = w.window->ActionFor(k.command);
      QVERIFY(a);
      QCOMPARE(a->shortcuts(), Keys(k.keys));
    }
  }

  void keyPressReachesItsCommand_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");
    QTest::newRow("F7 redraws") << int(Qt::Key_F7) << 0 << 138;
    QTest::newRow("Z zoom tool") << int(Qt::Key_Z) << 0 << 505;
    QTest::newRow("F3 select tool") << int(Qt::Key_F3) << 0 << 501;
    QTest::newRow("Ctrl+N previous view") << int(Qt::Key_N) << int(Qt::ControlModifier) << 503;
    QTest::newRow("shifted letter") << int(Qt::Key_P) << int(Qt::ShiftModifier) << 502;
    QTest::newRow("Ctrl+Ins copy, greyed") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << 0;
  }
  void keyPressReachesItsCommand() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    RecordedWindow w(session);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QTest::keyClick(w.window.get(), static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.commands, command ? std::vector<int>{command} : std::vector<int>{});
  }

  void greyedEntryTakesNoKeyUntilTheMenuStateEnablesIt() {
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    RecordedWindow w(session);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QTest::keyClick(w.window.get(), Qt::Key_Delete);
    QVERIFY(w.commands.empty());  // nothing selected: Delete is greyed
    session.shell.menu.SetSelectionEntries(true);
    w.window->Sync();
    QTest::keyClick(w.window.get(), Qt::Key_Delete);
    QCOMPARE(w.commands, std::vector<int>{cmd::kDelete});
  }

  void paletteGreysAndEnablesWithTheSelection() {
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    Palette& palette = session.shell.palette;
    RecordedWindow w(session);
    PaletteWidget* buttons = w.window->PaletteButtons();
    QVERIFY(buttons);
    // Deselect, the five tool-path dialogs and the move tool need a selection.
    const int followers[] = {0, 4, 5, 6, 7, 8, 9};
    for (const int b : followers) QVERIFY2(!buttons->Button(b)->isEnabled(), PaletteIconName(b));
    QVERIFY(buttons->Button(1)->isEnabled());  // the select tool is always there
    palette.SetSelectionButtons(true);
    w.window->Sync();
    for (const int b : followers) QVERIFY2(buttons->Button(b)->isEnabled(), PaletteIconName(b));
    palette.SetSelectionButtons(false);
    w.window->Sync();
    for (const int b : followers) QVERIFY2(!buttons->Button(b)->isEnabled(), PaletteIconName(b));
  }

  void selectAllByItsKeyEnablesThePaletteButtons() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    PaletteWidget* buttons = program.Window().PaletteButtons();
    QVERIFY(!buttons->Button(4)->isEnabled());  // Male wants a selection
    QApplication::setActiveWindow(&program.Window());
    QVERIFY(QTest::qWaitForWindowActive(&program.Window()));
    QTest::keyClick(&program.Window(), Qt::Key_F2);  // Select All
    QVERIFY(buttons->Button(4)->isEnabled());
    QVERIFY(program.Window().ActionFor(cmd::kMale)->isEnabled());
    QTest::keyClick(&program.Window(), Qt::Key_F3);  // the select tool deselects everything
    QVERIFY(!buttons->Button(4)->isEnabled());
    QVERIFY(!program.Window().ActionFor(cmd::kMale)->isEnabled());
  }

  // A tool-path command shows its button pressed while its dialog is open
  // and the select tool's once the dialog is done.
  void toolPathButtonStaysPressedWhileItsDialogIsOpen() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    MainWindow& window = program.Window();
    window.RunCommand(cmd::kSelectAll);
    int male = 0;
    while (PaletteButtonCommand(male) != cmd::kMale) ++male;
    bool pressedWhileOpen = false;
    WhenModalAppears(&window, [&](QWidget* box) {
      pressedWhileOpen = window.PaletteButtons()->Button(male)->isChecked();
      box->close();
    });
    window.RunCommand(cmd::kMale);
    QVERIFY(pressedWhileOpen);
    QVERIFY(!window.PaletteButtons()->Button(male)->isChecked());
  }

  void paletteClickReachesTheDispatcherAndShowsThePressedButton() {
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    Palette& palette = session.shell.palette;
    RecordedWindow w(session);
    PaletteWidget* buttons = w.window->PaletteButtons();
    QTest::mouseClick(buttons->Button(3), Qt::LeftButton);  // the zoom tool
    QCOMPARE(w.commands, std::vector<int>{kPaletteNotification});
    QCOMPARE(w.parameters, std::vector<int>{kPaletteCodeClick});
    QCOMPARE(palette.PaletteChoice(kPaletteCodeClick), 505);
    QVERIFY(buttons->Button(3)->isChecked());
    // The core presses another button: the window follows the model.
    palette.PressPaletteButton(502);
    w.window->Sync();
    QVERIFY(!buttons->Button(3)->isChecked());
    QVERIFY(buttons->Button(1)->isChecked());
    // Pictures are drawn where the icons are installed or in the source tree.
    if (QFileInfo::exists(PaletteIconDirectory() + "/zoom_tool.svg"))
      QVERIFY(!buttons->Button(3)->icon().isNull());
  }

  void closingAsksTheCoreFirst() {
    orv::testing::RecordingServices services;
    orv::testing::TempDir dir;
    Session session(services, ConfigPathsFor(ExampleConfig(dir)));
    bool mayClose = false;
    int asked = 0;
    CommandSink sink;
    sink.closing = [&] {
      ++asked;
      return mayClose;
    };
    MainWindow window(session, std::move(sink));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());  // Cancel: the window stays
    QVERIFY(window.isVisible());
    mayClose = true;
    QVERIFY(window.close());
    QCOMPARE(asked, 2);
  }

  void closePromptAppearsAfterAChangeAndNotBefore() {
    orv::testing::TempDir dir;
    GuiProgram program(ExampleSignArguments(dir));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    QString asked;
    {
      QObject watch;
      WhenModalAppears(&watch, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        asked = box ? box->text() : QStringLiteral("?");
        if (box) box->button(QMessageBox::Cancel)->click();
      });
      program.CurrentSession().shell.documentChanged = 1;
      QVERIFY(!program.Window().close());  // Cancel stays
    }
    QCOMPARE(asked, QStringLiteral("sign.svg has changed\nSave current changes?"));
    QVERIFY(program.Window().isVisible());
    asked.clear();
    {
      QObject watch;
      WhenModalAppears(&watch, [&](QWidget* modal) {
        asked = QStringLiteral("a box");
        modal->close();
      });
      program.CurrentSession().shell.documentChanged = 0;
      QVERIFY(program.Window().close());
    }
    QVERIFY(asked.isEmpty());
  }

  void messageBoxButtonReachesTheCore_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << int(Answer::kYes);
    QTest::newRow("No") << int(QMessageBox::No) << int(Answer::kNo);
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << int(Answer::kCancel);
  }
  void messageBoxButtonReachesTheCore() {
    QFETCH(int, button);
    QFETCH(int, answer);
    QtServices services;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QObject watch;
    WhenModalAppears(&watch, [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(static_cast<QMessageBox::StandardButton>(button))->click();
    });
    services.messageBuffer = FormatStringById(807, "SIGN.RJF");
    const Answer a = ShowMessage(services, 0, -807, {Buttons::kYesNoCancel, Icon::kQuestion, false});
    QCOMPARE(int(a), answer);
    QCOMPARE(caption, QStringLiteral("Orvane"));
    QCOMPARE(text, QStringLiteral("SIGN.RJF has changed\nSave current changes?"));
    QCOMPARE(icon, QMessageBox::Question);
  }

  void shorterStatusTextLeavesNoRemains() {
    StatusLine line;
    line.resize(400, line.sizeHint().height());
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    line.ShowText(QStringLiteral("Reading object 00017 of 00020, a long text that fills the line"));
    line.ShowText(QStringLiteral("Done"));
    StatusLine fresh;
    fresh.resize(line.size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.ShowText(QStringLiteral("Done"));
    QCOMPARE(line.grab().toImage(), fresh.grab().toImage());
    line.Clear();
    QVERIFY(line.Text().isEmpty());
  }

  void statusGoesThroughTheServices() {
    QtServices services;
    StatusLine line;
    services.SetStatusLine(&line);
    services.ShowStatus("00003 of 00010 Objects read");
    QCOMPARE(line.Text(), QStringLiteral("00003 of 00010 Objects read"));
    services.ClearStatus();
    QVERIFY(line.Text().isEmpty());
  }

  void statusTextsInQuickSuccessionEndOnTheLastOne() {
    QtServices services;
    StatusLine line;
    line.resize(400, line.sizeHint().height());
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    services.SetStatusLine(&line);
    for (int i = 1; i <= 500; ++i) {
      services.ShowStatus(QStringLiteral("%1 of 00500 Objects read").arg(i, 5, 10, QChar('0')).toStdString());
      services.YieldToOthers();
    }
    QCOMPARE(line.Text(), QStringLiteral("00500 of 00500 Objects read"));
    // Once the work gives the events back, the line shows that text and nothing older.
    QCoreApplication::processEvents();
    StatusLine fresh;
    fresh.resize(line.size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.ShowText(line.Text());
    QCOMPARE(line.grab().toImage(), fresh.grab().toImage());
  }

  void clipboardKeepsBlocksUnderAMimeTypeOfOurOwn() {
    QtServices services;
    const std::vector<uint8_t> bytes = {0x64, 0x00, 0x00, 0xff, 0x7f};
    QVERIFY(services.PutClipboard("RJFFORMAT", bytes));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasFormat(QStringLiteral("application/x-orvane-rjfformat")));
    QCOMPARE(services.GetClipboard("RJFFORMAT"), std::optional<std::vector<uint8_t>>(bytes));
    QVERIFY(!services.GetClipboard("OTHER").has_value());
    QGuiApplication::clipboard()->setText(QStringLiteral("text from elsewhere"));
    QVERIFY(!services.GetClipboard("RJFFORMAT").has_value());
    services.PutClipboard("RJFFORMAT", bytes);
    services.EmptyClipboard();
    QVERIFY(!services.GetClipboard("RJFFORMAT").has_value());
  }

  void stopInTheProgressBoxReachesTheCore() {
    QWidget window;
    window.show();
    QtServices services;
    services.SetWindow(&window);
    services.OpenProgress("Cleanout");
    services.StepProgress(40);
    QVERIFY(!services.ProgressStopRequested());
    auto* box = window.findChild<QProgressDialog*>();
    QVERIFY(box);
    QCOMPARE(box->value(), 40);
    QPushButton* stop = box->findChild<QPushButton*>();
    QVERIFY(stop);
    QCOMPARE(stop->text(), QStringLiteral("Stop"));
    stop->click();
    QVERIFY(services.ProgressStopRequested());
    services.CloseProgress();
    QVERIFY(!window.findChild<QProgressDialog*>());
    QVERIFY(!services.ProgressStopRequested());
  }

  void waitCursorNestsAndEnds() {
    QtServices services;
    {
      WaitCursor outer(services);
      WaitCursor inner(services);
      QVERIFY(QApplication::overrideCursor());
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QApplication::overrideCursor());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
