#include "app/dispatch.h"

#include "app/document_open.h"
#include "app/session.h"

namespace orv {

void DispatchCommand(Session& s, const CommandHooks& hooks, int command, int) {
  switch (command) {
    case cmd::kOpen:
      OpenDocument(s);
      break;
    case cmd::kRedraw:
      s.shell.repaintRequested = true;
      break;
    case cmd::kAbout:
      if (hooks.ui.aboutBox) hooks.ui.aboutBox();
      break;
    default:
      break;
  }
}

std::optional<std::pair<int, int>> TakePostedCommand(Session& s) {
  std::vector<int>& posted = s.shell.postedCommands;
  if (posted.empty()) return std::nullopt;
  const int command = posted.front();
  posted.erase(posted.begin());
  return std::pair{command, 0};
}

bool AskToSaveChanges(Session&) { return true; }
void OnMenuOpened(Session&, MainMenu) {}
void OnMenuBarActivated(Session&) {}

}  // namespace orv
