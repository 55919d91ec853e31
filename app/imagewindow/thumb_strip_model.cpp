/*
 * Keeps the strip's cells, their selection and the current document, and carries out the menu
 * commands on them. cells_ and selected_ are parallel vectors, so each insert, erase and sort must
 * change both at the same index, while current_ is a pointer that survives reordering. Commands
 * that change the shown image go through makeCurrent, which calls the window's hook and marks the
 * cell through selectImageDocument if the hook has not. That marking clears the selection, so
 * commands that keep several cells selected restore or add the others afterwards. Closing asks
 * about unsaved settings first, saves if told to, erases the cells, and then picks a successor by
 * an index noted beforehand.
 */
#include "app/imagewindow/thumb_strip_model.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "app/imagewindow/window_texts.h"
#include "app/metadata/document_metadata.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kSortByTypeKey = "ThumbSortByType";
constexpr const char* kSortDescendingKey = "ThumbSortDescending";

constexpr int32_t kLabelCount = 5;
constexpr double kTopRating = 5.0;

constexpr const char* kSaveButton = "Save";
constexpr const char* kDontSaveButton = "Don't Save";
constexpr const char* kCancelButton = "Cancel";
constexpr const char* kLostChangesText =
    "If you don't save your image settings, all your changes will be lost.";

// A document without a file URL gives an empty name, which sorts before every other name in
// ascending order.
std::string fileName(const QVImageDocument& document) {
  const auto path = document.fileURL();
  return path ? path->filename().string() : std::string();
}
std::string filePath(const QVImageDocument& document) {
  const auto path = document.fileURL();
  return path ? path->string() : std::string();
}

// Ignores case, so "a.jpg" and "A.JPG" compare equal and the stable sort keeps their present
// order. The result is reduced to -1, 0 or 1 because strcasecmp promises only a sign.
int compareText(const std::string& a, const std::string& b) {
  const int order = strcasecmp(a.c_str(), b.c_str());
  return (order > 0) - (order < 0);
}
template <typename T>
int compareValues(T a, T b) {
  return (a > b) - (a < b);
}
// Marked images first.
int compareCheckMarks(const QVImageDocument& a, const QVImageDocument& b) {
  // The negation makes a marked image false, and false sorts before true.
  return compareValues(!a.hasCheckMark(), !b.hasCheckMark());
}

// The ascending order of a sort key: negative, zero or positive.
int compareForKey(int32_t key, const QVImageDocument& a, const QVImageDocument& b) {
  using namespace strip_tags;
  // Breaks ties by file name. The sort direction is applied to the finished result, so a
  // descending sort reverses the tie-breaks too: names run backwards and, among equal ratings or
  // labels, marked images come last.
  const auto thenName = [&](int order) {
    return order != 0 ? order : compareText(fileName(a), fileName(b));
  };
  switch (key) {
    case kSortByRating: {
      const int order = compareValues(a.starRating(), b.starRating());
      return thenName(order != 0 ? order : compareCheckMarks(a, b));
    }
    case kSortByOpeningOrder:
      return compareValues(a.imageOrderNumber(), b.imageOrderNumber());
    case kSortByFileName:
      return compareText(fileName(a), fileName(b));
    case kSortByPath:
      return compareText(filePath(a), filePath(b));
    case kSortByCreationDate:
      return thenName(compareValues(a.creationDate(), b.creationDate()));
    case kSortByModificationDate:
      return thenName(compareValues(a.modificationDate(), b.modificationDate()));
    case kSortByShotDate:
      return thenName(compareValues(a.shotDate(), b.shotDate()));
    case kSortByLabel: {
      const int order = compareValues(a.labelValue(), b.labelValue());
      return thenName(order != 0 ? order : compareCheckMarks(a, b));
    }
    default:
      return 0;
  }
}

// Relies on the sort key tags being consecutive, from 4060 to 4067. The two direction tags, 4068
// and 4069, lie outside.
bool isSortKey(int32_t tag) {
  return tag >= strip_tags::kSortByRating && tag <= strip_tags::kSortByLabel;
}

bool matchesCriterion(int32_t tag, const QVImageDocument& document) {
  using namespace strip_tags;
  if (tag == kSelectChecked) return document.hasCheckMark();
  if (tag == kSelectUnchecked) return !document.hasCheckMark();
  // Tag 2025 gives 2025 - 2023 + 1 = label 3.
  if (tag >= kSelectLabel1 && tag < kSelectLabel1 + kLabelCount)
    return document.labelValue() == tag - kSelectLabel1 + 1;
  if (tag == kSelectNoLabel) return document.labelValue() == 0;
  // Tag 2033 stands for exactly 3 stars. The comparison is exact, so a fractional rating such as
  // 2.5 matches none of these tags.
  if (tag >= kSelectRating0 && tag <= kSelectRating5)
    return document.starRating() == static_cast<double>(tag - kSelectRating0);
  return false;
}

}  // namespace

std::string thumbnailTooltipFor(const QVImageDocument& document) {
  namespace md = document_metadata;
  window_texts::TooltipFacts facts;
  facts.fileName = fileName(document);
  const QVSize size = document.imageSize();
  facts.width = static_cast<int64_t>(size.width);
  facts.height = static_cast<int64_t>(size.height);
  // Without image info the facts hold only the name and the size. The digitized date is used only
  // when there is no original date.
  if (const _QVImageInfo* info = document.info()) {
    facts.date = md::originalDate(*info);
    if (!facts.date) facts.date = md::digitizedDate(*info);
    facts.iso = md::isoSpeedText(*info);
    facts.focalLength = md::focalLength(*info);
    facts.aperture = md::aperture(*info);
    facts.shutterSpeed = md::shutterSpeed(*info);
  }
  return window_texts::thumbnailTooltip(facts);
}

ThumbStripModel::ThumbStripModel(Hooks hooks, foundation::UserDefaults& defaults)
    : hooks_(std::move(hooks)), defaults_(defaults) {
  useAscendingSort_ = !defaults_.bool_for_key(kSortDescendingKey);
  // Without a stored key the member's default, opening order, stays; sortThumbsBy removes the key
  // for that order to match. A stored value outside the sort keys makes sortThumbnails leave the
  // cells as they are.
  if (defaults_.object(kSortByTypeKey))
    sortByType_ = static_cast<int32_t>(defaults_.integer_for_key(kSortByTypeKey));
}

// Returns the documents in strip order, not in the order they were selected. The list holds shared
// pointers of its own, so callers can close documents while walking it.
std::vector<ThumbStripModel::Document> ThumbStripModel::selectedDocuments() const {
  std::vector<Document> documents;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (selected_[i]) documents.push_back(cells_[i]);
  return documents;
}

uint64_t ThumbStripModel::selectedCount() const {
  return static_cast<uint64_t>(std::count(selected_.begin(), selected_.end(), true));
}

// Compares pointers, not file paths, so two documents for one file count as different. Null gives
// -1.
int64_t ThumbStripModel::indexOf(const Document& document) const {
  if (!document) return -1;
  const auto found = std::find(cells_.begin(), cells_.end(), document);
  return found == cells_.end() ? -1 : found - cells_.begin();
}

int64_t ThumbStripModel::currentIndex() const { return indexOf(current_); }

std::string ThumbStripModel::countText() const {
  return window_texts::imageCountText(selectedCount(), cells_.size());
}

void ThumbStripModel::addImageDocument(Document document) {
  // A document already in the strip is not added twice, so indexOf has one answer for each cell.
  if (!document || indexOf(document) >= 0) return;
  cells_.push_back(std::move(document));
  selected_.push_back(false);
  sortThumbnails();
}

// selectDocument is called without a check, so the hook must be set, unlike the three closing
// hooks.
void ThumbStripModel::makeCurrent(const Document& document) {
  hooks_.selectDocument(document);
  // The window does nothing for the document it already shows; its cell is marked anyway.
  if (current_ != document) selectImageDocument(document);
}

void ThumbStripModel::deselectAll() { std::fill(selected_.begin(), selected_.end(), false); }

void ThumbStripModel::selectImageDocument(const Document& document) {
  // deselectAllImages passes current_ by reference, and the reset on the next line would turn that
  // argument into null.
  const Document marked = document;  // may be current_ itself
  current_.reset();
  deselectAll();
  const int64_t index = indexOf(marked);
  // A document without a cell leaves the strip with no current image and nothing selected.
  if (index < 0) return;
  selected_[static_cast<size_t>(index)] = true;
  current_ = marked;
}

// The reference must not be to an element of cells_ or to current_, because the erase or the reset
// would change what it names before the hook receives it. The closing methods here that walk lists
// pass copies for this reason. The hook comes last, once the cell is gone, and also runs for a
// document that had no cell.
void ThumbStripModel::closeImage(const Document& document) {
  const int64_t index = indexOf(document);
  if (index >= 0) {
    cells_.erase(cells_.begin() + index);
    selected_.erase(selected_.begin() + index);
  }
  if (current_ == document) current_.reset();
  if (hooks_.closeDocument) hooks_.closeDocument(document);
}

void ThumbStripModel::removeImageDocument(const Document& document, LastImage lastImage) {
  removeImage(document, Successor::First, lastImage);
}

void ThumbStripModel::removeImageDocuments(const std::vector<Document>& documents,
                                           LastImage lastImage) {
  const std::vector<Document> selected = selectedDocuments();
  // The place comes from the strip's selection rather than from `documents`, and must be read
  // before any cell is erased. With cells 2 and 3 of five selected and closed, place 2 then holds
  // the former cell 4.
  const int64_t place = selected.empty() ? 0 : indexOf(selected.front());
  bool removed = false;
  for (const Document& document : documents) {
    if (indexOf(document) < 0) continue;
    closeImage(document);
    removed = true;
  }
  if (removed) showInPlaceOf(place, lastImage);
}

void ThumbStripModel::removeImage(const Document& document, Successor successor,
                                  LastImage lastImage) {
  const int64_t index = indexOf(document);
  if (index < 0) return;
  // The selection is copied before closing, but its index is looked up after, since erasing a cell
  // shifts those behind it.
  const std::vector<Document> keptSelection = selectedDocuments();
  closeImage(document);
  int64_t next = keptSelection.empty() ? -1 : indexOf(keptSelection.front());
  // With Neighbour, closing cell 3 of five gives 3 again, which now holds the former cell 4.
  // Closing the last cell gives an index past the end, which showInPlaceOf clamps.
  if (next < 0) next = successor == Successor::Neighbour ? index : 0;
  showInPlaceOf(next, lastImage);
}

void ThumbStripModel::showInPlaceOf(int64_t place, LastImage lastImage) {
  if (cells_.empty()) {
    const auto& lastImageHook =
        lastImage == LastImage::ClosesWindow ? hooks_.closeWindow : hooks_.windowEmptied;
    if (lastImageHook) lastImageHook();
    return;
  }
  const auto last = static_cast<int64_t>(cells_.size()) - 1;
  makeCurrent(cells_[static_cast<size_t>(std::clamp<int64_t>(place, 0, last))]);
}

void ThumbStripModel::click(uint64_t index, Modifiers modifiers) {
  if (index >= cells_.size()) return;
  // Toggling changes only the selection, so the current image may end up unselected. Command wins
  // when both modifiers are held.
  if (modifiers.command) {
    selected_[index] = !selected_[index];
  } else if (modifiers.shift) {
    // Extends from the nearest selected cell (the current one when none) to the clicked one.
    int64_t anchor = currentIndex();
    // The anchor starts at the current cell and moves only to a selected cell that is strictly
    // nearer, so a tie keeps the earlier choice. With cells 1 and 6 selected, 1 current and a
    // click on 4, the distances are 3 and 2, so the anchor becomes 6 and cells 4 to 6 are
    // selected. Cell 1 stays selected, since nothing is cleared.
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (selected_[i] && (anchor < 0 || std::llabs(static_cast<int64_t>(i) - int64_t(index)) <
                                             std::llabs(anchor - int64_t(index)))) {
        anchor = static_cast<int64_t>(i);
      }
    }
    const int64_t clicked = static_cast<int64_t>(index);
    if (anchor < 0) anchor = clicked;
    for (int64_t i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i)
      selected_[static_cast<size_t>(i)] = true;
  } else {
    makeCurrent(cells_[index]);
  }
}

void ThumbStripModel::selectAllImages() { std::fill(selected_.begin(), selected_.end(), true); }

void ThumbStripModel::deselectAllImages() {
  // The current image is selected again even if it had been toggled off.
  deselectAll();
  if (current_) selectImageDocument(current_);
}

void ThumbStripModel::invertSelectedImages() {
  const Document previous = current_;
  // Copied because makeCurrent clears the selection while the loop still needs the old one.
  const std::vector<bool> before = selected_;
  // Without this reset, makeCurrent would not mark the cell of an image that was current but
  // unselected, as it already equals current_.
  current_.reset();
  deselectAll();
  bool first = true;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (before[i]) continue;
    // The first unselected cell becomes current before any other is marked, because makeCurrent
    // clears the marks. With cells 1 and 2 of five selected, 0 becomes current and 0, 3 and 4 end
    // up selected.
    if (first) {
      makeCurrent(cells_[i]);
      first = false;
    } else {
      selected_[i] = true;
    }
  }
  // When every cell was selected, the inverse is empty and the previous image is selected again
  // alone.
  if (!current_ && previous) selectImageDocument(previous);
}

void ThumbStripModel::selectImagesBy(int32_t tag) {
  const Document previous = current_;
  deselectAll();
  bool chooseCurrent = true;
  // A current image that matches stays current, so the view does not change; otherwise the first
  // match in strip order takes over. Either way this marking precedes the others, which it would
  // clear.
  if (previous && matchesCriterion(tag, *previous)) {
    selectImageDocument(previous);
    chooseCurrent = false;
  } else {
    current_.reset();
  }
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!matchesCriterion(tag, *cells_[i])) continue;
    if (chooseCurrent) {
      makeCurrent(cells_[i]);
      chooseCurrent = false;
    } else {
      selected_[i] = true;
    }
  }
  // With no match, or an unknown tag, the selection shrinks to the previous current image.
  if (selectedCount() == 0 && previous) selectImageDocument(previous);
}

// Ignores an index outside the strip, so nextImage can pass one past the end and lastImage can
// pass -1 for an empty strip.
void ThumbStripModel::selectNeighbour(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(cells_.size())) return;
  makeCurrent(cells_[static_cast<size_t>(index)]);
}

void ThumbStripModel::previousImage() {
  const int64_t current = currentIndex();
  if (current > 0) selectNeighbour(current - 1);
}
void ThumbStripModel::nextImage() {
  const int64_t current = currentIndex();
  // The check matters because with no current image -1 + 1 would select the first cell.
  if (current >= 0) selectNeighbour(current + 1);
}
void ThumbStripModel::firstImage() { selectNeighbour(0); }
void ThumbStripModel::lastImage() { selectNeighbour(static_cast<int64_t>(cells_.size()) - 1); }

// Moves the current image through the selected cells and keeps them selected. With 1, 4 and 7
// selected and 4 current, a step of 1 makes 7 current. It does nothing at either end, or when the
// current image is not itself selected.
void ThumbStripModel::selectWithinSelection(int64_t step) {
  const int64_t current = currentIndex();
  if (current < 0 || !selected_[static_cast<size_t>(current)]) return;
  std::vector<int64_t> selection;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (selected_[i]) selection.push_back(static_cast<int64_t>(i));
  const auto at = std::find(selection.begin(), selection.end(), current) - selection.begin();
  const int64_t target = at + step;
  if (target < 0 || target >= static_cast<int64_t>(selection.size())) return;
  const std::vector<bool> before = selected_;
  makeCurrent(cells_[static_cast<size_t>(selection[static_cast<size_t>(target)])]);
  // makeCurrent has reduced the selection to one cell, so the earlier marks are merged back in.
  // They are matched by index, which relies on the hook leaving the cell order alone.
  for (size_t i = 0; i < before.size() && i < selected_.size(); ++i)
    selected_[i] = selected_[i] || before[i];
}

void ThumbStripModel::previousSelectedImage() { selectWithinSelection(-1); }
void ThumbStripModel::nextSelectedImage() { selectWithinSelection(1); }

bool ThumbStripModel::validateMenuItem(int32_t tag) const {
  using namespace strip_tags;
  const int64_t current = currentIndex();
  const int64_t last = static_cast<int64_t>(cells_.size()) - 1;
  switch (tag) {
    case kPreviousImage:
    case kFirstImage:
      return cells_.size() >= 2 && current > 0;
    case kNextImage:
    case kLastImage:
      return cells_.size() >= 2 && current >= 0 && current != last;
    case kPreviousSelectedImage:
    case kNextSelectedImage: {
      std::vector<int64_t> selection;
      for (size_t i = 0; i < cells_.size(); ++i)
        if (selected_[i]) selection.push_back(static_cast<int64_t>(i));
      // The indexes are gathered in strip order, so front and back are the ends of the selection.
      if (selection.size() < 2 || current < 0) return false;
      return tag == kPreviousSelectedImage ? selection.front() != current
                                           : selection.back() != current;
    }
    default:
      return true;
  }
}

// Runs `change` on each selected document, or on the current one even if its cell is not selected.
// With no target it does nothing.
void ThumbStripModel::applyToTargets(bool selected,
                                     const std::function<void(QVImageDocument&)>& change) {
  if (selected) {
    for (const Document& document : selectedDocuments()) change(*document);
  } else if (current_) {
    change(*current_);
  }
}

// Sorts again only when the active key reads the mark that changed. Check marks break ties under
// both rating and label, so their callers pass true for both.
void ThumbStripModel::resortAfterMark(bool sortsByRating, bool sortsByLabel) {
  if ((sortsByRating && sortByType_ == strip_tags::kSortByRating) ||
      (sortsByLabel && sortByType_ == strip_tags::kSortByLabel)) {
    sortThumbnails();
  }
}

void ThumbStripModel::addCheckMark(int32_t tag) {
  using namespace strip_tags;
  if (tag != kAddCheckCurrent && tag != kAddCheckSelected) return;
  applyToTargets(tag == kAddCheckSelected, [](QVImageDocument& d) { d.setHasCheckMark(true); });
  resortAfterMark(true, true);
}

void ThumbStripModel::removeCheckMark(int32_t tag) {
  using namespace strip_tags;
  if (tag != kRemoveCheckCurrent && tag != kRemoveCheckSelected) return;
  applyToTargets(tag == kRemoveCheckSelected, [](QVImageDocument& d) { d.setHasCheckMark(false); });
  resortAfterMark(true, true);
}

void ThumbStripModel::pasteSettingsToSelectedImages(const std::shared_ptr<QVSettings>& settings) {
  if (!settings) return;
  applyToTargets(true, [&settings](QVImageDocument& d) { d.pasteSettings(settings, kSettingsCustom); });
}

void ThumbStripModel::addColorLabel(int32_t tag) {
  using namespace strip_tags;
  // Returns 1 to 5 for a label, 0 to clear it and -1 when the tag belongs to the other group. Tag
  // 6133 gives -1 for the current image and 6133 - 6131 + 1 = 3 for the selected ones.
  const auto labelFor = [&](int32_t first, int32_t none) -> int32_t {
    if (tag >= first && tag < first + kLabelCount) return tag - first + 1;
    return tag == none ? 0 : -1;
  };
  const int32_t current = labelFor(kLabelCurrentFirst, kNoLabelCurrent);
  const int32_t selected = labelFor(kLabelSelectedFirst, kNoLabelSelected);
  if (current < 0 && selected < 0) return;
  const int32_t label = current >= 0 ? current : selected;
  applyToTargets(selected >= 0, [label](QVImageDocument& d) { d.setLabelValue(label); });
  resortAfterMark(false, true);
}

void ThumbStripModel::changeStarRating(int32_t tag) {
  using namespace strip_tags;
  // Lower and higher work from each image's own rating and stop at the ends: 0.5 lowered gives 0,
  // and 4.5 raised gives 5.
  const auto ratingFor = [&](int32_t first, int32_t zero, int32_t lower, int32_t higher,
                             double rating) -> double {
    if (tag >= first && tag < first + static_cast<int32_t>(kTopRating))
      return static_cast<double>(tag - first + 1);
    if (tag == zero) return 0;
    if (tag == lower) return std::max(rating - 1, 0.0);
    if (tag == higher) return std::min(rating + 1, kTopRating);
    return -1;
  };
  // Both ranges, 6141 to 6148 and 6151 to 6158, are fully covered by ratingFor, so its -1 is not
  // stored as a rating. A tag added inside or next to them needs a case there as well.
  const bool forCurrent = tag >= kRatingCurrentFirst && tag <= kRatingHigherCurrent;
  const bool forSelected = tag >= kRatingSelectedFirst && tag <= kRatingHigherSelected;
  if (!forCurrent && !forSelected) return;
  applyToTargets(forSelected, [&](QVImageDocument& d) {
    const double rating =
        forSelected ? ratingFor(kRatingSelectedFirst, kRatingZeroSelected, kRatingLowerSelected,
                                kRatingHigherSelected, d.starRating())
                    : ratingFor(kRatingCurrentFirst, kRatingZeroCurrent, kRatingLowerCurrent,
                                kRatingHigherCurrent, d.starRating());
    d.setStarRating(rating);
  });
  resortAfterMark(true, false);
}

void ThumbStripModel::sortThumbsBy(int32_t tag) {
  using namespace strip_tags;
  // Any tag other than the two directions is taken and stored as the sort key, so callers must
  // pass one of the sort tags.
  if (tag == kSortAscending || tag == kSortDescending) {
    const bool ascending = tag == kSortAscending;
    if (ascending == useAscendingSort_) return;
    useAscendingSort_ = ascending;
    defaults_.set(kSortDescendingKey, !ascending);
  } else {
    if (tag == sortByType_) return;
    sortByType_ = tag;
    if (tag == kSortByOpeningOrder) {
      defaults_.remove(kSortByTypeKey);
    } else {
      defaults_.set(kSortByTypeKey, tag);
    }
  }
  sortThumbnails();
}

void ThumbStripModel::sortThumbnails() {
  if (!isSortKey(sortByType_)) return;
  // Each document is sorted together with its selected flag, so the selection follows the images
  // to their new places.
  std::vector<std::pair<Document, bool>> order;
  for (size_t i = 0; i < cells_.size(); ++i) order.emplace_back(cells_[i], selected_[i]);
  const int32_t key = sortByType_;
  const int direction = useAscendingSort_ ? 1 : -1;
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    // Flipping the sign, rather than reversing the sorted list, keeps equal images in their
    // present order in both directions. Descending, 2 stars against 4 compares as -1 and becomes
    // 1, so the 4-star image goes first.
    return direction * compareForKey(key, *a.first, *b.first) < 0;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    cells_[i] = order[i].first;
    selected_[i] = order[i].second;
  }
}

ThumbStripModel::Answer ThumbStripModel::askToSave(PromptPort& prompt, std::string title) {
  PromptAlert alert;
  alert.title = std::move(title);
  alert.message = kLostChangesText;
  alert.buttons = {kSaveButton, kDontSaveButton, kCancelButton};
  // The answer is an index into the buttons listed above, so their order and these cases must
  // change together. Any other value counts as a failed alert.
  switch (prompt.ask(alert)) {
    case 0:
      return Answer::Save;
    case 1:
      return Answer::DontSave;
    case 2:
      return Answer::Cancel;
    default:
      return Answer::Failed;
  }
}

// Passes Failed on unchanged, unlike askForImage; staysOpen then asks about each edited image
// separately.
ThumbStripModel::Answer ThumbStripModel::askSummary(PromptPort& prompt, uint64_t edited) const {
  return askToSave(prompt, "You have " + std::to_string(edited) +
                               " image(s) with unsaved settings changes. Do you want to save "
                               "these changes before closing images?");
}

ThumbStripModel::Answer ThumbStripModel::askForImage(PromptPort& prompt,
                                                     const Document& document) const {
  const Answer answer = askToSave(prompt, "Do you want to save your settings changes for image \"" +
                                              fileName(*document) + "\" before closing?");
  // A failed alert saves, as "Save" does.
  return answer == Answer::Failed ? Answer::Save : answer;
}

ThumbStripModel::Answer ThumbStripModel::askSummaryFor(const std::vector<Document>& documents,
                                                       PromptPort& prompt) const {
  uint64_t edited = 0;
  for (const Document& document : documents) edited += document->isDocumentEdited() ? 1 : 0;
  // With nothing edited no alert appears, and DontSave lets every document pass through staysOpen
  // without a save.
  return edited == 0 ? Answer::DontSave : askSummary(prompt, edited);
}

// Callers must handle a cancelled summary before this, because any summary other than DontSave or
// Failed is treated as Save here. The save runs only when the answer is Save, and a "Don't Save"
// for the single image lets it close with its edits unsaved.
bool ThumbStripModel::staysOpen(const Document& document, Answer summary,
                                PromptPort& prompt) const {
  if (!document->isDocumentEdited() || summary == Answer::DontSave) return false;
  const Answer perImage = summary == Answer::Failed ? askForImage(prompt, document) : Answer::Save;
  return perImage == Answer::Cancel || (perImage == Answer::Save && !document->saveImageSettings());
}

// `documents` must be a separate list, not cells_, since closing erases cells during the loop.
// Images closed before a stop stay closed.
ThumbStripModel::Outcome ThumbStripModel::closeDocuments(const std::vector<Document>& documents,
                                                         PromptPort& prompt) {
  const Answer answer = askSummaryFor(documents, prompt);
  if (answer == Answer::Cancel) return Outcome::Cancelled;
  for (const Document& document : documents) {
    if (staysOpen(document, answer, prompt)) {
      // The summary's "Save" shows the image whose save failed.
      if (answer == Answer::Save) makeCurrent(document);
      return Outcome::Stopped;
    }
    closeImage(document);
  }
  return Outcome::Done;
}

bool ThumbStripModel::askToSaveAllImages(PromptPort& prompt) {
  // Saves made before a stop are kept. Unlike closeDocuments, this shows the image that stopped
  // the pass after a cancelled single question too, not only after a failed save.
  const std::vector<Document> documents = cells_;
  const Answer answer = askSummaryFor(documents, prompt);
  if (answer == Answer::Cancel) return false;
  for (const Document& document : documents) {
    if (staysOpen(document, answer, prompt)) {
      makeCurrent(document);
      return false;
    }
  }
  return true;
}

void ThumbStripModel::closeAllImages() {
  // Copied because closeImage erases from cells_. No successor is shown, so neither closeWindow
  // nor windowEmptied is called.
  const std::vector<Document> documents = cells_;
  for (const Document& document : documents) closeImage(document);
  current_.reset();
}

bool ThumbStripModel::closeImageDocument(const Document& cell, PromptPort& prompt,
                                         Successor successor, LastImage lastImage) {
  // A copy: the caller's reference may be into the cells this erases.
  const Document document = cell;
  // A document that is not in the strip counts as already closed, so the caller can go on.
  if (indexOf(document) < 0) return true;
  if (document->isDocumentEdited()) {
    const Answer answer = askForImage(prompt, document);
    if (answer == Answer::Cancel) return false;
    // A failed save keeps the image open, so its edits are not lost with it.
    if (answer == Answer::Save && !document->saveImageSettings()) return false;
  }
  removeImage(document, successor, lastImage);
  return true;
}

void ThumbStripModel::closeSelectedImages(PromptPort& prompt) {
  const std::vector<Document> documents = selectedDocuments();
  if (documents.empty()) return;
  // Noted before closing, while the first selected image still has a cell.
  const int64_t noted = indexOf(documents.front());
  // Only a cancelled summary leaves the strip as it was. After a stop some images may be gone, so
  // a current image must still be chosen.
  if (closeDocuments(documents, prompt) == Outcome::Cancelled) return;
  // An image that was current but unselected can survive the closing. With current_ empty,
  // makeCurrent marks its cell if it is the one chosen.
  current_.reset();
  showInPlaceOf(noted, LastImage::ClosesWindow);
}
