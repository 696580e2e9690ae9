// Pasting arbitrary bytes as a clipboard stream into a small document. The
// paste may stop anywhere, but what it pasted must be whole records whose
// handles name blocks of the right kind, must copy and paste again as it is,
// and must free cleanly.
#include <cstdlib>
#include <span>
#include <unordered_set>

#include "edit/clipboard.h"
#include "model/object_lists.h"

namespace {

using namespace orv;

ObjectHandle AddRecord(ObjectLists& lists, uint16_t kind, ObjectHandle source, ObjectHandle group) {
  const ObjectHandle h = lists.heap.Alloc(rec::kHeaderSize + kNodeSize);
  RecordRef r(lists.heap.Data(h));
  r.SetXScale(1);
  r.SetYScale(1);
  r.SetNodeCount(1);
  r.SetUsedSize(rec::kHeaderSize + kNodeSize);
  r.SetSource(source);
  r.SetGroup(group);
  AppendToList(lists, kind, h);
  return h;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectLists lists;
  Check(ResetObjectLists(lists));
  const ObjectHandle shape = AddRecord(lists, kDesignList, 0, 0);
  const ObjectHandle group = NewGroup(lists, kGroupList);
  GroupOf(lists.heap, group)->SetMemberList(AddToMemberList(lists.heap, 0, shape));
  AddRecord(lists, kPathList, shape, group);
  const size_t before = lists.design.count + lists.path.count;

  const PasteResult pasted = PasteStream(lists, std::span<const uint8_t>(data, size));
  Check(lists.design.count + lists.path.count == before + pasted.Records());

  std::unordered_set<ObjectHandle> shapes, groups;
  for (uint32_t i = 0; i < lists.design.count; ++i) shapes.insert(lists.At(kDesignList, i));
  for (uint32_t i = 0; i < lists.group.count; ++i) groups.insert(lists.At(kGroupList, i));
  for (uint16_t kind : {kDesignList, kPathList})
    for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i) {
      const ObjectHandle h = lists.At(kind, i);
      Check(IsWellFormedRecord(lists.heap.Bytes(h)));
      if (kind != kPathList) continue;
      const RecordRef r(lists.heap.Data(h));
      Check(r.Source() == 0 || shapes.count(r.Source()));
      Check(r.Group() == 0 || groups.count(r.Group()));
    }
  for (ObjectHandle g : groups) {
    const GroupRef ref = *GroupOf(lists.heap, g);
    Check(ref.SavedMemberList() == 0);
    const ObjectHandle members = ref.MemberList();
    for (uint32_t i = 0; i < HandleCount(lists.heap, members); ++i)
      Check(shapes.count(HandleAt(lists.heap, members, i)) != 0);
  }

  // What was pasted copies and pastes again record for record.
  for (uint16_t kind : {kDesignList, kPathList})
    for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i) {
      RecordRef r(lists.heap.Data(lists.At(kind, i)));
      r.Set(OF_SELECTED);
      r.Clear(OF_DELETED);
    }
  const std::vector<uint8_t> again = WriteClipboardStream(lists);
  if (again.size() < kClipboardLimit) {
    const size_t records = lists.design.count + lists.path.count;
    const PasteResult second = PasteStream(lists, again);
    Check(!second.stoppedEarly && second.Records() == records);
  }

  DeleteSelected(lists, kDesignList);
  DeleteSelected(lists, kPathList);
  PurgeDeleted(lists, kDesignList);
  PurgeDeleted(lists, kPathList);
  // Groups dropped from their list stay allocated by design; the reset
  // below frees the listed ones with their member lists.
  Check(ResetObjectLists(lists));
  Check(lists.heap.LiveCount() == 3);
  return 0;
}
