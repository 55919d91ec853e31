/*
 * Builds the Bookmarks menu and runs the sheets that bookmark the current image or its folder.
 * addBookmarkCommands creates the bookmarks window, which holds the tree, and hands it a callback
 * that refills the menu when the tree changes. A sheet item leads to showNewBookmarkSheet, which
 * opens a NewBookmarkSheet and returns at once; the sheet's finished signal later passes the name
 * and the bookmarkTarget path to the bookmarks window. The fixed items must be added before the
 * first setupBookmarksMenu call, since that call leaves the leading kFixedBookmarkItems actions
 * alone.
 */
#include "ui/app/bookmark_commands.h"

#include <filesystem>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "app/base/menu_validation.h"
#include "ui/app/bookmarks_menu.h"
#include "ui/app/bookmarks_window.h"
#include "ui/imagewindow/image_window.h"

// Makes the path absolute, then resolves dot segments by text alone, without following symbolic
// links. With /home/u as the working folder, ../pics/a.png becomes /home/pics/a.png, or /home/pics
// for the folder.
std::filesystem::path bookmarkTarget(const std::filesystem::path& image, bool folder) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(image, ec).lexically_normal();
  return folder ? file.parent_path() : file;
}

NewBookmarkSheet::NewBookmarkSheet(const std::string& suggestedName, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("New Bookmark");
  setWindowModality(Qt::WindowModal);
  name_ = new QLineEdit(QString::fromStdString(suggestedName), this);
  name_->setObjectName("newBookmarkText");
  name_->setMinimumWidth(280);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Goes to this class's accept, so that OK passes the empty-name check first.
  connect(buttons, &QDialogButtonBox::accepted, this, &NewBookmarkSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QFormLayout(this);
  layout->addRow("Bookmark name:", name_);
  layout->addRow(buttons);
}

void NewBookmarkSheet::accept() {
  if (name_->text().isEmpty()) {
    QApplication::beep();
    return;
  }
  QDialog::accept();
}

void showNewBookmarkSheet(QVImageWindowController& window, BookmarksWindow& bookmarks,
                          bool folder) {
  const auto document = window.core().currentImageDocument();
  if (!document || !document->fileURL()) return;
  auto* sheet = new NewBookmarkSheet(
      bookmarkTarget(*document->fileURL(), folder).filename().string(), &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(sheet, &QDialog::finished, &bookmarks,
                   [&window, &bookmarks, sheet, folder](int result) {
                     // The sheet does not block its caller, so the current image is read again
                     // here; it may have changed or gone while the sheet was open.
                     const auto current = window.core().currentImageDocument();
                     if (result != QDialog::Accepted || !current || !current->fileURL()) return;
                     bookmarks.newBookmarkWithName(
                         sheet->nameField()->text().toStdString(),
                         bookmarkTarget(*current->fileURL(), folder).string());
                   });
  sheet->open();
}

BookmarksWindow* addBookmarkCommands(QVImageWindowController& window,
                                     foundation::UserDefaults& defaults,
                                     std::function<void(const std::string& path)> open) {
  QMenu* menu = window.menuBar()->addMenu("Bookmarks");
  menu->setObjectName("bookmarksMenu");
  auto* bookmarks = new BookmarksWindow(
      defaults, [menu, open](const QVBookmarkTreeNode& root) { setupBookmarksMenu(menu, root, open); },
      &window);
  QAction* show = menu->addAction("Show Bookmarks");
  show->setShortcut(QKeySequence("Ctrl+Shift+B"));
  QObject::connect(show, &QAction::triggered, bookmarks, &BookmarksWindow::showWindow);
  const std::pair<const char*, int32_t> sheets[] = {
      {"Add Folder Bookmark…", menu_tags::kNeedsImage},
      {"Add File Bookmark…", menu_tags::kNeedsImageToo}};
  for (const auto& [title, tag] : sheets) {
    QAction* item = menu->addAction(title);
    item->setShortcut(QKeySequence(tag == menu_tags::kNeedsImage ? "Ctrl+D" : "Ctrl+Shift+D"));
    QObject::connect(item, &QAction::triggered, bookmarks,
                     [&window, bookmarks, folder = tag == menu_tags::kNeedsImage] {
                       showNewBookmarkSheet(window, *bookmarks, folder);
                     });
    window.bindAppValidation(item, tag);
  }
  // The window's constructor does not call the callback, so the bookmarks already stored enter the
  // menu here.
  setupBookmarksMenu(menu, bookmarks->bookmarksTree(), open);
  return bookmarks;
}
