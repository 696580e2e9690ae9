// orvane: the desktop program.
#include <QApplication>
#include <cstdio>

#include "base/fp_fault.h"
#include "base/guarded_io.h"
#include "gui_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  orv::gui::GuiArguments arguments = orv::gui::SplitGuiArguments(QApplication::arguments());
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "orvane: %s\n", arguments.error.c_str());
    return 2;
  }
  orv::IgnoreFileSizeSignal();
  // No trap is switched on; the handler names a fault instead of a bare crash.
  if (!orv::InstallFpFaultHandler())
    std::fprintf(stderr, "orvane: Fatal Error: Couldn't Install Signal Handler\n");
  orv::gui::GuiProgram program(std::move(arguments));
  if (!program.Start()) return 1;
  return QApplication::exec();
}
