#include "app/base/undo_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A value edited with undo, the way a document edits its settings: every set registers the
// set that brings the old value back.
struct Edited {
  UndoManager undo;
  int value = 0;
  std::vector<int> applied;
  void set(int next, const std::string& name = "Change") {
    const int old = value;
    undo.registerUndo(name, [this, old, name] { set(old, name); });
    value = next;
    applied.push_back(next);
  }
};

TEST(UndoManagerTest, UndoAndRedoWalkTheChangesBackAndForth) {
  Edited e;
  e.set(1, "One");
  e.set(2, "Two");
  EXPECT_EQ(e.undo.undoActionName(), "Two");
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 1);
  EXPECT_EQ(e.undo.redoActionName(), "Two");
  EXPECT_EQ(e.undo.undoActionName(), "One");
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 0);
  EXPECT_FALSE(e.undo.canUndo());
  EXPECT_FALSE(e.undo.undo());
  ASSERT_TRUE(e.undo.redo());
  ASSERT_TRUE(e.undo.redo());
  EXPECT_EQ(e.value, 2);
  EXPECT_FALSE(e.undo.canRedo());
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 1);
  // A new change drops what could have been redone.
  e.set(5);
  EXPECT_FALSE(e.undo.canRedo());
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 1);
}

TEST(UndoManagerTest, GroupsUndoWholeNewestFirstAndNestedOnesFoldIntoTheOutermost) {
  Edited e;
  e.undo.beginUndoGrouping();
  e.set(1);
  e.undo.beginUndoGrouping();
  e.set(2);
  EXPECT_FALSE(e.undo.undo());  // a nested group is still open
  EXPECT_EQ(e.value, 2);
  e.undo.endUndoGrouping();
  e.set(3, "Crop Change");
  EXPECT_EQ(e.undo.undoActionName(), "Crop Change");
  e.applied.clear();
  ASSERT_TRUE(e.undo.undo());  // closes the outer group first
  EXPECT_EQ(e.value, 0);
  EXPECT_EQ(e.applied, (std::vector<int>{2, 1, 0}));
  EXPECT_FALSE(e.undo.canUndo());
  EXPECT_EQ(e.undo.groupingLevel(), 0);
  // The redo of a group is one group again; a change outside a group is a group of its own.
  ASSERT_TRUE(e.undo.redo());
  EXPECT_EQ(e.value, 3);
  e.set(4);
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 3);
  e.undo.endUndoGrouping();  // unbalanced: ignored
  EXPECT_EQ(e.undo.groupingLevel(), 0);
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 0);
}

// A group undone is redone under its own name, whatever its actions register under; a dropped
// group leaves nothing to undo, and ends only a nested group.
TEST(UndoManagerTest, UndoneGroupsKeepTheirNameAndDroppedOnesLeaveNothing) {
  Edited e;
  e.undo.beginUndoGrouping();
  e.set(1, "Settings Change");
  e.set(2, "Contrast");
  e.undo.endUndoGrouping();
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 0);
  EXPECT_EQ(e.undo.redoActionName(), "Contrast");
  ASSERT_TRUE(e.undo.redo());
  EXPECT_EQ(e.undo.undoActionName(), "Contrast");

  e.undo.beginUndoGrouping();
  e.undo.beginUndoGrouping();
  e.set(3);
  e.undo.dropUndoGrouping();  // nested: only ended
  EXPECT_EQ(e.undo.groupingLevel(), 1);
  e.undo.dropUndoGrouping();
  EXPECT_EQ(e.undo.groupingLevel(), 0);
  EXPECT_EQ(e.undo.undoActionName(), "Contrast");
  EXPECT_EQ(e.value, 3);  // dropping runs nothing
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.value, 0);
  EXPECT_FALSE(e.undo.canUndo());
}

TEST(UndoManagerTest, LevelsOfUndoKeepOnlyTheNewestGroups) {
  struct Case {
    int64_t levels;
    int changes;
    int undoable;
  };
  for (const Case& c : {Case{0, 30, 30}, Case{2, 5, 2}, Case{1, 3, 1}, Case{-4, 6, 6}}) {
    Edited e;
    e.undo.setLevelsOfUndo(c.levels);
    EXPECT_GE(e.undo.levelsOfUndo(), 0) << c.levels;
    for (int i = 1; i <= c.changes; ++i) e.set(i);
    int undone = 0;
    while (e.undo.undo()) ++undone;
    EXPECT_EQ(undone, c.undoable) << c.levels;
    EXPECT_EQ(e.value, c.changes - c.undoable) << c.levels;
  }
  // Lowering the levels drops the oldest groups at once.
  Edited e;
  for (int i = 1; i <= 4; ++i) e.set(i);
  e.undo.setLevelsOfUndo(1);
  ASSERT_TRUE(e.undo.undo());
  EXPECT_FALSE(e.undo.undo());
  EXPECT_EQ(e.value, 3);
}

TEST(UndoManagerTest, DisabledRegistrationAndRemoveAllActions) {
  Edited e;
  e.undo.disableUndoRegistration();
  e.undo.disableUndoRegistration();
  e.set(1);
  e.undo.enableUndoRegistration();
  e.set(2);
  EXPECT_FALSE(e.undo.canUndo());
  e.undo.enableUndoRegistration();
  EXPECT_TRUE(e.undo.isUndoRegistrationEnabled());
  e.set(3);
  e.set(4);
  ASSERT_TRUE(e.undo.undo());
  e.undo.beginUndoGrouping();
  e.set(7);
  e.undo.removeAllActions();
  EXPECT_FALSE(e.undo.canUndo());
  EXPECT_FALSE(e.undo.canRedo());
  EXPECT_EQ(e.undo.groupingLevel(), 0);
  EXPECT_EQ(e.undo.undoActionName(), "");
}

TEST(UndoManagerTest, MenuTitlesNameTheStepUndoOrRedoWouldTake) {
  Edited e;
  EXPECT_EQ(e.undo.undoMenuItemTitle(), "Undo");
  EXPECT_EQ(e.undo.redoMenuItemTitle(), "Redo");
  e.set(1, "Exposure");
  e.set(2, "Contrast");
  EXPECT_EQ(e.undo.undoMenuItemTitle(), "Undo Contrast");
  ASSERT_TRUE(e.undo.undo());
  EXPECT_EQ(e.undo.undoMenuItemTitle(), "Undo Exposure");
  EXPECT_EQ(e.undo.redoMenuItemTitle(), "Redo Contrast");
  e.set(3, "");
  EXPECT_EQ(e.undo.undoMenuItemTitle(), "Undo");
  EXPECT_EQ(e.undo.redoMenuItemTitle(), "Redo");
}

}  // namespace
