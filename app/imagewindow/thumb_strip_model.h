#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/prompt_port.h"
#include "app/document/image_document.h"

namespace foundation {
class UserDefaults;
}

// Menu tags the strip's commands are bound to.
namespace strip_tags {
inline constexpr int32_t kPreviousImage = 601;
inline constexpr int32_t kNextImage = 602;
inline constexpr int32_t kPreviousSelectedImage = 603;
inline constexpr int32_t kNextSelectedImage = 604;
inline constexpr int32_t kFirstImage = 605;
inline constexpr int32_t kLastImage = 606;

inline constexpr int32_t kSortByRating = 4060;
inline constexpr int32_t kSortByOpeningOrder = 4061;
inline constexpr int32_t kSortByFileName = 4062;
inline constexpr int32_t kSortByPath = 4063;
inline constexpr int32_t kSortByCreationDate = 4064;
inline constexpr int32_t kSortByModificationDate = 4065;
inline constexpr int32_t kSortByShotDate = 4066;
inline constexpr int32_t kSortByLabel = 4067;
inline constexpr int32_t kSortAscending = 4068;
inline constexpr int32_t kSortDescending = 4069;

// Marks: on the current image, or on every selected image.
inline constexpr int32_t kAddCheckCurrent = 607, kRemoveCheckCurrent = 608;
inline constexpr int32_t kAddCheckSelected = 611, kRemoveCheckSelected = 612;
inline constexpr int32_t kLabelCurrentFirst = 6101, kNoLabelCurrent = 6106;
inline constexpr int32_t kLabelSelectedFirst = 6131, kNoLabelSelected = 6136;
inline constexpr int32_t kRatingCurrentFirst = 6141, kRatingZeroCurrent = 6146;
inline constexpr int32_t kRatingLowerCurrent = 6147, kRatingHigherCurrent = 6148;
inline constexpr int32_t kRatingSelectedFirst = 6151, kRatingZeroSelected = 6156;
inline constexpr int32_t kRatingLowerSelected = 6157, kRatingHigherSelected = 6158;

inline constexpr int32_t kSelectChecked = 2021;
inline constexpr int32_t kSelectUnchecked = 2022;
inline constexpr int32_t kSelectLabel1 = 2023;  // to 2027 for labels 1-5
inline constexpr int32_t kSelectNoLabel = 2028;
inline constexpr int32_t kSelectRating0 = 2030;  // to 2035 for ratings 0-5
inline constexpr int32_t kSelectRating5 = 2035;
}  // namespace strip_tags

// The tooltip of a document's thumbnail: name, date, size and exposure lines.
std::string thumbnailTooltipFor(const QVImageDocument& document);

// The thumbnail strip without its drawing: one cell per open document in sort order, the
// selected cells and the current one, the commands on them, and closing. It never makes a
// document current by itself: it asks the window (hooks.selectDocument), which marks the cell
// back through selectImageDocument. Main thread only.
class ThumbStripModel {
 public:
  using Document = std::shared_ptr<QVImageDocument>;
  struct Hooks {
    // The window makes the document current (and calls selectImageDocument).
    std::function<void(const Document&)> selectDocument;
    // The document leaves the application (its cell is already gone).
    std::function<void(const Document&)> closeDocument;
    // The last image is gone: the window closes.
    std::function<void()> closeWindow;
    // The last image is gone and the window stays open, showing none.
    std::function<void()> windowEmptied;
  };
  // What closing the last image does to the window: the user's close of an image takes the
  // window with it, while a command that closes the image on its way (an export written over
  // it, a move to the trash) leaves the window open for what the user does next.
  enum class LastImage { ClosesWindow, LeavesWindowEmpty };
  // Modifier keys of a click on a cell.
  struct Modifiers {
    bool shift = false;    // extends the selection
    bool command = false;  // toggles the cell
  };

  ThumbStripModel(Hooks hooks, foundation::UserDefaults& defaults);

  const std::vector<Document>& cells() const { return cells_; }
  bool isSelected(uint64_t index) const { return selected_[index]; }
  std::vector<Document> selectedDocuments() const;
  uint64_t selectedCount() const;
  // The current cell's index, or -1.
  int64_t currentIndex() const;
  Document currentDocument() const { return current_; }
  int64_t indexOf(const Document& document) const;
  std::string countText() const;

  void addImageDocument(Document document);
  void removeImageDocument(const Document& document,
                           LastImage lastImage = LastImage::ClosesWindow);
  // Closes the selected images a command took the files of, every one before another is made
  // current, so that none of them is shown on its way out; then the image now in the place of
  // the first selected one becomes current, as after closing the selected images. Nothing
  // changes when none of them is open.
  void removeImageDocuments(const std::vector<Document>& documents, LastImage lastImage);
  // Marks the document's cell as the current and only selected one.
  void selectImageDocument(const Document& document);

  // A click that ended on the cell at `index` (a plain click acts at mouse-up); a click with
  // neither modifier makes the cell's image current.
  void click(uint64_t index, Modifiers modifiers);
  void selectAllImages();
  void deselectAllImages();
  void invertSelectedImages();
  void selectImagesBy(int32_t tag);
  void previousImage();
  void nextImage();
  void firstImage();
  void lastImage();
  void previousSelectedImage();
  void nextSelectedImage();
  bool validateMenuItem(int32_t tag) const;

  // Marks on the current or the selected images, by menu tag.
  void addCheckMark(int32_t tag);
  void removeCheckMark(int32_t tag);
  void addColorLabel(int32_t tag);
  void changeStarRating(int32_t tag);
  // Every selected image takes `settings` (or the groups of them that were copied) as its
  // custom settings; nothing without settings or a selection.
  void pasteSettingsToSelectedImages(const std::shared_ptr<QVSettings>& settings);

  int32_t sortByType() const { return sortByType_; }
  bool useAscendingSort() const { return useAscendingSort_; }
  void sortThumbsBy(int32_t tag);
  void sortThumbnails();

  // Asks once about the edited images and saves those the answer says to, closing none; false
  // when the user cancelled or a save failed (that image is made current).
  bool askToSaveAllImages(PromptPort& prompt);
  // Closes every image without a question: their edits were asked about.
  void closeAllImages();
  void closeSelectedImages(PromptPort& prompt);
  // Which image becomes current when one is closed by itself: the first other selected one
  // either way; without one, the first image (as when a document is replaced) or the image that
  // takes its place (as after closing the selected images).
  enum class Successor { First, Neighbour };
  // Closes one image, offering to save its settings edits first; false when it stays open.
  bool closeImageDocument(const Document& document, PromptPort& prompt,
                          Successor successor = Successor::First,
                          LastImage lastImage = LastImage::ClosesWindow);

 private:
  enum class Answer { Save, DontSave, Cancel, Failed };
  // How one closing pass ended: every image closed, nothing done (the summary alert was
  // cancelled), or stopped at an image after closing those before it.
  enum class Outcome { Done, Cancelled, Stopped };
  static Answer askToSave(PromptPort& prompt, std::string title);
  Answer askSummary(PromptPort& prompt, uint64_t edited) const;
  Answer askForImage(PromptPort& prompt, const Document& document) const;
  void closeImage(const Document& document);
  void removeImage(const Document& document, Successor successor, LastImage lastImage);
  // After closing: the image at `place` (or the last one) becomes current; with none left, the
  // window closes or empties as `lastImage` says.
  void showInPlaceOf(int64_t place, LastImage lastImage);
  // The summary alert's answer for `documents`; "Don't Save" when none is edited.
  Answer askSummaryFor(const std::vector<Document>& documents, PromptPort& prompt) const;
  // Saves the edited `document` when the summary's answer says to (asking about it alone when
  // the summary failed); true when it is to stay open: cancelled, or its save failed.
  bool staysOpen(const Document& document, Answer summary, PromptPort& prompt) const;
  // Closes `documents` in order after the answer to the summary alert.
  Outcome closeDocuments(const std::vector<Document>& documents, PromptPort& prompt);
  void makeCurrent(const Document& document);
  void deselectAll();
  void applyToTargets(bool selected, const std::function<void(QVImageDocument&)>& change);
  void resortAfterMark(bool sortsByRating, bool sortsByLabel);
  void selectNeighbour(int64_t index);
  void selectWithinSelection(int64_t step);

  Hooks hooks_;
  foundation::UserDefaults& defaults_;
  std::vector<Document> cells_;
  std::vector<bool> selected_;
  Document current_;
  int32_t sortByType_ = strip_tags::kSortByOpeningOrder;
  bool useAscendingSort_ = true;
};
