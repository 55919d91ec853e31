#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QDialog>

class BookmarksWindow;
class QLineEdit;
class QVImageWindowController;
namespace foundation {
class UserDefaults;
}

// What a bookmark of an image's folder (`folder`) or file holds: an absolute path, so that it
// does not depend on the folder the program was started in.
std::filesystem::path bookmarkTarget(const std::filesystem::path& image, bool folder);

// Names a new bookmark; an empty name beeps and keeps the sheet open.
class NewBookmarkSheet : public QDialog {
 public:
  NewBookmarkSheet(const std::string& suggestedName, QWidget* parent);
  QLineEdit* nameField() const { return name_; }
  void accept() override;

 private:
  QLineEdit* name_ = nullptr;
};

// Asks for the name of a bookmark of the current image's folder (`folder`) or file, on the
// image window; the bookmark joins `bookmarks` unless the sheet is cancelled or the image has
// gone meanwhile. Without a current image nothing happens.
void showNewBookmarkSheet(QVImageWindowController& window, BookmarksWindow& bookmarks,
                          bool folder);

// The Bookmarks menu: its fixed items (the bookmarks window and the two bookmark sheets) and
// the bookmarks, which `open` opens. Gives the bookmarks window, owned by the image window.
BookmarksWindow* addBookmarkCommands(QVImageWindowController& window,
                                     foundation::UserDefaults& defaults,
                                     std::function<void(const std::string& path)> open);
