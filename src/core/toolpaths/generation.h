#pragma once
// The generation driver: turns a parameter dialog's Generate into tool paths.
// A new run makes a group for the selected shapes; re-opening a path's group
// regenerates its paths in place, keeps them, or deletes them. Engrave paths
// and the male and female contour passes are made here; cleanout and drill
// have their own generators, called from here.
//
// Depths, feeds and plunge speeds are not applied to the paths: they stay in
// the group's copy of the parameters until the job is output.
#include <functional>

#include "dialogs/parameter_dialogs.h"
#include "settings/toolpath_params.h"
#include "base/handle_heap.h"
#include "app/session.h"

namespace orv {

// The run itself, for the kind in session.generationParams: a new run works on
// the selected shapes, a re-run on the members of the group being edited
// (generationParams names its member list). 1 on success, 0 when there was
// nothing to work on, no tool, or the offset engine failed (its message
// shown; earlier paths untouched). A run that runs out of handles or memory
// is taken back whole and says so (TakeBackShortRun).
int RunGeneration(Session& session, bool newRun);

// The menu command after a default-mode dialog returned Generate: commit,
// run, reverse the new paths where the kind's climb-milling rule asks for
// it, deselect everything, and make the run the command Undo takes back.
// Returns RunGeneration's result.
int GenerateNew(Session& session);

// Shows a dialog and returns how it ended (Cancel, Generate or Delete).
using ParamDialogRunner = std::function<ParamDialogResult(ParameterDialog&)>;

// A double click on a tool path: its group's dialog in current mode, then
// the group's paths are regenerated (only when something that shapes them
// changed; otherwise the group just takes the new parameters), left alone,
// or deleted. Returns the dialog's result (kCancel when there was no dialog
// for the path).
ParamDialogResult EditPathGroup(Session& session, ObjectHandle path, const ParamDialogRunner& runDialog);

// Whether `next` differs from the group's record in anything that shapes the
// paths, or the group has lost a member shape.
bool ParamsNeedRegeneration(const HandleHeap& heap, ObjectHandle group, const ToolpathParams& next);

// Reverses the travel direction of every record of a zero-terminated list
// that is new since the last commit.
void ReverseNewPaths(HandleHeap& heap, ObjectHandle list);

// Clears the work mark the offset engine leaves on the records it processed.
void ClearWorkMarks(HandleHeap& heap, ObjectHandle list);

// The commit step of every editing command, with the extents and layout
// refresh (deferred while the view is zoomed).
void CommitEdits(Session& session);

// The menu command that starts a kind's dialog (113, 124, 114, 104, 110),
// which Undo names; 0 for another kind.
int MenuCommandOfKind(int kind);

}  // namespace orv
