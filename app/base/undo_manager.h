#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Undo and redo of a document's changes, grouped the way the settings panel expects: actions
// registered between beginUndoGrouping and the matching endUndoGrouping (nested groups fold
// into the outermost) undo together; an action registered outside any group is a group of its
// own. Undoing a group runs its actions newest first; what they register meanwhile becomes the
// redo group, and redoing does the same the other way. A registration that is neither an undo
// nor a redo drops the redo groups. Main thread only.
class UndoManager {
 public:
  using Action = std::function<void()>;

  // 0 keeps every group; otherwise the oldest groups beyond the count are dropped.
  int64_t levelsOfUndo() const { return levels_; }
  void setLevelsOfUndo(int64_t levels);

  void registerUndo(std::string actionName, Action action);
  void beginUndoGrouping() { ++groupingLevel_; }
  void endUndoGrouping();
  // Closes the outermost group and forgets what it holds, without running it: the caller has
  // taken its changes back. A nested group open inside it, or none open, is only ended.
  void dropUndoGrouping();
  int64_t groupingLevel() const { return groupingLevel_; }

  // While disabled (counted: each disable needs its enable) registrations are ignored.
  void disableUndoRegistration() { ++disabled_; }
  void enableUndoRegistration();
  bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

  bool canUndo() const { return !undoStack_.empty() || !open_.actions.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  // The name of the group undo or redo would act on; empty when there is none.
  std::string undoActionName() const;
  std::string redoActionName() const;
  // The Edit menu's titles: "Undo" or "Redo" followed by the step's name when it has one.
  std::string undoMenuItemTitle() const;
  std::string redoMenuItemTitle() const;
  // An open group is closed first; false when there was nothing to undo (or redo), or when a
  // nested group is still open.
  bool undo();
  bool redo();
  bool isUndoing() const { return state_ == State::Undoing; }
  bool isRedoing() const { return state_ == State::Redoing; }

  void removeAllActions();

 private:
  struct Group {
    std::string name;
    std::vector<Action> actions;
  };
  enum class State { Idle, Undoing, Redoing };

  void push(std::deque<Group>& stack, Group group);
  // Runs `group` newest action first, collecting what it registers into the other stack under
  // the group's name.
  void replay(Group group, State state, std::deque<Group>& into);

  int64_t levels_ = 0;
  int64_t groupingLevel_ = 0;
  int64_t disabled_ = 0;
  State state_ = State::Idle;
  Group open_;                   // the group being filled by explicit grouping
  Group replayed_;               // what an undo or redo registers
  std::deque<Group> undoStack_;  // newest at the back
  std::deque<Group> redoStack_;
};
