/*
 * Connects the menu's file commands to the operations on the selected images and brings the
 * thumbnail strip up to date afterwards. Each command takes the selection from the window's strip
 * and hands it to commands_, which gets its prompts, progress window and folder chooser from the
 * constructor. Renaming asks for its options in renamePanel_ first. Where an operation can change
 * the order or the contents of the strip, the strip is sorted or trimmed before stripChanged tells
 * the window.
 */
#include "ui/app/file_commands.h"

#include <utility>

#include <QFileDialog>
#include <QMenu>

#include "app/base/rename_pattern.h"
#include "app/document/image_document.h"
#include "app/imagewindow/thumb_strip_model.h"
#include "ui/fileops/copy_progress_window.h"
#include "ui/fileops/rename_panel.h"
#include "ui/imagewindow/image_window.h"

// The links parameter is moved from, so later initializers read links_. Since commands_ uses
// links_ and progress_, both must be declared before it in the class: members are initialized in
// declaration order.
FileCommands::FileCommands(QVImageWindowController& window, Links links)
    : QObject(&window),
      window_(window),
      links_(std::move(links)),
      renamePanel_(new RenamePanel(links_.defaults, &window)),
      progress_(new CopyProgressWindow(&window)),
      commands_({links_.prompt, *progress_,
                 [this](const std::string& title) -> std::optional<std::filesystem::path> {
                   QFileDialog panel(&window_, QString::fromStdString(title));
                   panel.setFileMode(QFileDialog::Directory);
                   panel.setOption(QFileDialog::ShowDirsOnly);
                   panel.setLabelText(QFileDialog::Accept, "Choose");
                   // A cancelled chooser gives no folder, which is distinct from an empty path.
                   if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
                     return std::nullopt;
                   return panel.selectedFiles().front().toStdString();
                 },
                 links_.openWithoutSelecting}) {}

void FileCommands::addToMenu(QMenu* menu) {
  // The member pointer is wrapped in a lambda because the commands share one signature and differ
  // only in the method called.
  const auto add = [this, menu](const char* title, void (FileCommands::*command)()) {
    connect(menu->addAction(title), &QAction::triggered, this,
            [this, command] { (this->*command)(); });
  };
  add("&Rename Selected Images…", &FileCommands::renameSelectedImages);
  add("Copy Selected Images to Folder…", &FileCommands::copySelectedImagesToFolder);
  add("Move Selected Images to Folder…", &FileCommands::moveSelectedImagesToFolder);
  add("Duplicate Selected Images", &FileCommands::duplicateSelectedImages);
  add("Move Selected Images to Trash", &FileCommands::moveSelectedImagesToTrash);
}

// Sets up the panel with the current image as its subject, then renames the whole selection.
// Without a current image that has a file, the panel gets no subject and an empty extension.
void FileCommands::renameSelectedImages() {
  ThumbStripModel& strip = window_.core().strip();
  const ImageDocuments selected = strip.selectedDocuments();
  if (selected.empty()) return;
  const auto current = strip.currentDocument();
  const auto path = current ? current->fileURL() : std::nullopt;
  std::optional<RenameSubject> subject;
  std::string extension;
  if (path) {
    subject = RenameSubject{path->stem().string(), current->shotDate(), current->modificationDate(),
                            current->creationDate()};
    extension = path->extension().string();
    // Drops the leading dot: for scan.old.png the stem is scan.old and the extension becomes png.
    if (!extension.empty()) extension.erase(0, 1);
  }
  renamePanel_->setupPanelForDefaults(subject, extension, selected.size());
  if (renamePanel_->exec() != RenamePanel::kRenameCode) return;
  // The options are read from the defaults after the panel has closed, not taken from the panel
  // itself.
  commands_.renameSelectedImages(selected, RenameOptions::fromDefaults(links_.defaults));
  // New names do not affect the opening order, so that order is left alone; the others are sorted
  // again.
  if (strip.sortByType() != strip_tags::kSortByOpeningOrder) strip.sortThumbnails();
  window_.stripChanged();
}

void FileCommands::copySelectedImagesToFolder() {
  commands_.copySelectedImagesToFolder(window_.core().strip().selectedDocuments());
}

void FileCommands::moveSelectedImagesToFolder() {
  ThumbStripModel& strip = window_.core().strip();
  // An empty result means that nothing moved, so the strip needs no update.
  if (commands_.moveSelectedImagesToFolder(strip.selectedDocuments()).empty()) return;
  // A move changes the folder part of the path, so sorting by path is the order redone here.
  if (strip.sortByType() == strip_tags::kSortByPath) strip.sortThumbnails();
  window_.stripChanged();
}

void FileCommands::duplicateSelectedImages() {
  commands_.duplicateSelectedImages(window_.core().strip().selectedDocuments());
  window_.stripChanged();
}

void FileCommands::moveSelectedImagesToTrash() {
  ThumbStripModel& strip = window_.core().strip();
  const ImageDocuments trashed = commands_.moveSelectedImagesToTrash(strip.selectedDocuments());
  // Removes the documents the command returned, not the whole selection, so an image that was not
  // trashed keeps its place in the strip.
  strip.removeImageDocuments(trashed, ThumbStripModel::LastImage::LeavesWindowEmpty);
  window_.stripChanged();
}
