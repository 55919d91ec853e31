#pragma once

#include <filesystem>
#include <functional>

#include <QObject>

#include "app/fileops/selected_image_files.h"

class CopyProgressWindow;
class QMenu;
class QVImageWindowController;
class RenamePanel;
namespace foundation {
class UserDefaults;
}

// The image window's commands on the files of its selected images, with the rename sheet and
// the copy progress window; the strip follows what they did.
class FileCommands : public QObject {
 public:
  struct Links {
    foundation::UserDefaults& defaults;
    PromptPort& prompt;
    // Opens a duplicate without making it current.
    std::function<void(const std::filesystem::path&)> openWithoutSelecting;
  };
  FileCommands(QVImageWindowController& window, Links links);

  // Rename, copy, move, duplicate and trash, in that order.
  void addToMenu(QMenu* menu);
  void renameSelectedImages();
  void copySelectedImagesToFolder();
  void moveSelectedImagesToFolder();
  void duplicateSelectedImages();
  void moveSelectedImagesToTrash();

  RenamePanel* renamePanel() const { return renamePanel_; }
  CopyProgressWindow* progressWindow() const { return progress_; }

 private:
  QVImageWindowController& window_;
  Links links_;
  RenamePanel* renamePanel_;
  CopyProgressWindow* progress_;
  SelectedImageFiles commands_;
};
