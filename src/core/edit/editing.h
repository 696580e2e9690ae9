#pragma once
// The editing model shared by every undoable command. Edits work on flags: a
// deleted record stays in its list, hidden, until the next commit, and a
// record added since the commit carries OF_NEW, so Undo can take the document
// back to the last commit (one level of undo).
#include "edit/edit_state.h"
#include "model/document.h"

namespace orv {

class Services;

// Recomputes the design extents from the live records of both lists and then
// the job layout. Leaves the extents as they are when nothing is live.
void RecomputeExtentsAndLayout(Document& doc);

// Makes every record committed or frees it: purges deleted records and empty
// groups, clears the new flags, drops the groups' saved member lists; then
// refreshes extents and layout, or marks the layout stale when zoomed. What
// the last command did can no longer be undone afterwards, so Undo is greyed
// until the caller names its own command.
void Commit(Document& doc, EditState& shell);

// A live selected shape or path exists.
bool HasSelection(const ObjectLists& lists);

// Deletes (by flag) the selected shapes and paths. True when any was selected.
bool DeleteSelection(Document& doc);

// Reverts the flags to the last commit: deleted records come back visible,
// records added since are deleted (a record added and deleted since stays
// gone), groups get the member lists they had. The records it deletes are
// left for the caller to free (UndoCommand does).
void Undo(Document& doc);

// Replaces the selected shapes and paths by selected copies (appended, new)
// and keeps the originals deleted and hidden, so Undo brings them back; used
// when the move tool ends a move. False when memory ran out; the copies made
// so far stay.
bool DuplicateSelection(Document& doc);

// Commands whose effect Undo reverts.
bool IsUndoableCommand(int command);

enum class SelectionEntries { kGreyed, kEnabled, kKept };

// The ending of an undoable edit: selection entries, extents and layout (or
// the deferred relayout flag while the view is zoomed), repaint; `command`
// becomes the last undoable command, Undo is enabled and the document counts
// as changed once more (at most 2).
void EndEdit(Document& doc, EditState& shell, int command, SelectionEntries entries);

// Extents and layout now, or once the view is no longer zoomed.
void RelayoutOrDefer(Document& doc, EditState& shell);

// Delete (105): nothing at all happens without a selection.
bool DeleteCommand(Document& doc, EditState& shell);
// Undo (149): only after an undoable command. After a cut the clipboard is
// emptied first. Frees what the undo deleted, greys Undo, and moves the
// changed counter 1 -> 0 or 0 -> 1 (2 stays 2).
bool UndoCommand(Document& doc, EditState& shell, Services& services);

}  // namespace orv
