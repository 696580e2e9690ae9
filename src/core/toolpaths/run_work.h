#pragma once
// The group and the work list of one generation run, shared by the driver and
// the cleanout and drill generators: a new run makes a group for the selected
// shapes, a re-run works on the live members of the group being edited.
#include "model/object_lists.h"
#include "shell/session.h"

namespace orv {

struct RunWork {
  bool newRun = true;
  ObjectHandle group = 0;
  ObjectHandle list = 0;  // the shapes to work on
  bool filtered = false;  // list is a re-run's own list of the live members
};

// False when there is nothing to work on: no live shape, no tool (a basic
// tool size that is not positive), no selected shape (new run; the new group then stays
// without paths until the next commit drops it), or no live member of the
// group whose member list session.generationParams names (re-run); also when
// memory ran short. A new run's group takes session.generationParams, and
// generationParams then names the run's member list.
bool BeginRunWork(Session& session, bool newRun, RunWork& work);

// Success: the group takes the member list; a filtered list is freed.
void FinishRunWork(Session& session, RunWork& work);

// Failure: a new run's member list goes, and neither the group nor
// generationParams keeps naming it.
void AbandonRunWork(Session& session, RunWork& work);

}  // namespace orv
