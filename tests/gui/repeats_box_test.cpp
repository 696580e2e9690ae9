// The Repeats dialog over its model, run by the Repeat command on the
// example sign with everything selected.
#include "repeats_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/dispatch.h"
#include "app/document_open.h"
#include "app/session.h"
#include "app/startup.h"
#include "base/ini_file.h"
#include "checked_field.h"
#include "dialog_tests.h"
#include "dialogs/repeats_dialog.h"
#include "edit/repeats.h"
#include "help_window.h"
#include "model/object_lists.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace orv::gui {
namespace {

// The example sign, all selected, on a copy of the example configuration.
struct SignFixture {
  SignFixture() {
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", dir.Path(), fs::copy_options::recursive);
    session = std::make_unique<Session>(services, ConfigPathsFor(dir.Path()));
    if (!LoadSettingsAtStart(*session)) return;
    session->shell.pendingNames = {(fs::path(ORVANE_SOURCE_DIR) / "examples/sign.svg").string()};
    OpenDocument(*session);
    DispatchCommand(*session, hooks, cmd::kSelectAll);
    shapes = LiveShapes();
    ok = shapes > 0 && CountLiveSelected(session->doc.lists) == shapes;
  }

  // Runs the Repeat command; `script` works the dialog, which ends as the
  // script leaves it (still open: cancelled).
  RepeatsResult Repeat(const std::function<void(RepeatsBox&, RepeatsDialog&)>& script) {
    RepeatsResult result = RepeatsResult::kOpen;  // stays so when the dialog never opens
    hooks.ui.repeatsDialog = [&](RepeatsDialog& d) {
      RepeatsBox box(d);
      box.show();
      QApplication::setActiveWindow(&box);
      if (QTest::qWaitForWindowActive(&box)) script(box, d);
      if (box.isVisible()) box.reject();
      return result = d.Result();
    };
    DispatchCommand(*session, hooks, cmd::kRepeat);
    return result;
  }
  uint32_t LiveShapes() const { return CountLive(session->doc.lists.heap, session->doc.lists.design.block); }
  int Beeps() const { return static_cast<int>(std::count(services.log.begin(), services.log.end(), "beep")); }

  orv::testing::TempDir dir;
  orv::testing::RecordingServices services;
  std::unique_ptr<Session> session;
  CommandHooks hooks;
  bool ok = false;
  uint32_t shapes = 0;
};

CheckedField* Field(QWidget* box, int id) { return box->findChild<CheckedField*>(QString::number(id)); }
template <typename T>
T* Control(QWidget* box, int id) {
  return box->findChild<T*>(QString::number(id));
}

void Type(CheckedField* field, const char* text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::fromLatin1(text));
}

}  // namespace

class RepeatsBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Gap mode from the settings' defaults; Distance adds the selection's box
  // to the values and renames their labels, Gap takes it off again.
  void opensInGapModeAndConvertsOnSwitching() {
    SignFixture f;
    QVERIFY(f.ok);
    const RepeatsResult result = f.Repeat([&](RepeatsBox& box, RepeatsDialog& d) {
      // F1 anywhere in it shows its topic.
      int asked = 0;
      HelpKeyFilter help([&](int context) { asked = context; });
      qApp->installEventFilter(&help);
      QTest::keyClick(Field(&box, 6008), Qt::Key_F1);
      qApp->removeEventFilter(&help);
      QCOMPARE(asked, 7011);
      orv::gui::testing::SavePicture(&box, "repeats");
      QVERIFY(Control<QRadioButton>(&box, 6002)->isChecked());
      QVERIFY(!Control<QRadioButton>(&box, 6001)->isChecked());
      QCOMPARE(Control<QLabel>(&box, 6007)->text(), QStringLiteral("X G&ap:"));
      QCOMPARE(Control<QLabel>(&box, 6009)->text(), QStringLiteral("Y Ga&p:"));
      const int ids[] = {6004, 6006, 6008, 6010};
      const char* shown[] = {"1", "1", "0.100", "0.100"};
      for (int i = 0; i < 4; ++i) QCOMPARE(Field(&box, ids[i])->text(), QString::fromLatin1(shown[i]));

      QTest::mouseClick(Control<QRadioButton>(&box, 6001), Qt::LeftButton);
      QVERIFY(Control<QRadioButton>(&box, 6001)->isChecked());
      QCOMPARE(Control<QLabel>(&box, 6007)->text(), QStringLiteral("X D&istance:"));
      QCOMPARE(Control<QLabel>(&box, 6009)->text(), QStringLiteral("Y Di&stance:"));
      const WorldBox& b = d.SelectionBox();
      QCOMPARE(Field(&box, 6008)->text(), QString::number(0.1 + (b.maxX - b.minX) * 0.001, 'f', 3));
      QCOMPARE(Field(&box, 6010)->text(), QString::number(0.1 + (b.maxY - b.minY) * 0.001, 'f', 3));
      QTest::mouseClick(Control<QRadioButton>(&box, 6002), Qt::LeftButton);
      QCOMPARE(Field(&box, 6008)->text(), QStringLiteral("0.100"));
      QCOMPARE(Field(&box, 6010)->text(), QStringLiteral("0.100"));
    });
    QCOMPARE(result, RepeatsResult::kCancel);
  }

  // A bad count beeps, shows the old value again selected and keeps the
  // focus, by Tab, Shift+Tab and Enter; a click on a radio button with a bad
  // value typed is swallowed. Cancel ends the dialog without checking.
  void aBadValueKeepsTheFocusButCancelIgnoresIt() {
    SignFixture f;
    QVERIFY(f.ok);
    const RepeatsResult result = f.Repeat([&](RepeatsBox& box, RepeatsDialog&) {
      struct Case {
        int field;
        const char* typed;
        Qt::Key key;
        const char* shown;
      } cases[] = {{6004, "0", Qt::Key_Tab, "1"},
                   {6004, "1000", Qt::Key_Return, "1"},
                   {6008, "-0.5", Qt::Key_Tab, "0.100"},
                   {6010, "abc", Qt::Key_Backtab, "0.100"}};
      int beeps = 0;
      for (const Case& c : cases) {
        CheckedField* field = Field(&box, c.field);
        Type(field, c.typed);
        QTest::keyClick(field, c.key);
        QCoreApplication::processEvents();
        QVERIFY2(box.isVisible(), c.typed);
        QVERIFY2(field->hasFocus(), c.typed);
        QCOMPARE(field->text(), QString::fromLatin1(c.shown));
        QCOMPARE(field->selectedText(), QString::fromLatin1(c.shown));
        QCOMPARE(f.Beeps(), ++beeps);
      }
      Type(Field(&box, 6004), "x");
      QTest::mouseClick(Control<QRadioButton>(&box, 6001), Qt::LeftButton);
      QCoreApplication::processEvents();
      QVERIFY(Control<QRadioButton>(&box, 6002)->isChecked());
      QVERIFY(Field(&box, 6004)->hasFocus());
      QCOMPARE(f.Beeps(), ++beeps);

      Type(Field(&box, 6004), "y");
      QTest::mouseClick(Control<QPushButton>(&box, 2), Qt::LeftButton);
      QVERIFY(!box.isVisible());
      QCOMPARE(f.Beeps(), beeps);
    });
    QCOMPARE(result, RepeatsResult::kCancel);
    QCOMPARE(f.LiveShapes(), f.shapes);
    QVERIFY(!f.session->keptRepeats);
  }

  // How the dialog ends, and what the command then makes of the selection.
  void repeatMakesTheCopiesAndTheOtherEndsNone() {
    enum How { kClickRepeat, kEnter, kEscape, kClickCancel };
    struct Case {
      const char* xRepeats;
      How how;
      RepeatsResult result;
      uint32_t copies;
    } cases[] = {{"2", kClickRepeat, RepeatsResult::kRepeat, 2},
                 {"3", kEnter, RepeatsResult::kRepeat, 3},
                 {"1", kClickRepeat, RepeatsResult::kCancel, 1},  // one by one: nothing to do
                 {"3", kEscape, RepeatsResult::kCancel, 1},
                 {"3", kClickCancel, RepeatsResult::kCancel, 1}};
    for (const Case& c : cases) {
      SignFixture f;
      QVERIFY(f.ok);
      const RepeatsResult result = f.Repeat([&](RepeatsBox& box, RepeatsDialog&) {
        CheckedField* x = Field(&box, 6004);
        Type(x, c.xRepeats);
        switch (c.how) {
          case kClickRepeat:
            QTest::mouseClick(Control<QPushButton>(&box, 1), Qt::LeftButton);
            break;
          case kEnter:
            QTest::keyClick(x, Qt::Key_Return);
            break;
          case kEscape:
            QTest::keyClick(x, Qt::Key_Escape);
            break;
          case kClickCancel:
            QTest::mouseClick(Control<QPushButton>(&box, 2), Qt::LeftButton);
            break;
        }
        QVERIFY(!box.isVisible());
      });
      QCOMPARE(result, c.result);
      QCOMPARE(f.LiveShapes(), f.shapes * c.copies);
      QCOMPARE(f.session->keptRepeats.has_value(), c.result == RepeatsResult::kRepeat);
      QCOMPARE(f.Beeps(), 0);
    }
  }

  // "Pr&eferences" asks; Cancel writes nothing, OK the values shown.
  void preferencesAskBeforeTheyAreSaved() {
    SignFixture f;
    QVERIFY(f.ok);
    const RepeatsResult result = f.Repeat([&](RepeatsBox& box, RepeatsDialog&) {
      Type(Field(&box, 6004), "3");
      f.services.answers = {Answer::kCancel, Answer::kOk};
      auto* preferences = Control<QPushButton>(&box, 6013);
      QTest::mouseClick(preferences, Qt::LeftButton);
      QVERIFY(f.session->prog.Reload());
      QCOMPARE(f.session->prog.ReadString("RepeatInfo", "xrepeats", "none"), std::string("none"));
      QTest::mouseClick(preferences, Qt::LeftButton);
      QVERIFY(f.session->prog.Reload());
      QCOMPARE(f.session->prog.ReadString("RepeatInfo", "xrepeats", "none"), std::string("3"));
      QCOMPARE(f.services.Numbers(), (std::vector<int>{2006, 2006}));
      QVERIFY(box.isVisible());
    });
    QCOMPARE(result, RepeatsResult::kCancel);
  }
};

ORVANE_DIALOG_TEST(RepeatsBoxTest);

}  // namespace orv::gui

#include "repeats_box_test.moc"
