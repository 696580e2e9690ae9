#include "edit/editing.h"

#include "output/job_layout.h"
#include "platform/transform.h"

namespace orv {
namespace {

// Unites the boxes of the live records of one list.
void UniteLive(ObjectLists& lists, uint16_t kind, WorldBox& box, bool& any) {
  const HandleList* list = lists.ListOf(kind);
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    ObjectHandle h = lists.At(kind, i);
    if (!h || !IsWellFormedRecord(lists.heap.Bytes(h))) continue;
    if (RecordRef(lists.heap.Data(h)).Has(OF_DELETED)) continue;
    WorldBox b;
    if (RecordExtents(lists.heap, h, b)) UniteBoxes(box, b, any);
  }
}

void ClearNewFlags(ObjectLists& lists, uint16_t kind) {
  const HandleList* list = lists.ListOf(kind);
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    ObjectHandle h = lists.At(kind, i);
    if (h && IsWellFormedRecord(lists.heap.Bytes(h))) RecordRef(lists.heap.Data(h)).Clear(OF_NEW);
  }
}

}  // namespace

void RecomputeExtentsAndLayout(Session& session) {
  ObjectLists& lists = session.doc.lists;
  WorldBox box;
  bool any = false;
  UniteLive(lists, kDesignList, box, any);
  UniteLive(lists, kPathList, box, any);
  if (any) {
    DesignExtents& e = session.doc.extents;
    e.worldXMin = box.minX;
    e.worldYMin = box.minY;
    e.worldXMax = box.maxX;
    e.worldYMax = box.maxY;
    e.xmin = box.minX * 0.001;
    e.ymin = box.minY * 0.001;
    e.xmax = box.maxX * 0.001;
    e.ymax = box.maxY * 0.001;
    e.height = e.ymax - e.ymin;
    e.width = e.xmax - e.xmin;
    if (e.width <= 1e-6 && e.width >= -1e-6) e.width = 0.001;
    e.widthCopy = e.width;
  }
  RecomputeLayout(session);
}

void Commit(Session& session) {
  ObjectLists& lists = session.doc.lists;
  PurgeDeleted(lists, kDesignList);
  PurgeDeleted(lists, kPathList);
  PurgeEmptyGroups(lists);
  ClearNewFlags(lists, kDesignList);
  ClearNewFlags(lists, kPathList);
  for (uint32_t i = 0; i < lists.group.count; ++i) {
    ObjectHandle g = lists.At(kGroupList, i);
    auto group = GroupOf(lists.heap, g);
    if (!group) continue;
    if (ObjectHandle saved = group->SavedMemberList()) {
      lists.heap.Free(saved);
      group->SetSavedMemberList(0);
    }
    group->Clear(GF_NEW);
  }
  if (session.shell.zoomHistoryDepth > 0) {
    session.shell.relayoutDeferred = true;
  } else {
    RecomputeExtentsAndLayout(session);
  }
}

}  // namespace orv
