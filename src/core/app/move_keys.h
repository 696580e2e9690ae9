#pragma once
// The characters typed in the main window that turn, mirror and nudge the
// move tool's transform.
#include "views/move_transform.h"

namespace orv {

struct EditState;

// False while cutlines are worked on and before the first document: typing
// there is no move.
bool MoveKeysTakenIn(int interactionState);

// x/X and y/Y mirror; 1 and 2 turn by +1 and -1 degree, 3 and 4 by +30 and
// -30, 9 and 0 by +90 and -90; an increase past 360 comes back by 360, a
// decrease is left as it is. & puts the current point one pixel below the
// last mouse position, ' one pixel to its right. False for any other
// character.
bool ApplyMoveKey(MoveTransform& transform, char c);

// A character typed in the main window: applied when the state takes move
// keys; the art window repaints after each change. True when it changed.
bool TypeMoveKey(MoveTransform& transform, EditState& edit, int interactionState, char c);

}  // namespace orv
