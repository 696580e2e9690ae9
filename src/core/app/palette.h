#pragma once
// The tool palette: twelve picture buttons in six rows of two at the top left
// of the main window. It shows which tool is current, greys the buttons whose
// commands cannot be used and turns a press into a command. This is its model;
// the window paints it, reports clicks through ClickButton and sends the
// notification command with the click's code.
//
// Button b sits in row b / 2, column b % 2:
//
//   0 deselect all (501)   1 select tool (502)
//   2 zoom back (503)      3 zoom tool (505)
//   4 male (124)           5 female (114)
//   6 engrave (113)        7 cleanout (104)
//   8 drill (110)          9 move tool (506)
//  10 horizontal cutline   11 move cutline (152)
//     (121)

namespace orv {

inline constexpr int kPaletteRows = 6;
inline constexpr int kPaletteColumns = 2;
inline constexpr int kPaletteButtonCount = kPaletteRows * kPaletteColumns;

// The command number under which the palette window reports a click, and the
// codes of its report that choose a button (a click and a double click).
inline constexpr int kPaletteNotification = 1111;
inline constexpr int kPaletteCodeClick = 1;
inline constexpr int kPaletteCodeDoubleClick = 3;

// 104, 110, 113, 114, 121, 124, 152 and 501 to 506.
bool IsPaletteCommand(int command);
// The interaction states of cutline work: placing (121), moving (152) and
// dragging a row or a column cutline (1, 2).
bool IsCutlineState(int interactionState);

// The command of a button (0 outside 0..11).
int PaletteButtonCommand(int button);
// The button that shows a command pressed, or -1. 504 has none.
int PaletteButtonOf(int command);
// The button a command greys or enables, or -1. Zoom back answers to both
// 503 and 504; the select and zoom tools are never greyed.
int PaletteGreyedButtonOf(int command);
// The picture of a button: resources/icons/<name>.svg.
const char* PaletteIconName(int button);

// What becomes of a command that went through the palette.
enum class PaletteRoute {
  kCarryOut,          // run it as if chosen from the menu
  kBackToSelect,      // a second press of the current zoom or move tool: leave it
  kLeaveCutlineTool,  // the current cutline tool's own command: repaint the art
                      // window and go back to the select tool
  kIgnored,           // not taken; nothing else happens
};

class Palette {
 public:
  // As the window is created: nothing pressed, no current command, every
  // button that can be greyed grey until the program's state enables it.
  Palette();

  // Shows the command's button pressed (releasing the one before) and makes
  // the command current; a command without a button only becomes current.
  void PressPaletteButton(int command);
  int CurrentPaletteCommand() const { return current_; }
  // The command when it has a button, which becomes current; otherwise 0,
  // and the current command's button is shown pressed again. Every button is
  // taken, greyed or not: a greyed one cannot be clicked, and whether a key
  // may run its command is the menu's rule.
  int AcceptPaletteCommand(int command);
  void EnablePaletteButton(int command, bool on);
  // The command a notification chooses, or -1: codes 1 and 3 choose the
  // pressed button's command, or the current command when none is pressed.
  int PaletteChoice(int notificationCode) const;

  // The buttons that follow the selection (501, 506 and the five tool-path
  // dialogs), the open document (the two cutline tools) and the zoom history.
  void SetSelectionButtons(bool hasSelection);
  void SetPanelButtons(bool documentOpen);
  void SetZoomBackButton(bool hasPreviousView);

  // Every command with a palette button (or the command of a notification)
  // goes through here first, except in help mode, which shows the command's
  // topic instead. In the cutline states only the current cutline tool's own
  // command is taken, and it leaves the tool; every other command is ignored.
  // Elsewhere a palette command is accepted (504 is not: it has no button),
  // and pressing the zoom or move tool while it is current leaves it. The
  // select tool's button is shown pressed whenever the result goes back to it.
  // Other commands are carried out untouched.
  PaletteRoute RouteCommand(int command, int interactionState);

  // What the window shows.
  int PressedButton() const { return pressed_; }  // -1: none
  bool IsButtonEnabled(int button) const;
  // The window's own answer to a click: an enabled button is shown pressed
  // and true says to send the notification; a greyed one does nothing.
  bool ClickButton(int button);

 private:
  void ShowPressed(int button);

  int current_ = 0;
  int pressed_ = -1;
  bool enabled_[kPaletteButtonCount] = {};
};

}  // namespace orv
