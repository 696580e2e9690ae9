#pragma once
// One program runs the test classes of all the dialogs: each file registers
// its class with a DialogTest<T> at namespace scope.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace orv::gui {

using DialogTestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<DialogTestFactory>& DialogTests();

template <class T>
struct DialogTest {
  DialogTest() {
    DialogTests().push_back([] { return std::make_unique<T>(); });
  }
};

}  // namespace orv::gui
