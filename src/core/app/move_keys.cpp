#include "app/move_keys.h"

#include "edit/edit_state.h"

namespace orv {

namespace {

// The cutline tools (placing, moving, dragging either way) and the state
// before the first document.
constexpr int kDraggingCutlineX = 1;
constexpr int kDraggingCutlineY = 2;
constexpr int kPlacingCutlines = 121;
constexpr int kMovingCutline = 152;
constexpr int kBeforeFirstDocument = 130;

void Turn(MoveTransform& t, int degrees) {
  t.angleDegrees += degrees;
  if (degrees > 0 && t.angleDegrees > 360) t.angleDegrees -= 360;
}

}  // namespace

bool MoveKeysTakenIn(int state) {
  switch (state) {
    case kDraggingCutlineX:
    case kDraggingCutlineY:
    case kPlacingCutlines:
    case kMovingCutline:
    case kBeforeFirstDocument:
      return false;
    default:
      return true;
  }
}

bool ApplyMoveKey(MoveTransform& t, char c) {
  switch (c) {
    case 'x':
    case 'X':
      t.xFactor = -t.xFactor;
      return true;
    case 'y':
    case 'Y':
      t.yFactor = -t.yFactor;
      return true;
    case '1':
      Turn(t, 1);
      return true;
    case '2':
      Turn(t, -1);
      return true;
    case '3':
      Turn(t, 30);
      return true;
    case '4':
      Turn(t, -30);
      return true;
    case '9':
      Turn(t, 90);
      return true;
    case '0':
      Turn(t, -90);
      return true;
    case '&':
      t.current = {t.lastMouse.x, t.lastMouse.y + 1};
      return true;
    case '\'':
      t.current = {t.lastMouse.x + 1, t.lastMouse.y};
      return true;
    default:
      return false;
  }
}

bool TypeMoveKey(MoveTransform& t, EditState& edit, int interactionState, char c) {
  if (!MoveKeysTakenIn(interactionState) || !ApplyMoveKey(t, c)) return false;
  edit.repaintRequested = true;
  return true;
}

}  // namespace orv
