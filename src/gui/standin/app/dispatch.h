#pragma once
// STAND-IN until the core's dispatcher lands: Open and Redraw only.
// Delete with this folder once src/core/app/dispatch.h exists.

namespace orv {

struct Session;

void DispatchCommand(Session& session, int command, int parameter);
void MenuOpening(Session& session, int menuIndex);
// The window is closing: false keeps it open.
bool CloseRequested(Session& session);

}  // namespace orv
