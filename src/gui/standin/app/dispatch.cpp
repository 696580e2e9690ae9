#include "app/dispatch.h"

#include "app/document_open.h"
#include "app/session.h"

namespace orv {

void DispatchCommand(Session& s, int command, int) {
  switch (command) {
    case cmd::kOpen:
      OpenDocument(s);
      break;
    case 138:
      s.shell.repaintRequested = true;
      break;
    default:
      break;
  }
}

void MenuOpening(Session&, int) {}

bool CloseRequested(Session& s) {
  if (s.settingsWritable) WriteExitSettings(s.settings, s.prog, s.mode, s.shell.currentDir);
  return true;
}

}  // namespace orv
