#include "toolpaths/run_work.h"

#include <algorithm>

#include "base/services.h"
#include "model/document.h"

namespace orv {

namespace {
constexpr int kNoMemoryAvailableMessage = 811;
}  // namespace

bool BeginRunWork(Document& doc, ToolpathParams& params, bool newRun, RunWork& work) {
  ObjectLists& lists = doc.lists;
  HandleHeap& heap = lists.heap;
  work = RunWork{};
  work.newRun = newRun;
  work.firstPath = lists.path.count;
  work.handleShortages = heap.HandleShortages();
  work.memoryShortages = heap.MemoryShortages();
  if (!HasLiveShape(lists)) return false;
  // -1 is the defaults' "no tool"; a record cleared for a re-opened run
  // whose tool is not in the table holds 0. Neither can cut anything.
  if (!(params.BasicTool().size > 0)) return false;
  if (newRun) {
    work.group = NewGroup(lists, kGroupList);
    if (!work.group) return false;
    // The parameters, but not what the object model keeps in a group: the
    // member lists come at the end of the run, and the group flags stay as
    // NewGroup set them (a new group is one Undo takes away).
    const uint8_t flags = heap.Data(work.group)[tp::kGroupFlags];
    std::copy_n(params.bytes.data(), tp::kRecordSize, heap.Data(work.group));
    heap.Data(work.group)[tp::kGroupFlags] = flags;
    GroupOf(heap, work.group)->SetMemberList(0);
    GroupOf(heap, work.group)->SetSavedMemberList(0);
    const uint32_t n = CountSelected(heap, lists.design.block);
    if (n == 0) return false;
    work.list = heap.Alloc((size_t{n} + 1) * sizeof(ObjectHandle));
    if (!work.list) return false;
    AppendLiveSelected(heap, lists.design.block, work.list);
    StoreU16(params.bytes.data() + tp::kSourceObjects, work.list);
    return true;
  }
  const ObjectHandle members = LoadU16(params.bytes.data() + tp::kSourceObjects);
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

void FinishRunWork(Document& doc, const ToolpathParams& params, RunWork& work) {
  HandleHeap& heap = doc.lists.heap;
  if (auto g = GroupOf(heap, work.group)) g->SetMemberList(LoadU16(params.bytes.data() + tp::kSourceObjects));
  if (work.filtered) heap.Free(work.list);
  work.list = 0;
}

void AbandonRunWork(Document& doc, ToolpathParams& params, RunWork& work) {
  HandleHeap& heap = doc.lists.heap;
  if (work.newRun && work.list) {
    heap.Free(work.list);
    StoreU16(params.bytes.data() + tp::kSourceObjects, 0);
  }
  if (!work.newRun && work.filtered) heap.Free(work.list);
  work.list = 0;
}

bool RanOutOfHandles(const HandleHeap& heap, const RunWork& work) {
  return heap.HandleShortages() != work.handleShortages;
}

bool RanShort(const HandleHeap& heap, const RunWork& work) {
  return RanOutOfHandles(heap, work) || heap.MemoryShortages() != work.memoryShortages;
}

int TakeBackShortRun(Document& doc, Services& services, ToolpathParams& params, RunWork& work,
                     bool handlesOut) {
  ObjectLists& lists = doc.lists;
  HandleHeap& heap = lists.heap;
  const bool handles = handlesOut || RanOutOfHandles(heap, work);
  // The run's paths are the tail of the path list.
  if (lists.path.count > work.firstPath) {
    for (uint32_t i = work.firstPath; i < lists.path.count; ++i) {
      heap.Free(lists.At(kPathList, i));
      StoreU16(heap.Data(lists.path.block) + size_t{i} * sizeof(ObjectHandle), 0);
    }
    lists.path.count = work.firstPath;
  }
  AbandonRunWork(doc, params, work);
  if (work.newRun && work.group) {
    RemoveFromGroupList(lists, kGroupList, work.group);
    heap.Free(work.group);
    work.group = 0;
  }
  ShowMessage(services, 0, handles ? kRunNeedsTooManyRecordsMessage : kNoMemoryAvailableMessage,
              {Buttons::kOk, Icon::kHand, false});
  return 0;
}

int FailRunWork(Document& doc, Services& services, ToolpathParams& params, RunWork& work) {
  if (RanShort(doc.lists.heap, work)) return TakeBackShortRun(doc, services, params, work);
  AbandonRunWork(doc, params, work);
  return 0;
}

}  // namespace orv
