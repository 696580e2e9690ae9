#pragma once
// The editing model shared by every undoable command: committing the edits
// since the last command, and refreshing extents and layout after them.
#include "shell/session.h"

namespace orv {

// Recomputes the design extents from the live records of both lists and then
// the job layout. Leaves the extents as they are when nothing is live.
void RecomputeExtentsAndLayout(Session& session);

// Makes every record committed or frees it: purges deleted records and empty
// groups, clears the new flags, drops the groups' saved member lists; then
// refreshes extents and layout, or marks the layout stale when zoomed.
void Commit(Session& session);

}  // namespace orv
