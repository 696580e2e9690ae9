// The help window and the help keys of the desktop program, on the offscreen
// platform: the Help menu's topics, the index for a number without one, F1 in
// a message box, help mode, and the help closing with the program.
#include "help_window.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/help_topics.h"
#include "app/session.h"
#include "base/services.h"
#include "gui_program.h"
#include "main_window.h"
#include "modal_watch.h"
#include "qt_services.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::gui;

using orv::gui::testing::WhenModalAppears;

namespace {

const std::string kHelpDir = ORVANE_SOURCE_DIR "/resources/help";

// A run of the program on a copy of the example configuration, with the
// example sign opened from its command line and the window active.
struct StartedProgram {
  StartedProgram() {
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", dir.Path(), fs::copy_options::recursive);
    program = std::make_unique<GuiProgram>(
        SplitGuiArguments({"orvane", "--config", QString::fromStdString(dir.Path()),
                           QStringLiteral(ORVANE_SOURCE_DIR "/examples/sign.svg")}));
  }
  bool Start() {
    if (!program->Start()) return false;
    if (!QTest::qWaitFor(
            [&] { return program->Window().windowTitle() == QStringLiteral("Orvane - sign.svg"); }))
      return false;
    QApplication::setActiveWindow(&program->Window());
    return QTest::qWaitForWindowActive(&program->Window());
  }
  QString ShownPage() const {
    HelpWindow* help = program->Help();
    return help && help->isVisible() ? help->Browser()->source().fileName() : QString();
  }
  orv::testing::TempDir dir;
  std::unique_ptr<GuiProgram> program;
};
}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void helpMenuEntryOpensItsTopic_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("page");
    QTest::newRow("Index") << 118 << "index.html";
    QTest::newRow("Commands") << 116 << "commands.html";
    QTest::newRow("Using Help") << 117 << "using-help.html";
    QTest::newRow("Procedures") << 119 << "procedures.html";
    QTest::newRow("Defined Terms") << 120 << "defined-terms.html";
    QTest::newRow("Tools") << 508 << "tools.html";
  }
  void helpMenuEntryOpensItsTopic() {
    QFETCH(int, command);
    QFETCH(QString, page);
    StartedProgram run;
    QVERIFY(run.Start());
    QAction* entry = run.program->Window().ActionFor(command);
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(run.ShownPage(), page);
  }

  void numberWithoutTopicShowsTheIndexAndHistoryGoesBack() {
    std::string error;
    std::optional<HelpTopics> topics = HelpTopics::Load(kHelpDir, &error);
    QVERIFY2(topics, error.c_str());
    HelpWindow help(std::move(*topics));
    help.ShowTopic(838);
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("messages.html"));
    QCOMPARE(help.Browser()->source().fragment(), QStringLiteral("m838"));
    QVERIFY(!help.BackButton()->isEnabled());
    help.ShowTopic(12345);
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("index.html"));
    QCOMPARE(help.IndexList()->currentItem()->text(), QStringLiteral("Index"));
    help.ShowTopic(0);
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("index.html"));
    // Back and forward walk the pages shown.
    QVERIFY(help.BackButton()->isEnabled());
    help.BackButton()->click();
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("messages.html"));
    QVERIFY(help.ForwardButton()->isEnabled());
    help.ForwardButton()->click();
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("index.html"));
    // An index entry opens its page.
    const QList<QListWidgetItem*> open =
        help.IndexList()->findItems(QStringLiteral("Open"), Qt::MatchExactly);
    QCOMPARE(open.size(), 1);
    emit help.IndexList()->itemActivated(open.front());
    QCOMPARE(help.Browser()->source().fileName(), QStringLiteral("open.html"));
  }

  void f1InAMessageBoxAsksForItsMessagesTopic() {
    QtServices services;
    std::vector<int> asked;
    HelpKeyFilter filter([&](int context) { asked.push_back(context); });
    QCoreApplication::instance()->installEventFilter(&filter);
    QObject watch;
    WhenModalAppears(&watch, [&](QWidget* modal) {
      // The key reaches the focused button first; the box above it has the context.
      QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
      QTest::keyClick(focus, Qt::Key_F1);
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    ShowMessage(services, 0, 838, {Buttons::kOk, Icon::kHand, false});
    QCOMPARE(asked, std::vector<int>{838});
    // A plain window is no box: F1 there is the main window's own key.
    QWidget plain;
    plain.show();
    QTest::keyClick(&plain, Qt::Key_F1);
    QCOMPARE(asked, std::vector<int>{838});
  }

  void f1InAMenuAsksForTheHighlightedEntrysTopic() {
    QWidget owner;
    owner.setProperty(kHelpContextProperty, 7001);
    QMenu menu(&owner);
    QAction* open = menu.addAction(QStringLiteral("&Open..."));
    open->setData(130);
    // Nothing highlighted: the owner's context.
    QCOMPARE(HelpContextOf(&menu), 7001);
    menu.setActiveAction(open);
    QCOMPARE(HelpContextOf(&menu), 130);
    QCOMPARE(HelpContextOf(nullptr), 0);
  }

  void f1InTheProgramsMessageBoxShowsTheTopic() {
    StartedProgram run;
    QVERIFY(run.Start());
    QObject watch;
    WhenModalAppears(&watch, [&](QWidget* modal) {
      QTest::keyClick(modal, Qt::Key_F1);
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    ShowMessage(run.program->Services(), 0, 2014, {Buttons::kOk, Icon::kExclamation, false});
    QCOMPARE(run.ShownPage(), QStringLiteral("messages.html"));
    QCOMPARE(run.program->Help()->Browser()->source().fragment(), QStringLiteral("m2014"));
  }

  void helpModeShowsTheNextCommandsTopicInstead() {
    StartedProgram run;
    QVERIFY(run.Start());
    MainWindow& window = run.program->Window();
    Interaction& ia = run.program->CurrentSession().shell.interaction;
    QCOMPARE(ia.state, state::kSelect);
    QTest::keyClick(&window, Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(ia.helpMode);
    QCOMPARE(window.cursor().shape(), Qt::WhatsThisCursor);
    // Escape leaves it.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!ia.helpMode);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!run.program->Help());
    // The next menu command shows its topic and is not carried out: no open dialog.
    QTest::keyClick(&window, Qt::Key_F1, Qt::ShiftModifier);
    window.ActionFor(130)->trigger();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(run.ShownPage(), QStringLiteral("open.html"));
    QVERIFY(!ia.helpMode);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // F1 alone shows the index.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(run.ShownPage(), QStringLiteral("index.html"));
  }

  void unreadableHelpSaysSoWithTheReason() {
    orv::testing::TempDir help;
    std::ofstream(fs::path(help.Path()) / "topics.tsv") << "not a topic line\n";
    qputenv("ORVANE_HELP_DIR", QByteArray::fromStdString(help.Path()));
    StartedProgram run;
    QVERIFY(run.Start());
    QString text, details;
    QObject watch;
    WhenModalAppears(&watch, [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      text = box->text();
      details = box->informativeText();
      box->button(QMessageBox::Ok)->click();
    });
    run.program->Window().ActionFor(118)->trigger();
    qunsetenv("ORVANE_HELP_DIR");
    QCOMPARE(text, QStringLiteral("The help cannot be shown."));
    QVERIFY2(details.contains(QStringLiteral("topics.tsv")), qPrintable(details));
    QVERIFY(!run.program->Help());
  }

  void aboutBoxNamesTheVersionAndLicence() {
    StartedProgram run;
    QVERIFY(run.Start());
    QString title, text;
    QObject watch;
    WhenModalAppears(&watch, [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      title = box->windowTitle();
      text = box->text();
      box->accept();
    });
    run.program->Window().ActionFor(101)->trigger();
    QCOMPARE(title, QStringLiteral("About Orvane"));
    QVERIFY2(text.contains(QStringLiteral(ORVANE_VERSION)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("GNU General Public License, version 3")), qPrintable(text));
  }

  void helpClosesWithTheProgram() {
    StartedProgram run;
    QVERIFY(run.Start());
    run.program->Window().ActionFor(116)->trigger();
    QCOMPARE(run.ShownPage(), QStringLiteral("commands.html"));
    QVERIFY(run.program->Window().close());
    QVERIFY(!run.program->Help()->isVisible());
  }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
