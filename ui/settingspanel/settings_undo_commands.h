#pragma once

#include <memory>

#include <QObject>

class QAction;
class QMainWindow;
class QVSettingsController;

// Undo and Redo over the settings panel's undo manager: the current image's history, else the
// panel's own. They are titled after the step they would take ("Undo Exposure") and are plain
// and disabled when there is none. Their keys (Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y) reach them from
// every window of the application that no dialog blocks: a text field keeps the keys only while
// it holds an edit of its own that is not yet committed.
class SettingsUndoCommands : public QObject {
 public:
  SettingsUndoCommands(std::shared_ptr<QVSettingsController> controller, QObject* parent);
  ~SettingsUndoCommands() override;

  QAction* undoItem() const { return undo_; }
  QAction* redoItem() const { return redo_; }
  // Titles and states as the history now stands.
  void refresh();

 protected:
  // Before a key is matched against the shortcuts: the titles are brought up to date, and a text
  // field with nothing of its own to undo lets the undo keys pass.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<QVSettingsController> controller_;
  QAction* undo_;
  QAction* redo_;
};

// Puts an Edit menu holding both commands before the first menu of `window`'s menu bar.
SettingsUndoCommands* addEditMenu(QMainWindow& window,
                                  std::shared_ptr<QVSettingsController> controller);
