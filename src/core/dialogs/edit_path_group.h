#pragma once
// Re-opening a run: a double click on a tool path shows its group's
// parameter dialog in current mode, and what the dialog returns is done to
// the group's paths by the generation driver.
#include <functional>

#include "dialogs/parameter_dialogs.h"

namespace orv {

struct Document;
struct EditState;
struct Program;
class Services;

// Shows a dialog and returns how it ended (Cancel, Generate with the run's
// parameters, or Delete).
using ParamDialogRunner = std::function<ParamDialogOutcome(ParameterDialog&)>;

// A double click on a tool path: its group's dialog in current mode, then
// the group's paths are regenerated (only when something that shapes them
// changed; otherwise the group just takes the new parameters), left alone,
// or deleted. Returns the dialog's result (kCancel when there was no dialog
// for the path).
ParamDialogResult EditPathGroup(Document& doc, EditState& edit, Services& services, Program& program,
                                ObjectHandle path, const ParamDialogRunner& runDialog);

}  // namespace orv
