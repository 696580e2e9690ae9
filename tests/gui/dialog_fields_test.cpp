// The checked fields of the dialogs, on a dialog of two fields over a small
// model: digits only, more than 100 becomes 100.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <string>

#include "checked_field.h"
#include "dialog_tests.h"

namespace orv::gui {
namespace {

struct Model {
  std::string text[2] = {"5", "7"};
  int checks = 0;
  bool Check(int i) {
    ++checks;
    std::string& t = text[i];
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(t) > 100) t = "100";
    return true;
  }
};

struct TwoFields {
  Model model;
  QDialog dialog;
  CheckedField* field[2];
  QPushButton* button;
  int clicks = 0;

  TwoFields() {
    auto* layout = new QVBoxLayout(&dialog);
    for (int i = 0; i < 2; ++i) {
      field[i] = new CheckedField(1000 + i, &dialog);
      field[i]->Bind([this, i](const std::string& t) { model.text[i] = t; },
                     [this, i] { return model.Check(i); }, [this, i] { return model.text[i]; });
      layout->addWidget(field[i]);
    }
    button = new QPushButton(QStringLiteral("Other"), &dialog);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    layout->addWidget(button);
    GuardCheckedFields(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
  }

  bool Ready() {
    if (!QTest::qWaitForWindowActive(&dialog)) return false;
    field[0]->setFocus();
    return field[0]->hasFocus();
  }

  void Type(const char* text) {
    field[0]->selectAll();
    QTest::keyClick(field[0], Qt::Key_Backspace);
    QTest::keyClicks(field[0], QString::fromLatin1(text));
  }
};

}  // namespace

class DialogFieldsTest : public QObject {
  Q_OBJECT

 private slots:
  void tabMovesOnOnlyFromAGoodValue() {
    struct Case {
      const char* typed;
      bool movesOn;
      const char* shown;
    } cases[] = {{"42", true, "42"}, {"250", true, "100"}, {"4x", false, "4x"}, {"", false, ""}};
    for (const Case& c : cases) {
      TwoFields d;
      QVERIFY(d.Ready());
      d.Type(c.typed);
      QCOMPARE(d.model.text[0], std::string(c.typed));
      QTest::keyClick(d.field[0], Qt::Key_Tab);
      QCoreApplication::processEvents();
      QVERIFY2(d.field[1]->hasFocus() == c.movesOn, c.typed);
      QCOMPARE(d.field[0]->text(), QString::fromLatin1(c.shown));
      if (!c.movesOn) {
        QVERIFY(d.field[0]->hasFocus());
        QCOMPARE(d.field[0]->selectedText(), QString::fromLatin1(c.shown));
        // Shift+Tab waits for a good value as well.
        QTest::keyClick(d.field[0], Qt::Key_Backtab);
        QCoreApplication::processEvents();
        QVERIFY(d.field[0]->hasFocus());
      }
    }
  }

  void aClickElsewhereIsSwallowedWhileTheValueFails() {
    TwoFields d;
    QVERIFY(d.Ready());
    d.Type("x");
    QTest::mouseClick(d.button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(d.clicks, 0);
    QVERIFY(d.field[0]->hasFocus());
    QCOMPARE(d.field[0]->selectedText(), QStringLiteral("x"));
    d.Type("12");
    QTest::mouseClick(d.button, Qt::LeftButton);
    QCOMPARE(d.clicks, 1);
  }
};

ORVANE_DIALOG_TEST(DialogFieldsTest);

}  // namespace orv::gui

#include "dialog_fields_test.moc"
