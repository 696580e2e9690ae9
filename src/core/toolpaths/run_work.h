#pragma once
// The group and the work list of one generation run, shared by the driver and
// the cleanout and drill generators: a new run makes a group for the selected
// shapes, a re-run works on the live members of the group being edited.
#include "model/object_lists.h"
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
class Services;

struct RunWork {
  bool newRun = true;
  ObjectHandle group = 0;
  ObjectHandle list = 0;  // the shapes to work on
  bool filtered = false;  // list is a re-run's own list of the live members
  // Where the run began: the paths it appends follow firstPath, and the
  // heap's refusal counts tell whether it has since run short.
  uint32_t firstPath = 0;
  size_t handleShortages = 0;
  size_t memoryShortages = 0;
};

// The message of a run that needs more records than a job can hold.
inline constexpr int kRunNeedsTooManyRecordsMessage = 2061;

// False when there is nothing to work on: no live shape, no tool (a basic
// tool size that is not positive), no selected shape (new run; the new group then stays
// without paths until the next commit drops it), or no live member of the
// group whose member list `params` names (re-run); also when memory ran
// short. A new run's group takes `params`, and `params` then names the run's
// member list.
bool BeginRunWork(Document& doc, ToolpathParams& params, bool newRun, RunWork& work);

// Success: the group takes the member list; a filtered list is freed.
void FinishRunWork(Document& doc, const ToolpathParams& params, RunWork& work);

// Failure: a new run's member list goes, and neither the group nor `params`
// keeps naming it.
void AbandonRunWork(Document& doc, ToolpathParams& params, RunWork& work);

// Whether the heap refused the run a handle, or any allocation, since the
// run began.
bool RanOutOfHandles(const HandleHeap& heap, const RunWork& work);
bool RanShort(const HandleHeap& heap, const RunWork& work);

// A run that ran out of handles or memory cannot be finished, and a part of
// it must not pass for the whole: every record it added goes (its paths, a
// new run's group and member list), so the document is as it was before the
// run, and one message says why: 2061 when the handles ran out (or
// `handlesOut` says they would have), else 811. Returns 0, the run's result.
int TakeBackShortRun(Document& doc, Services& services, ToolpathParams& params, RunWork& work,
                     bool handlesOut = false);

// BeginRunWork's failure: a shortage is taken back and reported as above,
// anything else (nothing to work on) abandoned without a word. Returns 0.
int FailRunWork(Document& doc, Services& services, ToolpathParams& params, RunWork& work);

}  // namespace orv
