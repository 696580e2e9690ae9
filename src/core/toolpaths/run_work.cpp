#include "toolpaths/run_work.h"

#include <algorithm>

namespace orv {

bool BeginRunWork(Session& session, bool newRun, RunWork& work) {
  ObjectLists& lists = session.doc.lists;
  HandleHeap& heap = lists.heap;
  work = RunWork{};
  work.newRun = newRun;
  if (!HasLiveShape(lists)) return false;
  // -1 is the defaults' "no tool"; a record cleared for a re-opened run
  // whose tool is not in the table holds 0. Neither can cut anything.
  if (!(session.generationParams.BasicTool().size > 0)) return false;
  if (newRun) {
    work.group = NewGroup(lists, kGroupList);
    if (!work.group) return false;
    // The parameters, but not what the object model keeps in a group: the
    // member lists come at the end of the run, and the group flags stay as
    // NewGroup set them (a new group is one Undo takes away).
    const uint8_t flags = heap.Data(work.group)[tp::kGroupFlags];
    std::copy_n(session.generationParams.bytes.data(), tp::kRecordSize, heap.Data(work.group));
    heap.Data(work.group)[tp::kGroupFlags] = flags;
    GroupOf(heap, work.group)->SetMemberList(0);
    GroupOf(heap, work.group)->SetSavedMemberList(0);
    const uint32_t n = CountSelected(heap, lists.design.block);
    if (n == 0) return false;
    work.list = heap.Alloc((size_t{n} + 1) * sizeof(ObjectHandle));
    if (!work.list) return false;
    AppendLiveSelected(heap, lists.design.block, work.list);
    StoreU16(session.generationParams.bytes.data() + tp::kSourceObjects, work.list);
    return true;
  }
  const ObjectHandle members = LoadU16(session.generationParams.bytes.data() + tp::kSourceObjects);
  if (!members) return false;
  for (uint32_t i = 0; i < lists.group.count; ++i) {
    const ObjectHandle g = lists.At(kGroupList, i);
    if (auto ref = GroupOf(heap, g); ref && ref->MemberList() == members) work.group = g;
  }
  const uint32_t live = CountLive(heap, members);
  if (!work.group || live == 0) return false;
  if (live == HandleCount(heap, members)) {
    work.list = members;
    return true;
  }
  work.list = heap.Alloc((size_t{live} + 1) * sizeof(ObjectHandle));
  if (!work.list) return false;
  AppendLive(heap, members, work.list);
  work.filtered = true;
  return true;
}

void FinishRunWork(Session& session, RunWork& work) {
  HandleHeap& heap = session.doc.lists.heap;
  if (auto g = GroupOf(heap, work.group))
    g->SetMemberList(LoadU16(session.generationParams.bytes.data() + tp::kSourceObjects));
  if (work.filtered) heap.Free(work.list);
  work.list = 0;
}

void AbandonRunWork(Session& session, RunWork& work) {
  HandleHeap& heap = session.doc.lists.heap;
  if (work.newRun && work.list) {
    heap.Free(work.list);
    StoreU16(session.generationParams.bytes.data() + tp::kSourceObjects, 0);
  }
  if (!work.newRun && work.filtered) heap.Free(work.list);
  work.list = 0;
}

}  // namespace orv
