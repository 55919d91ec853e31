#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/document/image_document.h"
#include "app/document/recent_documents.h"
#include "platform/foundation/notification_center.h"

// The open documents of the application and the recent-documents list they feed. Documents
// are added and removed on the main thread only; the file openers look them up from theirs.
// Recent-document tracking is on except while images found inside folders are completed and
// while a document is removed, so only files opened by themselves and folders become recent.
class QVDocumentController {
 public:
  // `window` receives the new documents; `defaults` gives the preferences that apply to
  // every document. Follows "GeneralOptionsChangedNotification" (on the main queue).
  QVDocumentController(std::shared_ptr<RecentDocuments> recent,
                       std::shared_ptr<DocumentWindow> window,
                       const foundation::UserDefaults& defaults);
  ~QVDocumentController();
  QVDocumentController(const QVDocumentController&) = delete;
  QVDocumentController& operator=(const QVDocumentController&) = delete;

  // ----- any thread
  std::shared_ptr<QVImageDocument> documentForURL(const std::filesystem::path& path) const;
  std::vector<std::shared_ptr<QVImageDocument>> documents() const;
  bool hasEditedDocuments() const;

  // ----- main thread
  void addDocument(std::shared_ptr<QVImageDocument> document);
  // A closed document leaves; opening its file again reads it afresh. Never a recent entry.
  void removeDocument(const std::shared_ptr<QVImageDocument>& document);
  bool recentDocumentTrackingEnabled() const { return tracking_; }
  void setRecentDocumentTrackingEnabled(bool enabled) { tracking_ = enabled; }
  // Passed to the recent list only while tracking is on.
  void noteNewRecentDocumentURL(const std::filesystem::path& path);
  // The open document of `path`, noted as recent; with `display` it becomes the current image.
  std::shared_ptr<QVImageDocument> openDocumentWithContentsOfURL(const std::filesystem::path& path,
                                                                 bool display);

  // A document an opener hands over: a new one joins the window and this controller; then it
  // is opened again, displayed when it is the request's first, and kept out of the recent list
  // when `recent` is false. A new document whose file another request has opened meanwhile is
  // dropped for the open one.
  void completeLoading(std::shared_ptr<QVImageDocument> document, bool isNew, bool first,
                       bool recent);

  // "SavedUndoLevels" or "ImageSettingsLocationV3" changed: every document takes the new undo
  // levels and reloads its settings from the new location; the strip is redrawn.
  void preferenceOptionsChanged();

  // The file system's identity of a file (device and inode), the same through every link
  // and spelling of its path.
  using FileIdentity = std::pair<uint64_t, uint64_t>;

 private:
  struct Entry {
    std::shared_ptr<QVImageDocument> document;
    std::optional<FileIdentity> identity;  // taken when the document was added
  };
  struct UndoAndLocation {
    int64_t undoLevels = 0;
    int64_t settingsLocation = 0;
  };
  UndoAndLocation readPreferences() const;

  std::shared_ptr<RecentDocuments> recent_;
  std::shared_ptr<DocumentWindow> window_;
  const foundation::UserDefaults& defaults_;
  mutable std::mutex mutex_;  // guards documents_
  std::vector<Entry> documents_;
  bool tracking_ = true;
  UndoAndLocation seen_;
  // Shared with the observer, so that a notification queued for the main thread finds the
  // controller gone rather than a dangling one.
  std::shared_ptr<QVDocumentController*> self_;
  foundation::NotificationCenter::ObserverId observer_ = 0;
};
