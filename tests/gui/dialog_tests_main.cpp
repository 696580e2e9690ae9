// The dialog tests' program: every registered Qt Test class in turn, on one
// application object. Test functions named on the command line run in the
// classes that have them ("gui_dialog_tests pictures"); the other classes
// are left out.
#include <QApplication>
#include <QMetaMethod>
#include <QtTest>
#include <cstring>
#include <vector>

#include "dialog_tests.h"

namespace orv::gui::testing {
namespace {
std::vector<DialogTestFactory>& Registered() {
  static std::vector<DialogTestFactory> tests;
  return tests;
}
}  // namespace

bool RegisterDialogTest(DialogTestFactory make) {
  Registered().push_back(std::move(make));
  return true;
}

std::vector<DialogTestFactory>& AllDialogTests() { return Registered(); }

}  // namespace orv::gui::testing

namespace {

// Qt Test's options that take a value in the next argument.
bool TakesValue(const char* option) {
  for (const char* o : {"-o", "-maxwarnings", "-eventdelay", "-keydelay", "-mousedelay", "-platform"})
    if (std::strcmp(option, o) == 0) return true;
  return false;
}

bool HasSlot(const QObject& test, const char* name) {
  const QMetaObject* meta = test.metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
    if (meta->method(i).name() == QByteArray(name).split(':').first()) return true;
  return false;
}

bool RunsHere(const QObject& test, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      if (TakesValue(argv[i])) ++i;
      continue;
    }
    if (!HasSlot(test, argv[i])) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  int failed = 0;
  for (const auto& make : orv::gui::testing::AllDialogTests()) {
    const std::unique_ptr<QObject> test = make();
    if (!RunsHere(*test, argc, argv)) continue;
    failed += QTest::qExec(test.get(), argc, argv) != 0 ? 1 : 0;
  }
  return failed;
}
