#pragma once
// The material rectangle of "Use Material": a path record of the material's
// size, its corner half an inch below and left of the design.
#include "edit/edit_state.h"
#include "model/document.h"

namespace orv {

// Rebuilds the material rectangle (on) or removes it (off), and the extents.
void BuildMaterialBox(Document& doc, EditState& edit, bool on);

}  // namespace orv
