#include "edit/editing.h"

#include <gtest/gtest.h>

#include <random>

#include "edit/clipboard.h"
#include "edit_fixture.h"
#include "support/zoom_depth.h"

namespace orv {
namespace {

using testing::EditTest;
using testing::Handles;

using EditingTest = EditTest;

TEST_F(EditingTest, DeleteThenUndoBringsRecordsBackInTheirPlaces) {
  const ObjectHandle a = Shape(0, 0, false);
  const ObjectHandle b = Shape(2000, 0);
  const ObjectHandle c = Shape(4000, 0, false);
  const ObjectHandle g = Group({a, b, c});
  const ObjectHandle pb = Path(b, g);
  const ObjectHandle pc = Path(c, g, false);

  ASSERT_TRUE(DeleteCommand(S().doc, S().shell));
  EXPECT_EQ(Live(kDesignList), (Handles{a, c}));
  EXPECT_EQ(Live(kPathList), (Handles{pc}));

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(List(kDesignList), (Handles{a, b, c}));
  EXPECT_EQ(List(kPathList), (Handles{pb, pc}));
  for (ObjectHandle h : {b, pb}) {
    EXPECT_FALSE(Has(h, OF_DELETED));
    EXPECT_TRUE(Has(h, OF_VISIBLE));
  }
  EXPECT_EQ(Members(g), (Handles{a, b, c}));
}

TEST_F(EditingTest, UndoDropsRecordsAddedSinceTheCommitEvenWhenDeletedMeanwhile) {
  const ObjectHandle old = Shape(0, 0, false);
  Commit(S().doc, S().shell);
  const ObjectHandle added = Shape(2000, 0, false);
  const ObjectHandle addedThenDeleted = Shape(4000, 0);
  Rec(added).Set(OF_NEW);
  Rec(addedThenDeleted).Set(OF_NEW);
  DeleteSelection(S().doc);
  ASSERT_TRUE(Has(addedThenDeleted, OF_DELETED));
  S().shell.lastUndoableCommand = cmd::kPaste;

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(List(kDesignList), (Handles{old}));
  EXPECT_FALSE(H().IsLive(added));
  EXPECT_FALSE(H().IsLive(addedThenDeleted));
}

// What the generation commands leave behind: new paths added, a run's old
// paths deleted. Undo reverts both.
TEST_F(EditingTest, UndoRevertsARegeneration) {
  const ObjectHandle s = Shape(0, 0, false);
  const ObjectHandle g = Group({s});
  const ObjectHandle oldPath = Path(s, g, false);
  Commit(S().doc, S().shell);
  Rec(oldPath).Set(OF_SELECTED);
  DeleteSelected(L(), kPathList);
  const ObjectHandle g2 = NewGroup(L(), kGroupList);
  const ObjectHandle newPath = Path(s, g2, false);
  Rec(newPath).Set(OF_NEW);
  S().shell.lastUndoableCommand = cmd::kMale;

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(List(kPathList), (Handles{oldPath}));
  EXPECT_TRUE(Has(oldPath, OF_VISIBLE));
  Commit(S().doc, S().shell);
  EXPECT_EQ(List(kGroupList), (Handles{g}));  // the new run's group went with its paths
}

TEST_F(EditingTest, EditEndingFollowsTheZoomAndCountsChanges) {
  struct Case {
    size_t zoomDepth;
    SelectionEntries entries;
    int changedBefore;
    int changedAfter;
  };
  const Case cases[] = {
      {0, SelectionEntries::kGreyed, 0, 1},
      {2, SelectionEntries::kEnabled, 1, 2},
      {0, SelectionEntries::kEnabled, 2, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    Shape(5000, 6000);
    test::SetZoomDepth(S().shell.zoom, c.zoomDepth);
    S().shell.documentChanged = c.changedBefore;
    S().shell.menu.SetSelectionEntries(c.entries != SelectionEntries::kEnabled);

    EndEdit(S().doc, S().shell, cmd::kDelete, c.entries);

    const bool enabled = c.entries == SelectionEntries::kEnabled;
    EXPECT_EQ(S().shell.menu.IsEnabled(cmd::kDelete), enabled);
    EXPECT_EQ(S().shell.menu.IsEnabled(cmd::kRepeat), enabled);
    EXPECT_TRUE(S().shell.menu.IsEnabled(cmd::kUndo));
    EXPECT_EQ(S().shell.lastUndoableCommand, cmd::kDelete);
    EXPECT_EQ(S().shell.documentChanged, c.changedAfter);
    EXPECT_EQ(S().shell.relayoutDeferred, c.zoomDepth > 0);
    // Unzoomed, the extents follow the design at once.
    EXPECT_EQ(S().doc.extents.worldXMin == 5000, c.zoomDepth == 0);
  }
}

TEST_F(EditingTest, UndoOnlyAfterAnUndoableCommandAndTogglesTheChangedCounter) {
  struct Case {
    int last;
    int changedBefore;
    bool undone;
    int changedAfter;
  };
  const Case cases[] = {
      {0, 1, false, 1},           {cmd::kSave, 1, false, 1},  {cmd::kUndo, 1, false, 1},
      {cmd::kDelete, 1, true, 0}, {cmd::kRepeat, 0, true, 1}, {cmd::kMoveTool, 2, true, 2},
      {cmd::kCopy, 1, true, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    S().shell.lastUndoableCommand = c.last;
    S().shell.documentChanged = c.changedBefore;
    S().shell.menu.SetUndo(true);
    EXPECT_EQ(UndoCommand(S().doc, S().shell, S().services), c.undone) << c.last;
    EXPECT_EQ(S().shell.documentChanged, c.changedAfter) << c.last;
    if (c.undone) {
      EXPECT_EQ(S().shell.lastUndoableCommand, kNoUndoableCommand);
      EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kUndo));
    }
  }
}

TEST_F(EditingTest, ZoomedUndoDefersTheRelayout) {
  Shape(0, 0);
  ASSERT_TRUE(DeleteCommand(S().doc, S().shell));
  test::SetZoomDepth(S().shell.zoom, 1);
  S().shell.relayoutDeferred = false;
  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_TRUE(S().shell.relayoutDeferred);
}

// A command that commits and then cannot finish must not leave an Undo that
// would revert nothing yet mark the document unchanged.
TEST_F(EditingTest, CommandsWithoutASelectionKeepThePreviousUndo) {
  const ObjectHandle s = Shape(0, 0);
  ASSERT_TRUE(DeleteCommand(S().doc, S().shell));
  ASSERT_EQ(S().shell.documentChanged, 1);

  EXPECT_FALSE(DeleteCommand(S().doc, S().shell));
  EXPECT_FALSE(CopyCommand(S().doc, S().shell, S().services));
  EXPECT_FALSE(CutCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(S().shell.lastUndoableCommand, cmd::kDelete);

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_FALSE(Has(s, OF_DELETED));
  EXPECT_EQ(S().shell.documentChanged, 0);
}

TEST_F(EditingTest, CommitFreesDeletedRecordsAndEndsTheUndo) {
  const ObjectHandle keep = Shape(0, 0, false);
  const ObjectHandle gone = Shape(2000, 0);
  const ObjectHandle g = Group({keep, gone});
  Path(keep, g, false);  // a group without paths would leave the list
  ASSERT_TRUE(DeleteCommand(S().doc, S().shell));
  Rec(keep).Set(OF_NEW);

  Commit(S().doc, S().shell);
  EXPECT_EQ(List(kDesignList), (Handles{keep}));
  EXPECT_FALSE(H().IsLive(gone));
  EXPECT_FALSE(Has(keep, OF_NEW));
  EXPECT_EQ(Members(g), (Handles{keep}));
  EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kUndo));
  EXPECT_FALSE(UndoCommand(S().doc, S().shell, S().services));
}

TEST_F(EditingTest, MoveDuplicationAndItsUndo) {
  const ObjectHandle a = Shape(0, 0);
  const ObjectHandle b = Shape(3000, 0, false);
  const ObjectHandle g = Group({a, b});
  const ObjectHandle pa = Path(a, g);
  const ObjectHandle pb = Path(b, g);  // selected without its shape
  Commit(S().doc, S().shell);

  ASSERT_TRUE(DuplicateSelection(S().doc));
  const Handles shapes = List(kDesignList);
  const Handles paths = List(kPathList);
  ASSERT_EQ(shapes.size(), 3u);
  ASSERT_EQ(paths.size(), 4u);
  const ObjectHandle a2 = shapes[2], pa2 = paths[2], pb2 = paths[3];
  EXPECT_TRUE(Has(a, OF_DELETED));
  EXPECT_FALSE(Has(a, OF_VISIBLE));
  EXPECT_TRUE(Has(a2, OF_SELECTED | OF_NEW));
  EXPECT_EQ(Rec(pa2).Source(), a2);
  EXPECT_EQ(Rec(pb2).Source(), b);
  EXPECT_EQ(Members(g), (Handles{a2, b}));

  S().shell.lastUndoableCommand = cmd::kMoveTool;
  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(List(kDesignList), (Handles{a, b}));
  EXPECT_EQ(List(kPathList), (Handles{pa, pb}));
  EXPECT_TRUE(Has(a, OF_VISIBLE));
  EXPECT_EQ(Members(g), (Handles{a, b}));
}

// After a move and its Undo the shape's link names a freed copy; moving the
// path alone later must not take that as the path's new source.
TEST_F(EditingTest, DuplicatingAPathAloneKeepsItsShapeAfterAnEarlierUndo) {
  const ObjectHandle a = Shape(0, 0);
  const ObjectHandle g = Group({a});
  const ObjectHandle p = Path(a, g, false);
  Commit(S().doc, S().shell);
  ASSERT_TRUE(DuplicateSelection(S().doc));
  S().shell.lastUndoableCommand = cmd::kMoveTool;
  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));

  DeselectAll(L(), kDesignList);
  Rec(p).Set(OF_SELECTED);
  Commit(S().doc, S().shell);
  ASSERT_TRUE(DuplicateSelection(S().doc));
  EXPECT_EQ(Rec(List(kPathList).back()).Source(), a);
}

// Undo deletes the new records in one pass per list; deleting each one by
// handle, selection included, must end in the same flags.
TEST_F(EditingTest, OnePassUndoMatchesDeletingEachNewRecordByHandle) {
  std::mt19937 random(7);
  const uint8_t flags[] = {OF_NEW, OF_DELETED, OF_SELECTED, OF_VISIBLE, OF_REDRAW, OF_ERASE};
  for (int i = 0; i < 300; ++i) {
    const ObjectHandle h = Square(i % 2 ? kPathList : kDesignList, i * 10.0, 0, 5, false);
    uint8_t state = 0;
    for (uint8_t f : flags)
      if (random() % 2) state = static_cast<uint8_t>(state | f);
    Rec(h).SetState(state);
  }
  std::vector<uint8_t> expected;
  for (uint16_t kind : {kDesignList, kPathList})
    for (ObjectHandle h : List(kind)) {
      uint8_t state = State(h);
      if (state & OF_DELETED) state = static_cast<uint8_t>((state & ~OF_DELETED) | OF_VISIBLE | OF_REDRAW);
      expected.push_back(state);
    }
  // The plain form on copies of the states.
  size_t k = 0;
  for (uint16_t kind : {kDesignList, kPathList}) {
    ObjectLists copy;
    ASSERT_TRUE(ResetObjectLists(copy));
    for (size_t n = List(kind).size(); n > 0; --n) {
      const ObjectHandle c = copy.heap.Alloc(rec::kHeaderSize);
      ASSERT_TRUE(AppendToList(copy, kind, c));
      copy.heap.Data(c)[rec::kState] = expected[k++];
    }
    for (uint32_t i = 0; i < copy.ListOf(kind)->count; ++i) {
      const ObjectHandle c = copy.At(kind, i);
      RecordRef r(copy.heap.Data(c));
      if (!r.Has(OF_NEW)) continue;
      r.Set(OF_SELECTED);
      DeleteSelected(copy, kind, c);
    }
    size_t j = k - copy.ListOf(kind)->count;
    for (uint32_t i = 0; i < copy.ListOf(kind)->count; ++i)
      expected[j++] = copy.heap.Data(copy.At(kind, i))[rec::kState];
  }
  Undo(S().doc);
  std::vector<uint8_t> actual;
  for (uint16_t kind : {kDesignList, kPathList})
    for (ObjectHandle h : List(kind)) actual.push_back(State(h));
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace orv
