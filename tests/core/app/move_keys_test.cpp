#include "app/move_keys.h"

#include <gtest/gtest.h>

#include "edit/edit_state.h"

namespace orv {
namespace {

TEST(MoveKeys, TurnsUpWrapPastAFullTurnAndDownNever) {
  struct Case {
    int angle;
    char key;
    int expected;
  };
  for (const Case c :
       {Case{0, '2', -1}, Case{300, '9', 30}, Case{0, '1', 1}, Case{360, '1', 1}, Case{270, '9', 360},
        Case{350, '3', 20}, Case{331, '3', 1}, Case{10, '4', -20}, Case{0, '0', -90}, Case{-90, '0', -180},
        Case{-350, '4', -380}, Case{-1, '1', 0}, Case{400, '2', 399}}) {
    MoveTransform t;
    t.angleDegrees = c.angle;
    EXPECT_TRUE(ApplyMoveKey(t, c.key));
    EXPECT_EQ(t.angleDegrees, c.expected) << c.angle << " " << c.key;
  }
}

TEST(MoveKeys, LettersMirrorEitherWayInEitherCase) {
  MoveTransform t;
  ASSERT_TRUE(ApplyMoveKey(t, 'x'));
  EXPECT_EQ(t.xFactor, -1);
  EXPECT_EQ(t.yFactor, 1);
  ApplyMoveKey(t, 'X');
  EXPECT_EQ(t.xFactor, 1);
  ApplyMoveKey(t, 'Y');
  EXPECT_EQ(t.yFactor, -1);
  ApplyMoveKey(t, 'y');
  EXPECT_EQ(t.yFactor, 1);
  EXPECT_EQ(t.angleDegrees, 0);
}

TEST(MoveKeys, NudgesPutTheCurrentPointOnePixelFromTheMouse) {
  MoveTransform t;
  t.press = {5, 6};
  t.current = {100, 100};
  t.lastMouse = {40, 50};
  ASSERT_TRUE(ApplyMoveKey(t, '&'));
  EXPECT_EQ(t.current, (PixelPoint{40, 51}));
  // From the mouse again, not from the point the last nudge made.
  ASSERT_TRUE(ApplyMoveKey(t, '\''));
  EXPECT_EQ(t.current, (PixelPoint{41, 50}));
  EXPECT_EQ(t.press, (PixelPoint{5, 6}));
}

TEST(MoveKeys, OtherCharactersChangeNothing) {
  for (char c : {'a', '5', '8', ' ', 'z', '\r'}) {
    MoveTransform t;
    EXPECT_FALSE(ApplyMoveKey(t, c)) << c;
    EXPECT_EQ(t.angleDegrees, 0);
    EXPECT_EQ(t.xFactor, 1);
    EXPECT_EQ(t.current, PixelPoint{});
  }
}

TEST(MoveKeys, TypedKeysRepaintExceptInTheCutlineStatesAndBeforeTheFirstDocument) {
  for (int state : {502, 505, 506, 151}) {
    MoveTransform t;
    EditState edit;
    EXPECT_TRUE(TypeMoveKey(t, edit, state, '9')) << state;
    EXPECT_EQ(t.angleDegrees, 90);
    EXPECT_TRUE(edit.repaintRequested);
  }
  for (int state : {1, 2, 121, 152, 130}) {
    MoveTransform t;
    EditState edit;
    EXPECT_FALSE(TypeMoveKey(t, edit, state, '9')) << state;
    EXPECT_EQ(t.angleDegrees, 0);
    EXPECT_FALSE(edit.repaintRequested);
  }
  MoveTransform t;
  EditState edit;
  EXPECT_FALSE(TypeMoveKey(t, edit, 506, 'q'));
  EXPECT_FALSE(edit.repaintRequested);
}

}  // namespace
}  // namespace orv
