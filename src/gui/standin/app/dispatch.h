#pragma once
// STAND-IN for the core's dispatcher (src/core/app/dispatch.h of the
// dispatcher's branch): the declarations the desktop program uses, with Open,
// Redraw and About only. Built only while the core has none; delete this
// folder's dispatch.* once it is merged.
#include <functional>
#include <optional>
#include <utility>

namespace orv {

struct Session;

namespace cmd {
inline constexpr int kAbout = 101;
inline constexpr int kRedraw = 138;
}  // namespace cmd

struct CommandUi {
  std::function<void()> aboutBox;
  std::function<void(int topic)> showHelp;
};

struct PaletteHooks {
  std::function<int(int command)> accept;
  std::function<void(int command)> press;
  std::function<void(int command, bool on)> enable;
  std::function<int(int notification)> choice;
};

struct CommandHooks {
  CommandUi ui;
  PaletteHooks palette;
};

void DispatchCommand(Session& session, const CommandHooks& hooks, int command, int param = 0);
std::optional<std::pair<int, int>> TakePostedCommand(Session& session);
bool AskToSaveChanges(Session& session);

enum class MainMenu { kFile, kEdit, kToolPaths, kSetup, kHelp };
void OnMenuOpened(Session& session, MainMenu menu);
void OnMenuBarActivated(Session& session);

}  // namespace orv
