/*
 * Exercises the handle lists, state bytes and group member lists that live together in one
 * ObjectLists and its heap. A test builds records through the fixture's helpers, gives them exact
 * flags, runs one list operation and then compares state bytes, list contents, block sizes and the
 * returned bool. Handles are the thread between the parts: a path record names its source shape
 * and its group, and a group names a zero-terminated member list. The sections follow the life of
 * a record, from append through deletion, toggling and purging to queries, copying and
 * duplication.
 */
#include "model/object_lists.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orv {
namespace {

using Handles = std::vector<ObjectHandle>;

// The handles of a zero-terminated block, up to its zero.
Handles Contents(const HandleHeap& heap, ObjectHandle list) {
  Handles out;
  for (uint32_t i = 0; i < HandleCount(heap, list); ++i) out.push_back(HandleAt(heap, list, i));
  return out;
}

// Gives each test freshly reset lists and helpers that create records, groups and raw handle
// blocks in the shared heap. The helpers set up states directly, so a test can start from
// combinations that would otherwise need several operations.
class ListsTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so no test works on lists that
  // failed to reset.
  void SetUp() override { ASSERT_TRUE(ResetObjectLists(lists)); }

  HandleHeap& heap() { return lists.heap; }
  // The handle is looked up again on every call, so the helpers do not carry a data pointer across
  // an allocation.
  RecordRef Rec(ObjectHandle h) { return RecordRef(heap().Data(h)); }
  uint8_t State(ObjectHandle h) { return Rec(h).State(); }
  // Dereferences the optional unchecked, so g must name a block at least as large as a group
  // record; GroupOf yields nothing for a shorter one.
  GroupRef Grp(ObjectHandle g) { return *GroupOf(heap(), g); }

  // A one-node record appended to its list, then given exactly `state`.
  ObjectHandle Add(uint16_t kind, uint8_t type, uint8_t state, ObjectHandle source = 0,
                   ObjectHandle group = 0) {
    const ObjectHandle h = heap().Alloc(rec::kHeaderSize + kNodeSize);
    EXPECT_NE(h, 0);
    EXPECT_TRUE(AppendToList(lists, kind, h));
    RecordRef r = Rec(h);
    r.SetType(type);
    // This has to come after AppendToList, which marks a new record with OF_NEW. Setting the state
    // first would leave that mark in states the tests compare exactly.
    r.SetState(state);
    r.SetSource(source);
    r.SetGroup(group);
    return h;
  }
  ObjectHandle Shape(uint8_t state = OF_VISIBLE) { return Add(kDesignList, PT_SHAPE, state); }
  ObjectHandle Path(ObjectHandle source, ObjectHandle group, uint8_t state = OF_VISIBLE,
                    uint8_t type = PT_ENGRAVE) {
    return Add(kPathList, type, state, source, group);
  }
  ObjectHandle Group(const Handles& members = {}) {
    const ObjectHandle g = NewGroup(lists, kGroupList);
    EXPECT_NE(g, 0);
    ObjectHandle list = 0;
    // The returned handle must be carried into the next call, because the list starts as 0 and its
    // block only comes into being here. With no members the group keeps list handle 0.
    for (ObjectHandle m : members) list = AddToMemberList(heap(), list, m);
    // The group is looked up only after the member list is built, so the reference is not held
    // across those allocations.
    GroupRef ref = Grp(g);
    // A group fresh from NewGroup carries GF_NEW. Clearing it makes the group look like one that
    // existed before the operation under test.
    ref.Clear(GF_NEW);
    ref.SetMemberList(list);
    return g;
  }
  // A free-standing handle block of `capacity` entries holding `handles`.
  ObjectHandle Block(const Handles& handles, size_t capacity) {
    // The capacity counts handles, not bytes, and must be at least handles.size(), since the loop
    // writes without a check. The entries left over have to be zero to act as the terminator.
    const ObjectHandle b = heap().Alloc(capacity * sizeof(ObjectHandle));
    for (size_t i = 0; i < handles.size(); ++i) StoreU16(heap().Data(b) + 2 * i, handles[i]);
    return b;
  }
  Handles Listed(uint16_t kind) {
    Handles out;
    // Reads by the list's count rather than up to the first zero, so an entry wrongly cleared in
    // the middle would show up as a 0 in the result.
    for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i) out.push_back(lists.At(kind, i));
    return out;
  }
  // A snapshot for tests that expect nothing to change. It covers shapes and paths; group flags
  // are not part of it.
  std::map<ObjectHandle, uint8_t> AllStates() {
    std::map<ObjectHandle, uint8_t> out;
    for (uint16_t kind : {kDesignList, kPathList})
      for (ObjectHandle h : Listed(kind)) out[h] = State(h);
    return out;
  }

  ObjectLists lists;
};

// ---- appending and growth ----

TEST(ListGrowth, EachListGrowsByItsStepWhenOnlyTheTerminatorWouldFit) {
  struct Case {
    uint16_t kind;
    uint32_t initial, step;
  };
  for (const Case c : {Case{kDesignList, 50, 50}, Case{kPathList, 100, 100}, Case{kGroupList, 5, 5}}) {
    SCOPED_TRACE(c.kind);
    // Each kind gets lists of its own, so every case starts at the initial capacity with no
    // records from the case before.
    ObjectLists lists;
    ASSERT_TRUE(ResetObjectLists(lists));
    // Refers to the list's own bookkeeping, so the capacity, count and block read below are
    // current after each append, even if growth gives the list another block.
    const HandleList& l = *lists.ListOf(c.kind);
    // A group's flags lie far beyond an object header, so a header-sized block would be too short
    // for the flag check below.
    const size_t recordSize = c.kind == kGroupList ? kGroupRecordSize : rec::kHeaderSize;
    Handles appended;
    auto append = [&] {
      const ObjectHandle h = lists.heap.Alloc(recordSize);
      ASSERT_TRUE(AppendToList(lists, c.kind, h));
      appended.push_back(h);
      const uint8_t* p = lists.heap.Data(h);
      if (c.kind == kGroupList) {
        EXPECT_EQ(p[tp::kGroupFlags], GF_NEW);
      } else {
        EXPECT_EQ(p[rec::kState], OF_NEW);
      }
    };
    EXPECT_EQ(l.capacity, c.initial);
    EXPECT_EQ(lists.heap.Size(l.block), c.initial * sizeof(ObjectHandle));

    while (appended.size() < c.initial - 1) append();
    EXPECT_EQ(l.capacity, c.initial) << "the last slot still holds the terminator";
    // For shapes, 49 handles and the zero fill all 50 slots. The 50th handle would push the zero
    // out, so the list must grow to 100 first.
    append();  // count was capacity - 1
    EXPECT_EQ(l.capacity, c.initial + c.step);
    EXPECT_EQ(lists.heap.Size(l.block), (c.initial + c.step) * sizeof(ObjectHandle));

    while (appended.size() < c.initial + c.step) append();
    // For shapes the list holds 100 handles by now. The second growth came at count 99 and gave
    // 150 slots, where doubling would have given 200.
    EXPECT_EQ(l.capacity, c.initial + 2 * c.step) << "grows by the step, not by doubling";

    EXPECT_EQ(l.count, appended.size());
    EXPECT_EQ(Contents(lists.heap, l.block), appended);
    // The terminator must directly follow the last handle, because readers such as HandleCount get
    // only the block and never see the count.
    EXPECT_EQ(HandleAt(lists.heap, l.block, l.count), 0);
  }
}

TEST_F(ListsTest, AppendRejectsKindsWithoutAList) {
  // Sized as a group so that both the state byte and the group flag byte lie inside the block and
  // can be checked afterwards.
  const ObjectHandle h = heap().Alloc(kGroupRecordSize);
  const uint16_t kinds[] = {0, 99, kMemberList, 104};
  for (uint16_t kind : kinds) {
    EXPECT_FALSE(AppendToList(lists, kind, h)) << kind;
    EXPECT_EQ(NewGroup(lists, kind), 0) << kind;
  }
  // An append marks newness in a byte that depends on the kind, so both places are checked. A
  // rejected kind must leave both at zero and raise no count.
  EXPECT_EQ(heap().Data(h)[rec::kState], 0);
  EXPECT_EQ(heap().Data(h)[tp::kGroupFlags], 0);
  EXPECT_EQ(lists.design.count + lists.path.count + lists.group.count, 0u);
}

TEST_F(ListsTest, FailedGrowthLeavesListAndRecordUntouched) {
  // With 49 shapes the next append has to grow the block, which is the step that is made to fail.
  for (int i = 0; i < 49; ++i) Shape();
  const Handles before = Listed(kDesignList);
  const ObjectHandle extra = heap().Alloc(rec::kHeaderSize);
  // The limit equals the block's present 100 bytes. Growing to 100 handles needs 200 bytes and is
  // refused, while the existing block stays valid.
  heap().SetBlockSizeLimit(50 * sizeof(ObjectHandle));

  EXPECT_FALSE(AppendToList(lists, kDesignList, extra));
  EXPECT_EQ(lists.design.count, 49u);
  EXPECT_EQ(lists.design.capacity, 50u);
  EXPECT_EQ(heap().Size(lists.design.block), 50 * sizeof(ObjectHandle));
  EXPECT_EQ(Listed(kDesignList), before);
  EXPECT_EQ(HandleAt(heap(), lists.design.block, 49), 0);
  EXPECT_EQ(State(extra), 0) << "a record that was not listed is not marked new";

  heap().SetBlockSizeLimit(HandleHeap::kMaxBlockSize);
  // With the limit lifted the same record goes in, which shows that the failed attempt left the
  // list usable.
  EXPECT_TRUE(AppendToList(lists, kDesignList, extra));
  EXPECT_EQ(lists.design.capacity, 100u);
}

TEST_F(ListsTest, NewGroupFailsCleanlyWhenHandlesRunOut) {
  const ObjectHandle first = NewGroup(lists, kGroupList);
  ASSERT_NE(first, 0);
  // Setting the limit to the current number of live handles makes the next allocation fail.
  heap().SetHandleLimit(heap().LiveCount());
  const size_t live = heap().LiveCount();

  EXPECT_EQ(NewGroup(lists, kGroupList), 0);
  // An unchanged live count means that the failed call left no block behind.
  EXPECT_EQ(heap().LiveCount(), live);
  EXPECT_EQ(Listed(kGroupList), Handles{first});
}

// ---- deletion and counting ----

TEST_F(ListsTest, DeletedRecordsKeepTheirSlotAndAreNeverCounted) {
  const ObjectHandle a = Shape(OF_VISIBLE | OF_SELECTED);
  const ObjectHandle b = Shape(OF_VISIBLE | OF_SELECTED);
  const ObjectHandle c = Shape(OF_VISIBLE);
  // Clears b's selection along with deleting it, which is why the next line has to put the bit
  // back by hand.
  ASSERT_TRUE(DeleteSelected(lists, kDesignList, b));
  Rec(b).Set(OF_SELECTED);  // a stray bit must not revive it

  EXPECT_EQ(Listed(kDesignList), (Handles{a, b, c}));
  // a and c are live, b is not, although all three still occupy slots. The zero handle below
  // counts as an empty list.
  EXPECT_EQ(CountLive(heap(), lists.design.block), 2u);
  EXPECT_EQ(CountSelected(heap(), lists.design.block), 1u);
  EXPECT_EQ(CountLive(heap(), 0), 0u);

  const ObjectHandle sub = SelectedSublist(heap(), lists.design.block);
  EXPECT_EQ(Contents(heap(), sub), Handles{a});
  // One handle plus the terminator, so the sublist is allocated to fit and has no spare slots.
  EXPECT_EQ(heap().Size(sub), 2 * sizeof(ObjectHandle));
}

TEST_F(ListsTest, DeleteSelectedTurnsSelectedRecordsIntoErasedDeletedOnes) {
  const uint8_t selected = OF_LIBRARY_BIT | OF_PAINTED | OF_VISIBLE | OF_SELECTED;
  // Deleting drops OF_VISIBLE and OF_SELECTED, adds OF_DELETED, OF_ERASE and OF_REDRAW, and leaves
  // the library and painted bits as they were.
  const uint8_t deleted = OF_LIBRARY_BIT | OF_PAINTED | OF_DELETED | OF_ERASE | OF_REDRAW;
  const ObjectHandle s1 = Shape(selected);
  const ObjectHandle s2 = Shape(OF_VISIBLE);
  const ObjectHandle s3 = Shape(selected);
  const ObjectHandle p1 = Path(s1, 0, selected);
  const ObjectHandle p2 = Path(s1, 0, selected);

  EXPECT_FALSE(DeleteSelected(lists, kDesignList, s2)) << "the named record is not selected";
  EXPECT_TRUE(DeleteSelected(lists, kDesignList, s3));
  EXPECT_EQ(State(s1), selected) << "only the named record";
  EXPECT_EQ(State(s3), deleted);

  // Handle 0 stands for every selected record in the list. Here that is s1 alone, since s3 lost
  // its selection when it was deleted and s2 never had one.
  EXPECT_TRUE(DeleteSelected(lists, kDesignList, 0));
  EXPECT_EQ(State(s1), deleted);
  EXPECT_EQ(State(s2), OF_VISIBLE);
  EXPECT_FALSE(DeleteSelected(lists, kDesignList, 0)) << "nothing selected is left";

  EXPECT_TRUE(DeleteSelected(lists, kPathList, 0));
  EXPECT_EQ(State(p1), deleted);
  EXPECT_EQ(State(p2), deleted);
  // The group list is refused: groups keep their flags at another offset and have no selected
  // state byte here.
  EXPECT_FALSE(DeleteSelected(lists, kGroupList, 0));
}

// ---- selection toggling ----

TEST_F(ListsTest, ToggleFromAShapeFlipsEachOfItsLivePathsOncePerPass) {
  const uint8_t toggledOn = OF_VISIBLE | OF_SELECTED | OF_ERASE | OF_REDRAW;
  const ObjectHandle s = Shape();
  const ObjectHandle other = Shape();
  const ObjectHandle g = Group({s});
  const ObjectHandle p1 = Path(s, g);
  const ObjectHandle p2 = Path(s, 0);
  const ObjectHandle gone = Path(s, 0, OF_DELETED);
  const ObjectHandle unrelated = Path(other, 0);

  // OF_REDRAW doubles as the guard for a pass. A path that already has it is skipped, so one
  // reached by several routes is flipped once; the result tells whether any path was flipped.
  EXPECT_TRUE(ToggleRelated(lists, kDesignList, s, kPathList));
  EXPECT_EQ(State(p1), toggledOn);
  EXPECT_EQ(State(p2), toggledOn);
  EXPECT_EQ(State(gone), OF_DELETED);
  EXPECT_EQ(State(unrelated), OF_VISIBLE);

  // Reaching the same paths again in this pass, directly or through their group.
  EXPECT_FALSE(ToggleRelated(lists, kDesignList, s, kPathList));
  EXPECT_FALSE(ToggleRelated(lists, kGroupList, g, kPathList));
  EXPECT_EQ(State(p1), toggledOn);
  EXPECT_EQ(State(p2), toggledOn);

  Rec(p1).Clear(OF_REDRAW);  // painted: the next pass may flip it back
  EXPECT_TRUE(ToggleRelated(lists, kGroupList, g, kPathList));
  // The second flip takes OF_SELECTED away again but still asks for erasing and redrawing. p2
  // stays as it was, because it belongs to no group.
  EXPECT_EQ(State(p1), OF_VISIBLE | OF_ERASE | OF_REDRAW);
  EXPECT_EQ(State(p2), toggledOn);
}

TEST_F(ListsTest, ToggleFromAGroupFlipsOnlyItsPathsOnce) {
  const ObjectHandle s = Shape();
  const ObjectHandle g1 = Group({s});
  const ObjectHandle g2 = Group({s});
  const ObjectHandle p1 = Path(s, g1);
  const ObjectHandle p2 = Path(s, g2);

  // Both paths share the source s, which is a member of both groups. Only the group handle stored
  // in the path decides, so p2 stays unselected.
  EXPECT_TRUE(ToggleRelated(lists, kGroupList, g1, kPathList));
  EXPECT_FALSE(ToggleRelated(lists, kGroupList, g1, kPathList));
  EXPECT_EQ(State(p1), OF_VISIBLE | OF_SELECTED | OF_ERASE | OF_REDRAW);
  EXPECT_EQ(State(p2), OF_VISIBLE);
}

TEST_F(ListsTest, ToggleFromSelectedShapesFlipsTheirLivePathsWithoutTheGuard) {
  const ObjectHandle chosen = Shape(OF_VISIBLE | OF_SELECTED);
  const ObjectHandle plain = Shape();
  // Already has OF_REDRAW, so the guard used for a single shape would skip it. Starting from all
  // selected shapes it must be flipped anyway.
  const ObjectHandle marked = Path(chosen, 0, OF_VISIBLE | OF_SELECTED | OF_REDRAW);
  // State 0 still counts as live, since being live depends on OF_DELETED being absent and not on
  // OF_VISIBLE. The toggle also makes this path visible.
  const ObjectHandle fresh = Path(chosen, 0, 0);
  const ObjectHandle gone = Path(chosen, 0, OF_DELETED);
  const ObjectHandle notChosen = Path(plain, 0);
  // A material box has source 0 and so belongs to no shape; it must not be taken for a path of a
  // selected one.
  const ObjectHandle box = Path(0, 0, OF_VISIBLE, PT_MATERIAL_BOX);

  EXPECT_TRUE(ToggleRelated(lists, kDesignList, 0, kPathList));
  EXPECT_EQ(State(marked), OF_VISIBLE | OF_ERASE | OF_REDRAW);
  EXPECT_EQ(State(fresh), OF_VISIBLE | OF_SELECTED | OF_ERASE | OF_REDRAW);
  EXPECT_EQ(State(gone), OF_DELETED);
  EXPECT_EQ(State(notChosen), OF_VISIBLE);
  EXPECT_EQ(State(box), OF_VISIBLE);
}

TEST_F(ListsTest, ToggleFromAPathFlipsItsSourceEveryTime) {
  const ObjectHandle s = Shape();
  const ObjectHandle p = Path(s, 0);
  // Going from a path to its shape sets OF_REDRAW but not OF_ERASE, and does not use OF_REDRAW as
  // a guard. The second call therefore flips the shape back although the bit is still set.
  EXPECT_TRUE(ToggleRelated(lists, kPathList, p, kDesignList));
  EXPECT_EQ(State(s), OF_VISIBLE | OF_SELECTED | OF_REDRAW);
  EXPECT_TRUE(ToggleRelated(lists, kPathList, p, kDesignList));
  EXPECT_EQ(State(s), OF_VISIBLE | OF_REDRAW);
  EXPECT_EQ(State(p), OF_VISIBLE);

  const ObjectHandle box = Path(0, 0, OF_VISIBLE, PT_MATERIAL_BOX);
  EXPECT_FALSE(ToggleRelated(lists, kPathList, box, kDesignList)) << "no source to flip";
}

TEST_F(ListsTest, ToggleFromAllPathsSelectsTheSourcesOfLivePaths) {
  const ObjectHandle s1 = Shape();
  const ObjectHandle s2 = Shape(OF_VISIBLE | OF_SELECTED);
  const ObjectHandle s3 = Shape();
  Path(s1, 0);
  Path(s2, 0);
  // The only path of s3 is deleted, so s3 must stay unselected.
  Path(s3, 0, OF_DELETED);
  Path(0, 0, OF_VISIBLE, PT_MATERIAL_BOX);

  // With handle 0 the sources are selected rather than inverted. Inverting would switch s2 off,
  // and would undo the selection of a shape that has two live paths.
  EXPECT_TRUE(ToggleRelated(lists, kPathList, 0, kDesignList));
  EXPECT_EQ(State(s1), OF_VISIBLE | OF_SELECTED | OF_REDRAW);
  EXPECT_EQ(State(s2), OF_VISIBLE | OF_SELECTED | OF_REDRAW) << "set, not inverted";
  EXPECT_EQ(State(s3), OF_VISIBLE);
}

TEST_F(ListsTest, OtherToggleCombinationsChangeNothing) {
  const ObjectHandle s = Shape(OF_VISIBLE | OF_SELECTED);
  const ObjectHandle g = Group({s});
  const ObjectHandle p = Path(s, g, OF_VISIBLE | OF_SELECTED);
  // Shape and path are both selected before the snapshot, so a combination that wrongly acted on
  // selected records would have something to change.
  const auto before = AllStates();
  struct Case {
    uint16_t from;
    ObjectHandle h;
    uint16_t to;
  };
  const Case cases[] = {
      {kDesignList, s, kDesignList}, {kDesignList, 0, kDesignList}, {kPathList, p, kPathList},
      {kPathList, 0, kPathList},     {kGroupList, 0, kPathList},    {kGroupList, g, kDesignList},
      {kDesignList, s, kGroupList},  {kMemberList, p, kPathList},   {kPathList, p, kGroupList},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ToggleRelated(lists, c.from, c.h, c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(AllStates(), before) << c.from << " -> " << c.to;
  }
}

// ---- purging at commit ----

TEST_F(ListsTest, PurgingShapesAndPathsClosesEveryGapAndDropsGroupsWithoutPaths) {
  const ObjectHandle s1 = Shape();
  const ObjectHandle s2 = Shape(OF_DELETED);
  const ObjectHandle s3 = Shape();
  const ObjectHandle s4 = Shape(OF_DELETED);
  // Deleted members stand first and between live ones, so removal has to close a gap at the start
  // as well as one in the middle and keep the order of the rest.
  const ObjectHandle g1 = Group({s2, s1, s4, s3});
  const ObjectHandle g2 = Group({s2});
  const ObjectHandle g3 = Group({s3});
  const ObjectHandle p1 = Path(s1, g1);
  const ObjectHandle p2 = Path(s2, g2, OF_DELETED);
  const ObjectHandle p3 = Path(s3, g3);

  // Purging shapes frees their records and also takes their handles out of every group's member
  // list. Otherwise the groups would go on naming freed records.
  EXPECT_TRUE(PurgeDeleted(lists, kDesignList));
  EXPECT_EQ(Listed(kDesignList), (Handles{s1, s3}));
  EXPECT_EQ(HandleAt(heap(), lists.design.block, 2), 0);
  EXPECT_FALSE(heap().IsLive(s2));
  EXPECT_FALSE(heap().IsLive(s4));
  // The member list handle is read from the group again after the purge instead of being
  // remembered from before.
  const ObjectHandle m1 = Grp(g1).MemberList();
  EXPECT_EQ(Contents(heap(), m1), (Handles{s1, s3}));
  EXPECT_EQ(heap().Size(m1), 3 * sizeof(ObjectHandle)) << "member lists stay count + 1";
  // g2 has lost its only member but keeps an empty list and its place in the group list until the
  // groups themselves are purged.
  EXPECT_EQ(Contents(heap(), Grp(g2).MemberList()), Handles{});
  EXPECT_EQ(Contents(heap(), Grp(g3).MemberList()), Handles{s3});

  EXPECT_TRUE(PurgeDeleted(lists, kPathList));
  EXPECT_EQ(Listed(kPathList), (Handles{p1, p3}));
  EXPECT_FALSE(heap().IsLive(p2));

  // Runs after the path purge, when no path in the list names g2 any more. g1 and g3 still have
  // theirs and move together.
  EXPECT_TRUE(PurgeEmptyGroups(lists));
  EXPECT_EQ(Listed(kGroupList), (Handles{g1, g3}));
  EXPECT_EQ(HandleAt(heap(), lists.group.block, 2), 0);
  EXPECT_TRUE(heap().IsLive(g2)) << "the group record itself stays allocated";

  // A second run finds nothing deleted and reports false, so the result tells whether anything was
  // removed.
  EXPECT_FALSE(PurgeDeleted(lists, kDesignList));
  EXPECT_FALSE(PurgeEmptyGroups(lists));
  EXPECT_FALSE(PurgeDeleted(lists, kGroupList));
}

// ---- queries ----

TEST_F(ListsTest, MaterialBoxAloneIsNothingToOutput) {
  EXPECT_FALSE(HasLivePath(lists));
  Path(0, 0, OF_VISIBLE, PT_MATERIAL_BOX);
  const ObjectHandle s = Shape();
  Path(s, 0, OF_DELETED);
  // The material box counts as a live path but not as output. The deleted path counts for neither,
  // so the output query stays false until the drill path is added.
  EXPECT_TRUE(HasLivePath(lists));
  EXPECT_FALSE(HasLiveOutputPath(lists));
  Path(s, 0, OF_VISIBLE, PT_DRILL);
  EXPECT_TRUE(HasLiveOutputPath(lists));
}

TEST_F(ListsTest, LiveShapeScanForgetsNewnessOfDeletedShapesBeforeTheFirstLiveOne) {
  const ObjectHandle d1 = Shape(OF_DELETED | OF_NEW);
  const ObjectHandle d2 = Shape(OF_DELETED | OF_NEW | OF_LIBRARY_BIT);
  const ObjectHandle live = Shape(OF_VISIBLE | OF_NEW);
  const ObjectHandle d3 = Shape(OF_DELETED | OF_NEW);
  EXPECT_FALSE(HasLiveSelectedShape(lists));

  // This query also writes: it clears OF_NEW on the deleted shapes it passes and stops at the
  // first live one. That is why d1 and d2 change while d3, behind the live shape, does not.
  EXPECT_TRUE(HasLiveShape(lists));
  EXPECT_EQ(State(d1), OF_DELETED);
  EXPECT_EQ(State(d2), OF_DELETED | OF_LIBRARY_BIT);
  EXPECT_EQ(State(live), OF_VISIBLE | OF_NEW);
  EXPECT_EQ(State(d3), OF_DELETED | OF_NEW);

  // With no live shape left the scan runs to the end of the list and now reaches d3 too. The
  // selected bit on a deleted shape does not make it count as selected.
  Rec(live).SetState(OF_DELETED | OF_SELECTED);
  EXPECT_FALSE(HasLiveShape(lists));
  EXPECT_FALSE(HasLiveSelectedShape(lists));
  EXPECT_EQ(State(d3), OF_DELETED);
}

// ---- copying live handles into other blocks ----

class AppendLiveTest : public ListsTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, since the records below are appended to the lists it resets.
    ListsTest::SetUp();
    const ObjectHandle s = Shape();
    chosen = Path(s, 0, OF_VISIBLE | OF_SELECTED);
    box = Path(0, 0, OF_VISIBLE, PT_MATERIAL_BOX);
    // Deleted and selected at once, so a variant that tested the selection alone would wrongly
    // copy it.
    gone = Path(s, 0, OF_DELETED | OF_SELECTED);
    plain = Path(s, 0);
    chosenBox = Path(0, 0, OF_VISIBLE | OF_SELECTED, PT_MATERIAL_BOX);
  }
  ObjectHandle chosen = 0, box = 0, gone = 0, plain = 0, chosenBox = 0;
  // A marker value that is placed in the target as an ordinary entry; no record is allocated for
  // it.
  const ObjectHandle kept = 0x7777;  // already in the target
};

TEST_F(AppendLiveTest, EachVariantAppendsItsRecordsBehindTheTargetsTerminator) {
  using Fn = bool (*)(HandleHeap&, ObjectHandle, ObjectHandle);
  struct Case {
    const char* name;
    Fn fn;
    Handles want;
  };
  // The expected handles follow the order of the path list, behind the entry already present. The
  // plain live variant takes boxes, the second leaves them out, and the third takes them only if
  // selected.
  const Case cases[] = {
      {"live", AppendLive, {kept, chosen, box, plain, chosenBox}},
      {"live without material", AppendLiveNoMaterial, {kept, chosen, plain}},
      {"live selected", AppendLiveSelected, {kept, chosen, chosenBox}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly large enough: what is there, the new handles and a zero.
    const ObjectHandle fits = Block({kept}, c.want.size() + 1);
    ASSERT_TRUE(c.fn(heap(), lists.path.block, fits));
    EXPECT_EQ(Contents(heap(), fits), c.want);
    EXPECT_EQ(HandleAt(heap(), fits, static_cast<uint32_t>(c.want.size())), 0);

    // One entry less: for the live variant five slots would hold kept and the four new handles but
    // no zero. The append must refuse before writing anything, so the whole block is compared byte
    // by byte.
    const ObjectHandle tight = Block({kept}, c.want.size());
    const std::vector<uint8_t> before(heap().Bytes(tight).begin(), heap().Bytes(tight).end());
    EXPECT_FALSE(c.fn(heap(), lists.path.block, tight));
    EXPECT_EQ(std::vector<uint8_t>(heap().Bytes(tight).begin(), heap().Bytes(tight).end()), before);
  }
}

TEST_F(AppendLiveTest, SelectedSublistHoldsExactlyTheLiveSelectedHandles) {
  const ObjectHandle sub = SelectedSublist(heap(), lists.path.block);
  EXPECT_EQ(Contents(heap(), sub), (Handles{chosen, chosenBox}));
  EXPECT_EQ(heap().Size(sub), 3 * sizeof(ObjectHandle));

  DeselectAll(lists, kPathList);
  const ObjectHandle none = SelectedSublist(heap(), lists.path.block);
  ASSERT_NE(none, 0);
  // With nothing selected the result is still a real block, two bytes holding just the terminator,
  // and not handle 0. Callers can thus tell an empty selection from a missing block.
  EXPECT_EQ(heap().Size(none), sizeof(ObjectHandle));
  EXPECT_EQ(HandleAt(heap(), none, 0), 0);
}

// ---- membership after duplicating shapes ----

TEST_F(ListsTest, DuplicationMovesMembershipAndPathSourcesToTheFreshCopies) {
  const ObjectHandle keep = Shape();
  const ObjectHandle original = Shape(OF_DELETED);
  const ObjectHandle copy = Shape(OF_VISIBLE | OF_SELECTED | OF_NEW);
  // For shapes the link leads from the deleted original to its copy, whereas the new path below
  // links back to the old one.
  Rec(original).SetLink(copy);
  const ObjectHandle edited = Group({keep, original});
  const ObjectHandle untouched = Group({keep});
  const ObjectHandle lostPath = Group({keep});  // marked only by its deleted path
  const ObjectHandle oldPath = Path(original, edited, OF_DELETED);
  const ObjectHandle newPath = Path(original, edited, OF_VISIBLE | OF_SELECTED | OF_NEW);
  Rec(newPath).SetLink(oldPath);
  const ObjectHandle keptPath = Path(keep, untouched);
  Path(keep, lostPath, OF_DELETED);

  UpdateGroupsAfterDuplication(lists);

  EXPECT_EQ(Contents(heap(), Grp(edited).MemberList()), (Handles{keep, copy}));
  // The former membership is kept in a block of its own. If both fields named one block, replacing
  // original by copy would change the saved list as well.
  const ObjectHandle saved = Grp(edited).SavedMemberList();
  ASSERT_NE(saved, 0);
  ASSERT_NE(saved, Grp(edited).MemberList());
  EXPECT_EQ(Contents(heap(), saved), (Handles{keep, original}));
  // A deleted path is enough to have the membership saved, even though no member of this group is
  // replaced.
  EXPECT_EQ(Contents(heap(), Grp(lostPath).SavedMemberList()), Handles{keep});
  EXPECT_EQ(Contents(heap(), Grp(lostPath).MemberList()), Handles{keep});
  // This group has neither a deleted path nor a replaced member, so nothing is saved for it and
  // the field stays 0.
  EXPECT_EQ(Grp(untouched).SavedMemberList(), 0);
  // GF_MARK is a working flag of the update and must be cleared on every group by the time it
  // returns.
  for (ObjectHandle g : {edited, untouched, lostPath}) EXPECT_FALSE(Grp(g).Has(GF_MARK));

  // Only the live path moves to the copy. The deleted path keeps pointing at the original, so the
  // old pairing is still there.
  EXPECT_EQ(Rec(newPath).Source(), copy);
  EXPECT_EQ(Rec(oldPath).Source(), original);
  EXPECT_EQ(Rec(keptPath).Source(), keep);

  // A second duplication before the commit keeps the membership of the commit.
  UpdateGroupsAfterDuplication(lists);
  // Saving again would overwrite the list with {keep, copy} and lose the original membership, so a
  // saved list that already exists must be left alone.
  EXPECT_EQ(Grp(edited).SavedMemberList(), saved);
  EXPECT_EQ(Contents(heap(), saved), (Handles{keep, original}));
}

}  // namespace
}  // namespace orv
