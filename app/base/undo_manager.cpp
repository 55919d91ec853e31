/*
 * Moves groups of actions between an undo stack and a redo stack by running them. A registration
 * lands in one of three places: the group collected by a running undo or redo, the open explicit
 * group, or a new group of its own on the undo stack. Finished groups reach either stack through
 * push, which applies the limit on levels.
 */
#include "app/base/undo_manager.h"

#include <utility>

void UndoManager::setLevelsOfUndo(int64_t levels) {
  // A negative count read from the preferences means no limit, not a wrapped huge one.
  levels_ = levels < 0 ? 0 : levels;
  while (levels_ > 0 && static_cast<int64_t>(undoStack_.size()) > levels_) undoStack_.pop_front();
  while (levels_ > 0 && static_cast<int64_t>(redoStack_.size()) > levels_) redoStack_.pop_front();
}

// Dropping empty groups here means a step on either stack has something to run, so canUndo and
// canRedo can go by the stacks alone. With a limit of 2, pushing C onto A, B makes three groups
// and A, the oldest, goes.
void UndoManager::push(std::deque<Group>& stack, Group group) {
  if (group.actions.empty()) return;
  stack.push_back(std::move(group));
  if (levels_ > 0 && static_cast<int64_t>(stack.size()) > levels_) stack.pop_front();
}

void UndoManager::registerUndo(std::string actionName, Action action) {
  if (disabled_ > 0 || !action) return;
  // This test comes before the redo stack is cleared: what an undo or redo registers must not wipe
  // the steps still waiting to be redone.
  if (state_ != State::Idle) {
    replayed_.name = std::move(actionName);
    replayed_.actions.push_back(std::move(action));
    return;
  }
  redoStack_.clear();
  if (groupingLevel_ > 0) {
    open_.name = std::move(actionName);
    open_.actions.push_back(std::move(action));
    return;
  }
  push(undoStack_, {std::move(actionName), {std::move(action)}});
}

void UndoManager::endUndoGrouping() {
  if (groupingLevel_ == 0) return;  // unbalanced: nothing is open
  if (--groupingLevel_ > 0) return;
  push(undoStack_, std::exchange(open_, {}));
}

void UndoManager::dropUndoGrouping() {
  if (groupingLevel_ != 1) {
    endUndoGrouping();
    return;
  }
  groupingLevel_ = 0;
  open_ = {};
}

void UndoManager::enableUndoRegistration() {
  if (disabled_ > 0) --disabled_;
}

std::string UndoManager::undoActionName() const {
  if (!open_.actions.empty()) return open_.name;
  return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
  return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

namespace {

std::string menuItemTitle(std::string command, const std::string& actionName) {
  if (!actionName.empty()) command += " " + actionName;
  return command;
}

}  // namespace

std::string UndoManager::undoMenuItemTitle() const {
  return menuItemTitle("Undo", undoActionName());
}

std::string UndoManager::redoMenuItemTitle() const {
  return menuItemTitle("Redo", redoActionName());
}

void UndoManager::replay(Group group, State state, std::deque<Group>& into) {
  state_ = state;
  replayed_ = {};
  // state_ is set before the actions run because registerUndo reads it to send their counterparts
  // to replayed_. Newest first matters where a later action built on an earlier one.
  for (auto action = group.actions.rbegin(); action != group.actions.rend(); ++action) (*action)();
  state_ = State::Idle;
  // The replayed group keeps its name, also when its actions registered under others (a group
  // whose first step switched the settings' kind).
  if (!replayed_.actions.empty() && !group.name.empty()) replayed_.name = group.name;
  push(into, std::exchange(replayed_, {}));
}

bool UndoManager::undo() {
  if (state_ != State::Idle || groupingLevel_ > 1) return false;
  // Closing the open group puts it on top of the undo stack, so it is the group undone next.
  if (groupingLevel_ == 1) endUndoGrouping();
  if (undoStack_.empty()) return false;
  Group group = std::move(undoStack_.back());
  undoStack_.pop_back();
  replay(std::move(group), State::Undoing, redoStack_);
  return true;
}

bool UndoManager::redo() {
  if (state_ != State::Idle || groupingLevel_ > 0 || redoStack_.empty()) return false;
  Group group = std::move(redoStack_.back());
  redoStack_.pop_back();
  replay(std::move(group), State::Redoing, undoStack_);
  return true;
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  open_ = {};
  groupingLevel_ = 0;
}
