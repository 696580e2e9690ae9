// The tool-path parameter dialogs on their models: a router of 600 in/min
// feed and 200 in/min plunge, tools V-Bit 0.25 and Flat 0.5, the
// services recorded. With ORVANE_DIALOG_PICTURES=DIR set, the pictures
// test saves each dialog as DIR/dialog-<kind>.png (for the user guide; run
// it under an X server to see the system's look).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "app/session.h"
#include "base/ini_file.h"
#include "base/menu_state.h"
#include "dialog_tests.h"
#include "dialogs/edit_path_group.h"
#include "gui_program.h"
#include "help_window.h"
#include "main_window.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "parameter_dialog_box.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv::gui {
namespace {

using orv::testing::RecordingServices;
using orv::testing::TempDir;
using R = ParamDialogResult;

struct World {
  TempDir dir;
  RecordingServices services;
  std::unique_ptr<Session> session;

  explicit World(const std::string& sections = "", bool metric = false) {
    std::ofstream(dir / "Orvane.ini") << "[Tools]\nNoOfTools=2\n1=V-Bit,0.25\n2=Flat,0.5\n" << sections;
    session = std::make_unique<Session>(services, ConfigPathsFor(dir.Path()));
    session->settings.metric = metric;
    session->settings.unitsFactor = 25.4;
    RouterEntry r;
    r.name = "R";
    r.maxFeed = 600;
    r.maxPlunge = 200;
    session->settings.routers.entries = {r};
    ResetObjectLists(session->doc.lists);
  }

  ParameterDialog Default(int kind) { return *ParameterDialog::OpenDefault(services, *session, kind); }

  ParameterDialog Current(const ToolpathParams& run) {
    ObjectLists& l = session->doc.lists;
    const ObjectHandle g = NewGroup(l, kGroupList);
    std::copy(run.bytes.begin(), run.bytes.end(), l.heap.Data(g));
    return *ParameterDialog::OpenCurrent(session->doc, services, *session, g);
  }

  std::string ProgramFile() const {
    std::ifstream in(session->paths.programIni);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// A dialog box shown without a modal loop of its own, active, so that keys
// and the focus behave as for the user.
struct Shown {
  ParameterDialogBox box;
  Shown(ParameterDialog& model, ToolpathParams laidOver = {}) : box(model, std::move(laidOver)) {
    box.show();
    QApplication::setActiveWindow(&box);
  }
  bool Ready() { return QTest::qWaitForWindowActive(&box); }

  template <class W = QWidget>
  W* At(int id) {
    return box.findChild<W*>(QString::number(id));
  }
  QLineEdit* FieldAt(ParamField f) { return At<QLineEdit>(static_cast<int>(f)); }
  // Replaces the field's text as the user types it, the focus in the field.
  void Type(ParamField f, const char* text) {
    QLineEdit* field = FieldAt(f);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
  void Tab(ParamField f) {
    QTest::keyClick(FieldAt(f), Qt::Key_Tab);
    QCoreApplication::processEvents();
  }
  // On a check box or radio button, at its box: the widget may be wider than its text.
  void Click(int id) {
    QWidget* w = At(id);
    const bool boxed = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, boxed ? QPoint(w->height() / 2, w->height() / 2) : QPoint());
  }
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Answers the parameter dialog once it is up with `answer`, and every
// message box after it with its first button, keeping their texts.
struct DialogAnswerer {
  explicit DialogAnswerer(std::function<void(ParameterDialogBox&)> answer) : answer_(std::move(answer)) {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        box->buttons().first()->click();
      } else if (auto* dialog = qobject_cast<ParameterDialogBox*>(modal); dialog && answer_) {
        // Once: the answer may wait for a box of its own.
        const auto once = std::move(answer_);
        answer_ = nullptr;
        once(*dialog);
      }
    });
    timer.start();
  }
  QTimer timer;
  QStringList texts;

 private:
  std::function<void(ParameterDialogBox&)> answer_;
};

template <class W = QWidget>
W* Control(ParameterDialogBox& box, int id) {
  return box.findChild<W*>(QString::number(id));
}

// Chooses an entry of a tool list as the user does.
void ChooseTool(ParameterDialogBox& box, int listId, int index) {
  auto* list = Control<QComboBox>(box, listId);
  list->setCurrentIndex(index);
  emit list->activated(index);
}

std::vector<ObjectHandle> LivePaths(Session& s, uint8_t type) {
  std::vector<ObjectHandle> out;
  ObjectLists& l = s.doc.lists;
  for (uint32_t i = 0; i < l.path.count; ++i) {
    const ObjectHandle h = l.At(kPathList, i);
    if (auto r = RecordOf(l.heap, h); r && !r->Has(OF_DELETED) && r->Type() == type) out.push_back(h);
  }
  return out;
}

}  // namespace

class ParameterDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Which controls each kind has, the captions of both modes, the speed
  // group texts by measuring system, and the help context.
  void opensForEachKindInBothModes() {
    const struct Case {
      int kind;
      const char* name;
      bool feed, contour, cleanout, drill;
    } cases[] = {{tp::KIND_ENGRAVE, "Engraving", true, false, false, false},
                 {tp::KIND_MALE, "Male", true, true, false, false},
                 {tp::KIND_FEMALE, "Female", true, true, false, false},
                 {tp::KIND_CLEANOUT, "Cleanout", true, false, true, false},
                 {tp::KIND_DRILL, "Drill", false, false, false, true}};
    for (const Case& c : cases) {
      for (bool metric : {false, true}) {
        World w("", metric);
        ParameterDialog model = w.Default(c.kind);
        Shown d(model);
        const QString name = QString::fromLatin1(c.name);
        QCOMPARE(d.box.windowTitle(), QStringLiteral("Default %1 Info").arg(name));
        QCOMPARE(HelpContextOf(d.At(1115)), model.DialogNumber());  // F1 in a field
        QVERIFY2(d.At(1014) && d.At(2) && d.At(1080) && d.At(1006) && d.At(1115) && d.At(1019), c.name);
        QVERIFY(d.At(1018) && d.At(1018)->isHidden());
        QVERIFY(d.At<QPushButton>(1014)->isDefault());
        QCOMPARE(d.At(1007) != nullptr, c.feed);
        QCOMPARE(d.At(1141) != nullptr, c.feed);
        QCOMPARE(d.At(1134) != nullptr, c.contour);
        QCOMPARE(d.At(1039) != nullptr, c.contour);
        QCOMPARE(d.At(1046) != nullptr, c.contour);
        QCOMPARE(d.At(1149) != nullptr, c.cleanout);
        QCOMPARE(d.At(1170) != nullptr, c.cleanout);
        QCOMPARE(d.At(1050) != nullptr, c.contour || c.cleanout);
        QCOMPARE(d.At(1168) != nullptr, c.drill);
        // Shown by no dialog.
        for (int hidden : kHiddenControls)
          if (QWidget* control = d.At(hidden)) QVERIFY2(control->isHidden(), c.name);
        QCOMPARE(d.At<QGroupBox>(1146)->title(),
                 metric ? QStringLiteral("Pl&unge (mm/sec):") : QStringLiteral("Pl&unge (in/min):"));
        if (c.contour)
          QCOMPARE(d.At<QGroupBox>(1147)->title(),
                   metric ? QStringLiteral("Fee&d (mm/sec):") : QStringLiteral("Fee&d (in/min):"));
        QCOMPARE(d.At<QSlider>(1142)->maximum(), metric ? 85 : 200);
        QCOMPARE(d.At<QSlider>(1142)->orientation(), Qt::Vertical);
        if (c.feed) QCOMPARE(d.At<QSlider>(1141)->orientation(), Qt::Horizontal);
      }
      World w;
      ToolpathParams run;
      run.SetKind(static_cast<int16_t>(c.kind));
      ParameterDialog model = w.Current(run);
      Shown d(model);
      QCOMPARE(d.box.windowTitle(), QStringLiteral("Current %1 Info").arg(QString::fromLatin1(c.name)));
      QVERIFY(!d.At(1018)->isHidden());
    }
  }

  // The largest dialog, both groups shown, fits the smallest screen it is
  // made for.
  void theLargestDialogFitsA1366By768Screen() {
    World w("[MaleInfo]\nFinishCut=1\nInlay=1\n");
    ParameterDialog model = w.Default(tp::KIND_MALE);
    Shown d(model);
    QVERIFY(d.At(1038)->isVisible() && d.At(1051)->isVisible());
    const QSize size = d.box.frameGeometry().size();
    QVERIFY2(size.width() <= 1366 && size.height() <= 768 - 40,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
  }

  void aBadValueKeepsTheFocusAndAReplacedOneMovesOn() {
    World w("[EngraveInfo]\nTotalDepth=0.25\nDepthPerPass=0.125\n");
    ParameterDialog model = w.Default(tp::KIND_ENGRAVE);
    Shown d(model);
    QVERIFY(d.Ready());
    QCOMPARE(d.FieldAt(ParamField::kTotalDepth)->text(), QStringLiteral("0.250"));

    d.Type(ParamField::kTotalDepth, "abc");
    d.Tab(ParamField::kTotalDepth);
    QVERIFY(d.FieldAt(ParamField::kTotalDepth)->hasFocus());
    QCOMPARE(d.FieldAt(ParamField::kTotalDepth)->selectedText(), QStringLiteral("abc"));
    QCOMPARE(w.services.log, (std::vector<std::string>{"beep"}));

    // Too deep: replaced without a sound, and the focus moves on.
    d.Type(ParamField::kTotalDepth, "6");
    d.Tab(ParamField::kTotalDepth);
    QCOMPARE(d.FieldAt(ParamField::kTotalDepth)->text(), QStringLiteral("5.000"));
    QVERIFY(d.FieldAt(ParamField::kDepthPerPass)->hasFocus());
    QCOMPARE(w.services.log.size(), size_t{1});

    // A smaller total pulls the depth per pass down with it.
    d.Type(ParamField::kDepthPerPass, "0.5");
    d.Type(ParamField::kTotalDepth, "0.25");
    d.Tab(ParamField::kTotalDepth);
    QCOMPARE(d.FieldAt(ParamField::kDepthPerPass)->text(), QStringLiteral("0.250"));
  }

  // Enter presses Generate; a value replaced by that press keeps the
  // dialog open, and the next press takes it.
  void enterWithAValueOutOfRangeKeepsTheDialogOpenOnce() {
    World w("[EngraveInfo]\nTotalDepth=0.25\nDepthPerPass=0.125\n");
    ParameterDialog model = w.Default(tp::KIND_ENGRAVE);
    Shown d(model);
    QVERIFY(d.Ready());
    d.Type(ParamField::kTotalDepth, "6");
    QTest::keyClick(d.FieldAt(ParamField::kTotalDepth), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(d.box.isVisible());
    QCOMPARE(d.FieldAt(ParamField::kTotalDepth)->text(), QStringLiteral("5.000"));
    QVERIFY(d.box.Outcome().result == R::kCancel);

    QTest::keyClick(d.FieldAt(ParamField::kTotalDepth), Qt::Key_Return);
    QTRY_VERIFY(!d.box.isVisible());
    QCOMPARE(d.box.result(), 1014);
    QVERIFY(d.box.Outcome().result == R::kGenerate && d.box.Outcome().params);
    QCOMPARE(d.box.Outcome().params->TotalDepth(), 5.0);
    QCOMPARE(d.box.Outcome().params->DepthPerPass(), 0.125);
  }

  void slidersAndTheirFieldsFollowEachOther() {
    World w;
    ParameterDialog model = w.Default(tp::KIND_MALE);
    Shown d(model);
    QVERIFY(d.Ready());
    auto* feed = d.At<QSlider>(1141);
    QCOMPARE(feed->minimum(), 60);
    QCOMPARE(feed->maximum(), 600);
    feed->setFocus();
    QTest::keyClick(feed, Qt::Key_End);
    QCOMPARE(d.FieldAt(ParamField::kBasicFeed)->text(), QStringLiteral(" 600"));
    QCOMPARE(model.Accepted().BasicTravelSpeed(), 600.0);
    d.At<QSlider>(1144)->setValue(42);  // as a drag does
    QCOMPARE(d.FieldAt(ParamField::kFinishPlunge)->text(), QStringLiteral(" 42"));
    QCOMPARE(model.Accepted().FinishPlungeSpeed(), 42.0);

    // Typed beyond the slider's end: the field and the slider go to the end.
    d.Type(ParamField::kBasicPlunge, "1000");
    d.Tab(ParamField::kBasicPlunge);
    QCOMPARE(d.FieldAt(ParamField::kBasicPlunge)->text(), QStringLiteral(" 200"));
    QCOMPARE(d.At<QSlider>(1142)->value(), 200);
    d.Type(ParamField::kBasicFeed, "75");
    d.Tab(ParamField::kBasicFeed);
    QCOMPARE(feed->value(), 75);
  }

  void finishAndInlayGroupsFollowTheirCheckBoxes() {
    World w("[FemaleInfo]\nFinishCut=1\nInlay=0\n");
    ParameterDialog model = w.Default(tp::KIND_FEMALE);
    Shown d(model);
    QVERIFY(d.Ready());
    auto shown = [&d](const auto& ids) {
      int visible = 0;
      for (int id : ids) visible += d.At(id)->isVisible() ? 1 : 0;
      return visible;
    };
    QCOMPARE(shown(kFinishControls), static_cast<int>(kFinishControls.size()));
    QCOMPARE(shown(kInlayControls), 0);
    QVERIFY(d.At<QCheckBox>(1036)->isChecked());
    const QSize before = d.box.size();

    d.Click(1036);
    QVERIFY(!d.At<QCheckBox>(1036)->isChecked());
    QVERIFY(!model.FinishControlsShown());
    QCOMPARE(shown(kFinishControls), 0);
    d.Click(1050);
    QVERIFY(d.At<QCheckBox>(1050)->isChecked());
    QCOMPARE(shown(kInlayControls), static_cast<int>(kInlayControls.size()));
    QCOMPARE(d.box.size(), before);  // nothing jumps under the pointer

    // A hidden finish field is not checked: Generate passes over its junk.
    d.Type(ParamField::kWebAmount, "junk");
    d.Click(1014);
    QVERIFY(d.box.Outcome().result == R::kGenerate);
    QVERIFY(!d.box.Outcome().params->FinishCut());
    QVERIFY(d.box.Outcome().params->Inlay());
  }

  // Generate writes the kind's fields, tools as chosen in the lists, over
  // what it was given; Cancel writes nothing.
  void generateWritesWhatTheDialogShowsAndCancelNothing() {
    World w("[MaleInfo]\nTotalDepth=0.5\nDepthPerPass=0.25\nBasicToolSize=0.25\nBasicToolDesc=V-Bit\n");
    ParameterDialog model = w.Default(tp::KIND_MALE);
    ToolpathParams last;
    last.SetDwellTime(3);
    Shown d(model, last);
    QVERIFY(d.Ready());
    auto* tools = d.At<QComboBox>(1006);
    QCOMPARE(tools->count(), 2);
    QCOMPARE(tools->itemText(1), QStringLiteral("0.500: Flat"));
    QCOMPARE(tools->currentIndex(), 0);
    QCOMPARE(d.At<QComboBox>(1039)->currentIndex(), -1);
    tools->setFocus();
    QTest::keyClick(tools, Qt::Key_Down);
    QCOMPARE(model.BasicTool(), std::optional<size_t>(1));
    d.Click(1134);
    QVERIFY(d.At<QCheckBox>(1134)->isChecked());
    d.Click(1014);
    QVERIFY(!d.box.isVisible());
    const ParamDialogOutcome& out = d.box.Outcome();
    QVERIFY(out.result == R::kGenerate && out.params);
    QCOMPARE(out.params->Kind(), tp::KIND_MALE);
    QVERIFY(out.params->BasicTool() == (ToolEntry{"Flat", 0.5}));
    QVERIFY(out.params->ReverseCut());
    QCOMPARE(out.params->TotalDepth(), 0.5);
    QCOMPARE(out.params->DwellTime(), 3.0);  // not a Male field: left as given

    ParameterDialog again = w.Default(tp::KIND_MALE);
    Shown cancelled(again, last);
    QVERIFY(cancelled.Ready());
    cancelled.Type(ParamField::kTotalDepth, "0.3");
    QTest::keyClick(&cancelled.box, Qt::Key_Escape);
    QVERIFY(!cancelled.box.isVisible());
    QVERIFY(cancelled.box.Outcome().result == R::kCancel && !cancelled.box.Outcome().params);
  }

  void cleanoutDirectionComesFromTheRadioButtons() {
    World w("[CleanoutInfo]\nDirection=2\n");
    ParameterDialog model = w.Default(tp::KIND_CLEANOUT);
    ToolpathParams last;
    last.SetDirection(kDirectionHorizontal);
    Shown d(model, last);
    QVERIFY(d.Ready());
    QVERIFY(!d.At<QRadioButton>(1149)->isChecked() && !d.At<QRadioButton>(1150)->isChecked());
    d.Click(1170);
    d.Click(1150);
    QVERIFY(d.At<QRadioButton>(1150)->isChecked());
    QCOMPARE(model.CheckedDirection(), 1150);
    d.Click(1014);
    QVERIFY(d.box.Outcome().result == R::kGenerate);
    QCOMPARE(d.box.Outcome().params->Direction(), kDirectionVertical);
    QVERIFY(d.box.Outcome().params->UseDiagonals());
  }

  // Asked first; saved only on OK; the dialog stays open either way.
  void preferenceSavesTheDefaultsOnlyWhenConfirmed() {
    World w;
    ParameterDialog model = w.Default(tp::KIND_DRILL);
    Shown d(model);
    QVERIFY(d.Ready());
    d.Type(ParamField::kTotalDepth, "0.4");
    const std::string before = w.ProgramFile();
    w.services.answers = {Answer::kCancel, Answer::kOk};
    d.Click(1080);
    QCOMPARE(w.ProgramFile(), before);
    QVERIFY(d.box.isVisible());
    d.Click(1080);
    QVERIFY(d.box.isVisible());
    QCOMPARE(w.services.Numbers(), (std::vector<int>{2011, 2011}));
    IniFile saved(w.session->paths.programIni);
    QCOMPARE(Text(saved.ReadString("DrillInfo", "TotalDepth", "")), QStringLiteral("0.400000"));
    QVERIFY(d.box.Outcome().result == R::kCancel);
  }

  // A depth without a depth per pass: No to the question keeps the dialog
  // open with the depth per pass to be filled in.
  void refusedOnePassGivesTheDepthPerPassTheFocus() {
    World w;
    ParameterDialog model = w.Default(tp::KIND_ENGRAVE);
    Shown d(model);
    QVERIFY(d.Ready());
    d.Type(ParamField::kTotalDepth, "0.5");
    w.services.answers = {Answer::kNo};
    d.Click(1014);
    QVERIFY(d.box.isVisible());
    QCOMPARE(w.services.Numbers(), (std::vector<int>{kOnePassQuestion}));
    QVERIFY(d.FieldAt(ParamField::kDepthPerPass)->hasFocus());
  }

  void deleteEndsARunsDialog() {
    World w;
    ToolpathParams run;
    run.SetKind(tp::KIND_CLEANOUT);
    ParameterDialog model = w.Current(run);
    Shown d(model);
    QVERIFY(d.Ready());
    d.Click(1018);
    QVERIFY(!d.box.isVisible());
    QCOMPARE(d.box.result(), 1018);
    QVERIFY(d.box.Outcome().result == R::kDelete && !d.box.Outcome().params);
  }

  // In the program: M opens the Male dialog, Generate makes the rough and
  // finish passes; the run's own dialog (current mode) deletes them.
  void theToolPathCommandsRunTheirDialogs() {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", dir.Path(), fs::copy_options::recursive);
    const QString sign = QString::fromStdString((fs::path(ORVANE_SOURCE_DIR) / "examples/sign.svg").string());
    GuiProgram program(SplitGuiArguments({"orvane", "--config", QString::fromStdString(dir.Path()), sign}));
    QVERIFY(program.Start());
    QTRY_COMPARE(program.Window().windowTitle(), QStringLiteral("Orvane - sign.svg"));
    MainWindow& window = program.Window();
    Session& s = program.CurrentSession();
    window.RunCommand(cmd::kSelectAll);

    QString caption;
    DialogAnswerer male([&caption](ParameterDialogBox& box) {
      caption = box.windowTitle();
      ChooseTool(box, 1006, 2);  // 1/4 straight
      QTest::mouseClick(Control(box, 1036), Qt::LeftButton, {}, QPoint(6, Control(box, 1036)->height() / 2));
      ChooseTool(box, 1039, 1);  // 1/8 straight
      QTest::mouseClick(Control(box, 1014), Qt::LeftButton);
    });
    window.RunCommand(124);
    QCOMPARE(caption, QStringLiteral("Default Male Info"));
    QVERIFY2(male.texts.isEmpty(), qPrintable(male.texts.join(" | ")));
    const std::vector<ObjectHandle> rough = LivePaths(s, PT_MALE_BASIC);
    QVERIFY(!rough.empty());
    QVERIFY(!LivePaths(s, PT_MALE_FINISH).empty());
    QCOMPARE(s.generationParams.BasicTool().description, std::string("1/4 straight"));
    QCOMPARE(s.generationParams.FinishTool().description, std::string("1/8 straight"));
    QCOMPARE(s.shell.lastUndoableCommand, 124);
    QCOMPARE(s.shell.interaction.state, 502);

    // What a double click on a path does, with the program's dialog.
    bool deleteShown = false;
    DialogAnswerer current([&](ParameterDialogBox& box) {
      caption = box.windowTitle();
      deleteShown = !Control(box, 1018)->isHidden();
      QTest::mouseClick(Control(box, 1018), Qt::LeftButton);
    });
    const ParamDialogResult r =
        EditPathGroup(s.doc, s.shell, s.services, s, rough[0], program.Hooks().ui.parameterDialog);
    QVERIFY(r == ParamDialogResult::kDelete);
    QCOMPARE(caption, QStringLiteral("Current Male Info"));
    QVERIFY(deleteShown);
    QVERIFY(LivePaths(s, PT_MALE_BASIC).empty());
    QVERIFY(LivePaths(s, PT_MALE_FINISH).empty());
  }

  void pictures() {
    const QByteArray dir = qgetenv("ORVANE_DIALOG_PICTURES");
    if (dir.isEmpty()) QSKIP("ORVANE_DIALOG_PICTURES is not set");
    const std::string speeds = "BasicTravelspeed=300\nBasicPlungespeed=60\n";
    const std::string tool = "BasicToolSize=0.25\nBasicToolDesc=V-Bit\n";
    World w(
        "[EngraveInfo]\nTotalDepth=0.0625\nDepthPerPass=0.0625\n" + speeds + tool +
        "[MaleInfo]\nFinishCut=1\nInlay=1\nTotalDepth=0.5\nDepthPerPass=0.125\nWebAmount=0.02\n"
        "Amount=0.01\nFinishToolSize=0.25\nFinishToolDesc=V-Bit\nFinishTravelspeed=200\n"
        "FinishPlungespeed=40\nLipWidth=0.05\nLipHeight=0.1\nGap=0.01\nBasicToolSize=0.5\n"
        "BasicToolDesc=Flat\n" +
        speeds +
        "[FemaleInfo]\nFinishCut=1\nTotalDepth=0.25\nDepthPerPass=0.125\nFinishToolSize=0.25\n"
        "FinishToolDesc=V-Bit\nWebAmount=0.02\nAmount=0.01\nFinishTravelspeed=200\nFinishPlungespeed=40\n" +
        speeds + tool + "[CleanoutInfo]\nDirection=0\nTotalDepth=0.25\nDepthPerPass=0.125\nUseDiags=1\n" +
        speeds + tool + "[DrillInfo]\nTotalDepth=0.5\nDepthPerPass=0.25\nDwellTime=0.5\n" + speeds + tool);
    const struct {
      int kind;
      const char* file;
    } shots[] = {{tp::KIND_ENGRAVE, "dialog-engraving"},
                 {tp::KIND_MALE, "dialog-male"},
                 {tp::KIND_FEMALE, "dialog-female"},
                 {tp::KIND_CLEANOUT, "dialog-cleanout"},
                 {tp::KIND_DRILL, "dialog-drill"}};
    for (const auto& shot : shots) {
      ParameterDialog model = w.Default(shot.kind);
      Shown d(model);
      QTest::qWait(200);
      const QString file = QString::fromUtf8(dir) + '/' + QString::fromLatin1(shot.file) + ".png";
      QVERIFY2(d.box.grab().save(file), qPrintable(file));
    }
  }
};

ORVANE_DIALOG_TEST(ParameterDialogTest);

}  // namespace orv::gui

#include "parameter_dialog_test.moc"
