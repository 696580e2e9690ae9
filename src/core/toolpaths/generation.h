#pragma once
// The generation driver: turns the parameters of a run into tool paths. A
// new run makes a group for the selected shapes; re-opening a path's group
// regenerates its paths in place, keeps them, or deletes them. Engrave paths
// and the male and female contour passes are made here; cleanout and drill
// have their own generators, called from here.
//
// Depths, feeds and plunge speeds are not applied to the paths: they stay in
// the group's copy of the parameters until the job is output.
#include "base/handle_heap.h"
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
struct EditState;
struct ProgramSettings;
class Services;

// The run itself, for the kind in `params`: a new run works on the selected
// shapes, a re-run on the members of the group being edited (`params` names
// its member list; a new run's list is named there afterwards). 1 on
// success, 0 when there was nothing to work on, no tool, or the offset
// engine failed (its message shown; earlier paths untouched). A run that
// runs out of handles or memory is taken back whole and says so
// (TakeBackShortRun).
int RunGeneration(Document& doc, EditState& edit, Services& services, const ProgramSettings& settings,
                  ToolpathParams& params, bool newRun);

// The menu command after a default-mode dialog returned Generate with
// `params`: commit, run, reverse the new paths where the kind's
// climb-milling rule asks for it, deselect everything, and make the run the
// command Undo takes back. Returns RunGeneration's result.
int GenerateNew(Document& doc, EditState& edit, Services& services, const ProgramSettings& settings,
                ToolpathParams& params);

// The steps of a double click on a tool path around its group's dialog.
// First: everything is deselected and the path's group highlighted; returns
// the group, or 0 (menus refreshed) when the path belongs to no group of the
// document.
ObjectHandle HighlightGroupOfPath(Document& doc, EditState& edit, ObjectHandle path);
// The dialog returned Generate with `params`: the group's paths are
// regenerated when something that shapes them changed; otherwise the group
// just takes the new parameters.
void RegenerateGroup(Document& doc, EditState& edit, Services& services, const ProgramSettings& settings,
                     ObjectHandle group, ToolpathParams params);
// The dialog returned Delete: the group's paths go, as a command Undo takes back.
void DeleteGroupPaths(Document& doc, EditState& edit, ObjectHandle group);
// The dialog was cancelled: the group's highlight goes, nothing else changes.
void UnhighlightGroup(Document& doc, EditState& edit, ObjectHandle group);
// The menu entries that follow the selection, the output paths and the
// changed counter.
void RefreshGenerationMenus(Document& doc, EditState& edit);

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
void CommitEdits(Document& doc, EditState& edit);

// The menu command that starts a kind's dialog (113, 124, 114, 104, 110),
// which Undo names; 0 for another kind.
int MenuCommandOfKind(int kind);

}  // namespace orv
