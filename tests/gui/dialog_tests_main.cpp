// The dialog tests' program: every registered Qt Test class in turn, on one
// application object.
#include <QApplication>
#include <QtTest>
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

}  // namespace orv::gui::testing

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  int failed = 0;
  for (const auto& make : orv::gui::testing::Registered()) {
    const std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv);
  }
  return failed;
}
