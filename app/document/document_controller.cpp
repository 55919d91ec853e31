/*
 * Keeps the list of open documents, finds them by file and finishes the loads that openers hand
 * over. A completed load is matched against the open documents, added if new, then opened through
 * the same lookup that notes recent files and shows windows. A mutex guards the list, while
 * tracking and the last seen preferences are used without it. Preference changes arrive as
 * notifications and are applied from the main queue.
 */
#include "app/document/document_controller.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include "app/preferences/preferences_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

namespace {

namespace fs = std::filesystem;

// Turns recent-document tracking off for a scope and back to what it was at its end.
class TrackingOff {
 public:
  // The old state is read before tracking goes off, so nested scopes restore the outer scope's
  // value and not simply true.
  explicit TrackingOff(QVDocumentController& controller)
      : controller_(controller), was_(controller.recentDocumentTrackingEnabled()) {
    controller_.setRecentDocumentTrackingEnabled(false);
  }
  ~TrackingOff() { controller_.setRecentDocumentTrackingEnabled(was_); }
  TrackingOff(const TrackingOff&) = delete;
  TrackingOff& operator=(const TrackingOff&) = delete;

 private:
  QVDocumentController& controller_;
  const bool was_;
};

// stat follows symbolic links, so a link and its target give the same pair. A path that can't be
// read gives nothing and can then match only by spelling.
std::optional<QVDocumentController::FileIdentity> identity_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return QVDocumentController::FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

QVDocumentController::QVDocumentController(std::shared_ptr<RecentDocuments> recent,
                                           std::shared_ptr<DocumentWindow> window,
                                           const foundation::UserDefaults& defaults)
    : recent_(std::move(recent)),
      window_(std::move(window)),
      defaults_(defaults),
      self_(std::make_shared<QVDocumentController*>(this)) {
  seen_ = readPreferences();
  // The observer must hold this weakly. A strong copy would keep the pointer's holder alive after
  // the controller is destroyed, and the queued task would then call through a dangling address.
  std::weak_ptr<QVDocumentController*> weak = self_;
  observer_ = foundation::NotificationCenter::default_center().add_observer(
      kGeneralOptionsChangedNotification, nullptr, [weak](const foundation::Notification&) {
        dispatch::MainQueue::shared().async([weak] {
          if (const auto self = weak.lock()) (*self)->preferenceOptionsChanged();
        });
      });
}

QVDocumentController::~QVDocumentController() {
  foundation::NotificationCenter::default_center().remove_observer(observer_);
}

QVDocumentController::UndoAndLocation QVDocumentController::readPreferences() const {
  UndoAndLocation values;
  // An absent key leaves the level count at 0.
  if (defaults_.object(kSavedUndoLevelsKey))
    values.undoLevels = defaults_.integer_for_key(kSavedUndoLevelsKey);
  values.settingsLocation = defaults_.integer_for_key(kImageSettingsLocationKey);
  return values;
}

// One stat of the asked path, compared with the identities taken when the documents were
// added: a folder of thousands of images is not stat'ed once per open document for each file.
std::shared_ptr<QVImageDocument> QVDocumentController::documentForURL(const fs::path& path) const {
  // Done before taking the lock, so a slow volume doesn't block other threads for this first stat.
  const std::optional<FileIdentity> identity = identity_of(path);
  std::lock_guard lock(mutex_);
  for (const Entry& entry : documents_) {
    const auto file = entry.document->fileURL();
    // Equal paths match without any identity, which still finds a document whose file has since
    // been deleted.
    if (file == path) return entry.document;
    // The document's own file is asked again, in case it went and its inode was reused.
    if (identity && entry.identity == identity && file && identity_of(*file) == identity)
      return entry.document;
  }
  return nullptr;
}

std::vector<std::shared_ptr<QVImageDocument>> QVDocumentController::documents() const {
  // Callers get a copy and walk it without the lock, so what they call on a document may safely
  // take the mutex again.
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<QVImageDocument>> documents;
  for (const Entry& entry : documents_) documents.push_back(entry.document);
  return documents;
}

bool QVDocumentController::hasEditedDocuments() const {
  std::lock_guard lock(mutex_);
  // Runs with the mutex held, and std::mutex is not recursive: isDocumentEdited must not call back
  // into a method here that locks it.
  return std::any_of(documents_.begin(), documents_.end(),
                     [](const Entry& entry) { return entry.document->isDocumentEdited(); });
}

void QVDocumentController::addDocument(std::shared_ptr<QVImageDocument> document) {
  const auto path = document->fileURL();
  std::optional<FileIdentity> identity = path ? identity_of(*path) : std::nullopt;
  std::lock_guard lock(mutex_);
  // The same document added twice stays one entry, and its identity remains that of the first
  // call.
  const bool known = std::any_of(documents_.begin(), documents_.end(),
                                 [&](const Entry& entry) { return entry.document == document; });
  if (!known) documents_.push_back({std::move(document), identity});
}

void QVDocumentController::removeDocument(const std::shared_ptr<QVImageDocument>& document) {
  std::lock_guard lock(mutex_);
  std::erase_if(documents_, [&](const Entry& entry) { return entry.document == document; });
}

void QVDocumentController::noteNewRecentDocumentURL(const fs::path& path) {
  if (tracking_ && recent_) recent_->noteNewRecentDocumentURL(path);
}

std::shared_ptr<QVImageDocument> QVDocumentController::openDocumentWithContentsOfURL(
    const fs::path& path, bool display) {
  // Finds open documents only. A file that isn't open gives null and is neither read nor noted as
  // recent.
  std::shared_ptr<QVImageDocument> document = documentForURL(path);
  if (!document) return nullptr;
  noteNewRecentDocumentURL(path);
  if (display) document->showWindows();
  return document;
}

void QVDocumentController::completeLoading(std::shared_ptr<QVImageDocument> document, bool isNew,
                                           bool first, bool recent) {
  const auto path = document->fileURL();
  if (!path) return;
  if (isNew) {
    // Two requests may read the same file at once; the one completed first is kept.
    if (auto open = documentForURL(*path); open && open != document) {
      document = std::move(open);
      // The open document is already in the list and the window, so it must skip the joining step
      // below.
      isNew = false;
    }
  }
  // Declared at function level so that tracking stays off through the final open call, which is
  // where the recent entry would be made. It is restored on return.
  std::optional<TrackingOff> off;
  if (!recent) off.emplace(*this);
  if (isNew) {
    // Known before the window takes it: anything the window runs meanwhile (an alert's event
    // loop) that completes the same file finds this document open.
    addDocument(document);
    document->addToImageWindowController(window_);
  }
  openDocumentWithContentsOfURL(*path, first);
}

void QVDocumentController::preferenceOptionsChanged() {
  const UndoAndLocation now = readPreferences();
  const bool levelsChanged = now.undoLevels != seen_.undoLevels;
  const bool locationChanged = now.settingsLocation != seen_.settingsLocation;
  // The notification doesn't say what changed, so the values are compared with those last applied;
  // with neither changed, no document is touched.
  if (!levelsChanged && !locationChanged) return;
  for (const auto& document : documents()) {
    if (levelsChanged) document->undoManager().setLevelsOfUndo(now.undoLevels);
    if (locationChanged) document->imageSettingsLocationChanged();
  }
  seen_ = now;
  if (window_) window_->updateThumbListView();
}
