#pragma once
// The tool table: the router bits the parameter dialogs offer.

namespace orv {

struct Session;

// Adds the tools named by the groups of the open job to the tool table.
// False when the table cannot take them (its message already shown).
bool MergeJobTools(Session& session);

}  // namespace orv
