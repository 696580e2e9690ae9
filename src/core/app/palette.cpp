#include "app/palette.h"

#include <algorithm>

#include "base/menu_state.h"

namespace orv {
namespace {

constexpr int kDeselectAll = 501;
constexpr int kSelectTool = 502;
constexpr int kZoomBack = 503;
constexpr int kZoomBackAll = 504;  // shown on the zoom-back button, never pressed

struct Button {
  int command;
  const char* icon;
};

constexpr Button kButtons[kPaletteButtonCount] = {
    {kDeselectAll, "deselect_all"},
    {kSelectTool, "select_tool"},
    {kZoomBack, "zoom_back"},
    {cmd::kZoomView, "zoom_tool"},
    {cmd::kMale, "male"},
    {cmd::kFemale, "female"},
    {cmd::kEngrave, "engrave"},
    {cmd::kCleanout, "cleanout"},
    {cmd::kDrill, "drill"},
    {cmd::kMoveTool, "move_tool"},
    {cmd::kHorizontalCutline, "horizontal_cutline"},
    {cmd::kCutlinePanels, "move_cutline"},
};

bool ValidButton(int button) { return button >= 0 && button < kPaletteButtonCount; }

}  // namespace

bool IsPaletteCommand(int command) {
  switch (command) {
    case cmd::kCleanout:
    case cmd::kDrill:
    case cmd::kEngrave:
    case cmd::kFemale:
    case cmd::kHorizontalCutline:
    case cmd::kMale:
    case cmd::kCutlinePanels:
      return true;
    default:
      return command >= kDeselectAll && command <= cmd::kMoveTool;
  }
}

bool IsCutlineState(int interactionState) {
  return interactionState == 1 || interactionState == 2 || interactionState == cmd::kHorizontalCutline ||
         interactionState == cmd::kCutlinePanels;
}

int PaletteButtonCommand(int button) { return ValidButton(button) ? kButtons[button].command : 0; }

int PaletteButtonOf(int command) {
  const auto* b = std::find_if(std::begin(kButtons), std::end(kButtons),
                               [command](const Button& button) { return button.command == command; });
  return b == std::end(kButtons) ? -1 : static_cast<int>(b - std::begin(kButtons));
}

int PaletteGreyedButtonOf(int command) {
  if (command == kZoomBackAll) return PaletteButtonOf(kZoomBack);
  // The select and zoom tools can always be taken up.
  if (command == kSelectTool || command == cmd::kZoomView) return -1;
  return PaletteButtonOf(command);
}

const char* PaletteIconName(int button) { return ValidButton(button) ? kButtons[button].icon : ""; }

Palette::Palette() {
  for (int b = 0; b < kPaletteButtonCount; ++b) enabled_[b] = PaletteGreyedButtonOf(kButtons[b].command) < 0;
}

void Palette::ShowPressed(int button) {
  if (ValidButton(button)) pressed_ = button;
}

void Palette::PressPaletteButton(int command) {
  ShowPressed(PaletteButtonOf(command));
  current_ = command;
}

int Palette::AcceptPaletteCommand(int command) {
  if (PaletteButtonOf(command) < 0) {
    // A window that pressed a button on its own shows the tool in use again.
    ShowPressed(PaletteButtonOf(current_));
    return 0;
  }
  current_ = command;
  return command;
}

void Palette::EnablePaletteButton(int command, bool on) {
  const int button = PaletteGreyedButtonOf(command);
  if (button >= 0) enabled_[button] = on;
}

int Palette::PaletteChoice(int notificationCode) const {
  if (notificationCode != kPaletteCodeClick && notificationCode != kPaletteCodeDoubleClick) return -1;
  return pressed_ < 0 ? current_ : kButtons[pressed_].command;
}

void Palette::SetSelectionButtons(bool hasSelection) {
  for (int c :
       {kDeselectAll, cmd::kMoveTool, cmd::kMale, cmd::kFemale, cmd::kEngrave, cmd::kCleanout, cmd::kDrill}) {
    EnablePaletteButton(c, hasSelection);
  }
}

void Palette::SetPanelButtons(bool documentOpen) {
  EnablePaletteButton(cmd::kHorizontalCutline, documentOpen);
  EnablePaletteButton(cmd::kCutlinePanels, documentOpen);
}

void Palette::SetZoomBackButton(bool hasPreviousView) { EnablePaletteButton(kZoomBack, hasPreviousView); }

PaletteRoute Palette::RouteCommand(int command, int interactionState) {
  if (IsCutlineState(interactionState)) {
    if (IsPaletteCommand(command) && command == interactionState) {
      PressPaletteButton(kSelectTool);
      return PaletteRoute::kLeaveCutlineTool;
    }
    // A click on another button must not stay shown while the cutline tool works.
    ShowPressed(PaletteButtonOf(current_));
    return PaletteRoute::kIgnored;
  }
  if (!IsPaletteCommand(command)) return PaletteRoute::kCarryOut;
  if (AcceptPaletteCommand(command) == 0) return PaletteRoute::kIgnored;
  const bool toggledTool = command == cmd::kZoomView || command == cmd::kMoveTool;
  if (toggledTool && command == interactionState) {
    PressPaletteButton(kSelectTool);
    return PaletteRoute::kBackToSelect;
  }
  return PaletteRoute::kCarryOut;
}

bool Palette::IsButtonEnabled(int button) const { return ValidButton(button) && enabled_[button]; }

bool Palette::ClickButton(int button) {
  if (!IsButtonEnabled(button)) return false;
  pressed_ = button;
  return true;
}

}  // namespace orv
