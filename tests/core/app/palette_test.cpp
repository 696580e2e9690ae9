#include "app/palette.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace orv {
namespace {

std::set<int> EnabledButtons(const Palette& p) {
  std::set<int> on;
  for (int b = 0; b < kPaletteButtonCount; ++b) {
    if (p.IsButtonEnabled(b)) on.insert(b);
  }
  return on;
}

TEST(PaletteButtons, EachButtonHasItsCommandAndPicture) {
  struct Row {
    int button, command;
    const char* icon;
  };
  const Row rows[] = {
      {0, 501, "deselect_all"},
      {1, 502, "select_tool"},
      {2, 503, "zoom_back"},
      {3, 505, "zoom_tool"},
      {4, 124, "male"},
      {5, 114, "female"},
      {6, 113, "engrave"},
      {7, 104, "cleanout"},
      {8, 110, "drill"},
      {9, 506, "move_tool"},
      {10, 121, "horizontal_cutline"},
      {11, 152, "move_cutline"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button);
    EXPECT_EQ(PaletteButtonCommand(r.button), r.command);
    EXPECT_EQ(PaletteButtonOf(r.command), r.button);
    EXPECT_STREQ(PaletteIconName(r.button), r.icon);
  }
  EXPECT_EQ(PaletteButtonOf(504), -1);
  EXPECT_EQ(PaletteButtonCommand(12), 0);
  EXPECT_EQ(PaletteButtonCommand(-1), 0);
}

TEST(PaletteButtons, PaletteCommandsAreExactlyTheButtonsAndZoomBackAll) {
  const std::set<int> expected = {104, 110, 113, 114, 121, 124, 152, 501, 502, 503, 504, 505, 506};
  for (int c = -2; c < 2000; ++c) {
    EXPECT_EQ(IsPaletteCommand(c), expected.count(c) == 1) << c;
  }
}

TEST(PaletteButtons, EveryPictureIsASquareIconInTheResources) {
  for (int b = 0; b < kPaletteButtonCount; ++b) {
    const std::string path = std::string(ORVANE_SOURCE_DIR "/resources/icons/") + PaletteIconName(b) + ".svg";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string::npos) << path;
  }
}

TEST(PaletteEnable, EachCommandGreysItsOwnButton) {
  const struct {
    int command, button;
  } rows[] = {{501, 0}, {503, 2}, {504, 2}, {124, 4},  {114, 5}, {113, 6},
              {104, 7}, {110, 8}, {506, 9}, {121, 10}, {152, 11}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    Palette p;
    p.EnablePaletteButton(r.command, true);
    EXPECT_EQ(EnabledButtons(p), (std::set<int>{1, 3, r.button}));
    p.EnablePaletteButton(r.command, false);
    EXPECT_EQ(EnabledButtons(p), (std::set<int>{1, 3}));
  }
}

TEST(PaletteEnable, SelectAndZoomToolsAndOtherCommandsHaveNoButtonToGrey) {
  for (int c : {502, 505, 130, 149, 508, 0, 1111}) {
    Palette p;
    p.EnablePaletteButton(c, false);
    p.EnablePaletteButton(c, true);
    EXPECT_EQ(EnabledButtons(p), (std::set<int>{1, 3})) << c;
  }
}

TEST(PaletteEnable, ToolPathDeselectAndMoveButtonsFollowTheSelection) {
  Palette p;
  p.SetPanelButtons(true);
  p.SetSelectionButtons(true);
  EXPECT_EQ(EnabledButtons(p), (std::set<int>{0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  p.SetSelectionButtons(false);
  EXPECT_EQ(EnabledButtons(p), (std::set<int>{1, 3, 10, 11}));
  p.SetPanelButtons(false);
  EXPECT_EQ(EnabledButtons(p), (std::set<int>{1, 3}));
}

TEST(PaletteEnable, ZoomBackIsGreyAtStartEnabledByAZoomGreyWhenTheHistoryEmpties) {
  Palette p;
  EXPECT_FALSE(p.IsButtonEnabled(2));
  p.SetZoomBackButton(true);
  EXPECT_TRUE(p.IsButtonEnabled(2));
  p.SetZoomBackButton(false);
  EXPECT_FALSE(p.IsButtonEnabled(2));
}

TEST(PalettePress, PressShowsTheButtonAndMakesTheCommandCurrent) {
  Palette p;
  EXPECT_EQ(p.PressedButton(), -1);
  EXPECT_EQ(p.CurrentPaletteCommand(), 0);
  p.PressPaletteButton(505);
  EXPECT_EQ(p.PressedButton(), 3);
  EXPECT_EQ(p.CurrentPaletteCommand(), 505);
  // Without a button of its own the command only becomes current.
  p.PressPaletteButton(504);
  EXPECT_EQ(p.PressedButton(), 3);
  EXPECT_EQ(p.CurrentPaletteCommand(), 504);
}

TEST(PaletteAccept, ACommandWithAButtonBecomesCurrentEvenWhenGreyed) {
  Palette p;
  p.PressPaletteButton(502);
  ASSERT_FALSE(p.IsButtonEnabled(6));
  EXPECT_EQ(p.AcceptPaletteCommand(113), 113);
  EXPECT_EQ(p.CurrentPaletteCommand(), 113);
}

TEST(PaletteAccept, ZoomBackAllHasNoButtonAndTheToolInUseIsPressedAgain) {
  Palette p;
  p.SetZoomBackButton(true);
  p.PressPaletteButton(505);
  ASSERT_TRUE(p.ClickButton(2));  // the window shows the zoom-back button down
  EXPECT_EQ(p.AcceptPaletteCommand(504), 0);
  EXPECT_EQ(p.PressedButton(), 3);
  EXPECT_EQ(p.CurrentPaletteCommand(), 505);
}

TEST(PaletteChoice, OnlyClickCodesChooseAndNoPressedButtonGivesTheCurrentCommand) {
  Palette p;
  p.AcceptPaletteCommand(506);  // current, but no button shown yet
  for (int code : {-1, 0, 2, 4, 5}) EXPECT_EQ(p.PaletteChoice(code), -1) << code;
  EXPECT_EQ(p.PaletteChoice(kPaletteCodeClick), 506);
  EXPECT_EQ(p.PaletteChoice(kPaletteCodeDoubleClick), 506);
  p.SetSelectionButtons(true);
  ASSERT_TRUE(p.ClickButton(7));
  EXPECT_EQ(p.PaletteChoice(kPaletteCodeClick), 104);
  EXPECT_EQ(p.PaletteChoice(kPaletteCodeDoubleClick), 104);
}

TEST(PaletteChoice, AGreyedButtonCannotBeClicked) {
  Palette p;
  p.PressPaletteButton(502);
  EXPECT_FALSE(p.ClickButton(4));
  EXPECT_FALSE(p.ClickButton(12));
  EXPECT_EQ(p.PressedButton(), 1);
  EXPECT_EQ(p.PaletteChoice(kPaletteCodeClick), 502);
}

// The interaction state, the command, and what the palette makes of it.
struct RouteCase {
  int state;
  int command;
  PaletteRoute route;
  int currentAfter;
  int pressedAfter;
};

class PaletteRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PaletteRouteTest, RoutesTheCommandAndShowsTheToolInUse) {
  const RouteCase& c = GetParam();
  Palette p;
  // The palette follows the state; while a cutline is dragged (1) it shows
  // the cutline placing tool.
  p.PressPaletteButton(c.state == 1 ? 121 : c.state);
  EXPECT_EQ(p.RouteCommand(c.command, c.state), c.route);
  EXPECT_EQ(p.CurrentPaletteCommand(), c.currentAfter);
  EXPECT_EQ(p.PressedButton(), c.pressedAfter);
}

constexpr PaletteRoute kCarry = PaletteRoute::kCarryOut;
constexpr PaletteRoute kBack = PaletteRoute::kBackToSelect;
constexpr PaletteRoute kLeave = PaletteRoute::kLeaveCutlineTool;
constexpr PaletteRoute kIgnore = PaletteRoute::kIgnored;

INSTANTIATE_TEST_SUITE_P(States, PaletteRouteTest,
                         ::testing::Values(
                             // The select tool takes up any tool; the select button stays shown
                             // until the command itself presses its button.
                             RouteCase{502, 505, kCarry, 505, 1}, RouteCase{502, 506, kCarry, 506, 1},
                             RouteCase{502, 113, kCarry, 113, 1}, RouteCase{502, 501, kCarry, 501, 1},
                             RouteCase{502, 502, kCarry, 502, 1}, RouteCase{502, 503, kCarry, 503, 1},
                             RouteCase{502, 121, kCarry, 121, 1}, RouteCase{130, 505, kCarry, 505, -1},
                             RouteCase{151, 152, kCarry, 152, -1},
                             // A second press of the zoom or move tool leaves it; the other one is
                             // taken up instead.
                             RouteCase{505, 505, kBack, 502, 1}, RouteCase{506, 506, kBack, 502, 1},
                             RouteCase{505, 506, kCarry, 506, 3}, RouteCase{506, 505, kCarry, 505, 9},
                             // Zoom back all has no button: nothing is carried out.
                             RouteCase{502, 504, kIgnore, 502, 1}, RouteCase{505, 504, kIgnore, 505, 3},
                             // Commands without a button pass by the palette.
                             RouteCase{502, 130, kCarry, 502, 1}, RouteCase{505, 149, kCarry, 505, 3},
                             // Cutline work takes only its own tool's command, which leaves it.
                             RouteCase{121, 121, kLeave, 502, 1}, RouteCase{152, 152, kLeave, 502, 1},
                             RouteCase{121, 152, kIgnore, 121, 10}, RouteCase{152, 121, kIgnore, 152, 11},
                             RouteCase{121, 505, kIgnore, 121, 10}, RouteCase{152, 502, kIgnore, 152, 11},
                             RouteCase{121, 504, kIgnore, 121, 10}, RouteCase{121, 130, kIgnore, 121, 10},
                             RouteCase{1, 121, kIgnore, 121, 10}, RouteCase{1, 152, kIgnore, 121, 10},
                             RouteCase{1, 1, kIgnore, 121, 10}));

TEST(PaletteRoute, AClickOnAnotherButtonDuringCutlineWorkIsUndone) {
  Palette p;
  p.SetSelectionButtons(true);
  p.PressPaletteButton(152);
  ASSERT_TRUE(p.ClickButton(6));
  EXPECT_EQ(p.RouteCommand(p.PaletteChoice(kPaletteCodeClick), 152), PaletteRoute::kIgnored);
  EXPECT_EQ(p.PressedButton(), 11);
  EXPECT_EQ(p.CurrentPaletteCommand(), 152);
}

TEST(PaletteRoute, ClickingTheZoomToolTwiceEntersAndLeavesIt) {
  Palette p;
  p.PressPaletteButton(502);
  ASSERT_TRUE(p.ClickButton(3));
  ASSERT_EQ(p.RouteCommand(p.PaletteChoice(kPaletteCodeClick), 502), PaletteRoute::kCarryOut);
  p.PressPaletteButton(505);  // the zoom tool is taken up
  ASSERT_TRUE(p.ClickButton(3));
  EXPECT_EQ(p.RouteCommand(p.PaletteChoice(kPaletteCodeClick), 505), PaletteRoute::kBackToSelect);
  EXPECT_EQ(p.PressedButton(), 1);
  EXPECT_EQ(p.CurrentPaletteCommand(), 502);
}

}  // namespace
}  // namespace orv
