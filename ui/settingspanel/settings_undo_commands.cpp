/*
 * Ties an Undo and a Redo action to the settings controller's undo manager. Nothing here listens
 * to the history, so refresh copies its titles and states into the actions at the moments they
 * matter: after a step, when the Edit menu opens and when one of their keys is pressed. An
 * application-wide event filter catches those keys before Qt matches shortcuts.
 */
#include "ui/settingspanel/settings_undo_commands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/settingspanel/settings_controller.h"

SettingsUndoCommands::SettingsUndoCommands(std::shared_ptr<QVSettingsController> controller,
                                           QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      undo_(new QAction(this)),
      redo_(new QAction(this)) {
  undo_->setObjectName("undoMenuItem");
  redo_->setObjectName("redoMenuItem");
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* action : {undo_, redo_}) action->setShortcutContext(Qt::ApplicationShortcut);
  connect(undo_, &QAction::triggered, this, [this] {
    controller_->undo();
    refresh();
  });
  connect(redo_, &QAction::triggered, this, [this] {
    controller_->redo();
    refresh();
  });
  refresh();
  qApp->installEventFilter(this);
}

SettingsUndoCommands::~SettingsUndoCommands() { qApp->removeEventFilter(this); }

void SettingsUndoCommands::refresh() {
  const UndoManager& history = controller_->undoManager();
  undo_->setText(QString::fromStdString(history.undoMenuItemTitle()));
  undo_->setEnabled(history.canUndo());
  redo_->setText(QString::fromStdString(history.redoMenuItemTitle()));
  redo_->setEnabled(history.canRedo());
}

bool SettingsUndoCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
  if (!undo_->shortcuts().contains(pressed) && !redo_->shortcuts().contains(pressed)) return false;
  // Must come before the shortcut is matched: Qt does not fire the shortcut of a disabled action,
  // so an Undo still disabled from an earlier state would miss a step made since.
  refresh();
  // Kept from the field, the key goes on to the shortcuts; a field that holds a typed edit
  // undoes its own typing first.
  const auto* field = qobject_cast<const QLineEdit*>(watched);
  // A line edit claims the undo keys by accepting this event, and returning true keeps the event
  // from it. With typing not yet committed isModified is true, the field gets the event and undoes
  // its own text.
  return field && !field->isModified();
}

SettingsUndoCommands* addEditMenu(QMainWindow& window,
                                  std::shared_ptr<QVSettingsController> controller) {
  // The window owns the commands, and they share ownership of the controller, so it lives at least
  // as long as they do.
  auto* commands = new SettingsUndoCommands(std::move(controller), &window);
  auto* menu = new QMenu("&Edit", &window);
  menu->setObjectName("editMenu");
  menu->addAction(commands->undoItem());
  menu->addAction(commands->redoItem());
  QObject::connect(menu, &QMenu::aboutToShow, commands, &SettingsUndoCommands::refresh);
  QMenuBar* bar = window.menuBar();
  // value(0) gives null when the bar is empty, and insertMenu then appends the menu.
  bar->insertMenu(bar->actions().value(0), menu);
  return commands;
}
