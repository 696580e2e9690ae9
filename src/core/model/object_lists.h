#pragma once
// The three lists of a document and the operations every other module uses on
// them. A list is one block of handles ended by 0, with its count and capacity
// kept beside it; order is insertion order and is significant.
#include <cstdint>

#include "base/handle_heap.h"
#include "geometry/transform.h"
#include "model/group_record.h"
#include "model/object_record.h"

namespace orv {

enum ListKind : uint16_t {
  kDesignList = 100,
  kPathList = 101,
  kGroupList = 102,
  kMemberList = 103,  // a group's member list, in files and the clipboard
};

struct HandleList {
  ObjectHandle block = 0;
  uint32_t count = 0;
  uint32_t capacity = 0;  // entries, the terminating zero included
};

struct ListGrowth {
  uint32_t initial;
  uint32_t step;
};
ListGrowth GrowthOf(uint16_t kind);  // {0,0} for kinds without a list

// The heap of a document and its three lists.
struct ObjectLists {
  HandleHeap heap;
  HandleList design, path, group;

  // The list of a kind code, or nullptr for kinds other than 100-102.
  HandleList* ListOf(uint16_t kind);
  const HandleList* ListOf(uint16_t kind) const;
  // Handle at an index of a list kind; 0 past the end.
  ObjectHandle At(uint16_t kind, uint32_t index) const;
};

// Reading a zero-terminated handle block, bounded by the block's size.
uint32_t HandleCount(const HandleHeap& heap, ObjectHandle list);
ObjectHandle HandleAt(const HandleHeap& heap, ObjectHandle list, uint32_t index);

// Frees the three lists with all their records (and the groups' member lists)
// and makes them anew, empty, with their initial capacities. False when the
// new lists cannot be allocated; the lists are then empty and unusable.
bool ResetObjectLists(ObjectLists& lists);
bool AppendToList(ObjectLists& lists, uint16_t kind, ObjectHandle h);
ObjectHandle NewGroup(ObjectLists& lists, uint16_t kind);
// Frees every record named in the block, then the block. Returns 0.
ObjectHandle FreeHandleList(HandleHeap& heap, ObjectHandle list);

uint32_t CountLive(const HandleHeap& heap, ObjectHandle list);
uint32_t CountSelected(const HandleHeap& heap, ObjectHandle list);
// A new block of CountSelected + 1 entries with the live selected handles in
// order; 0 when it cannot be allocated.
ObjectHandle SelectedSublist(HandleHeap& heap, ObjectHandle list);
// Append after the target's current terminating zero, then a zero. False, with
// the target unchanged, when it is too small.
bool AppendLive(HandleHeap& heap, ObjectHandle source, ObjectHandle target);
bool AppendLiveNoMaterial(HandleHeap& heap, ObjectHandle source, ObjectHandle target);
bool AppendLiveSelected(HandleHeap& heap, ObjectHandle source, ObjectHandle target);

// Clears OF_NEW on the deleted shapes it passes before the first live one.
bool HasLiveShape(ObjectLists& lists);
bool HasLiveSelectedShape(const ObjectLists& lists);
bool HasLivePath(const ObjectLists& lists);
// A live path that is not the material box: there is something to output.
bool HasLiveOutputPath(const ObjectLists& lists);

// The box of the live records of both lists (material box included), world
// units: what the design extents are after any change. False, with the box
// untouched, when no record is live.
bool LiveRecordsBox(const ObjectLists& lists, WorldBox& box);

bool DeleteSelected(ObjectLists& lists, uint16_t kind, ObjectHandle only = 0);
bool RemoveFromGroupList(ObjectLists& lists, uint16_t kind, ObjectHandle group);
bool PurgeDeleted(ObjectLists& lists, uint16_t kind);
bool PurgeEmptyGroups(ObjectLists& lists);
bool MarkSelectedRedraw(ObjectLists& lists, uint16_t kind);
void DeselectAll(ObjectLists& lists, uint16_t kind);
bool ToggleRelated(ObjectLists& lists, uint16_t fromKind, ObjectHandle h, uint16_t toKind);

// Rewrites group membership after the selected shapes were replaced by fresh
// copies (the shape's link names its copy; a copied path's link names the path
// it was copied from).
void UpdateGroupsAfterDuplication(ObjectLists& lists);

// Adds a handle to a member list, growing it by reallocation. The list keeps
// exactly count + 1 entries. Returns the (possibly new) list handle, 0 on failure
// with the old list untouched.
ObjectHandle AddToMemberList(HandleHeap& heap, ObjectHandle list, ObjectHandle member);

}  // namespace orv
