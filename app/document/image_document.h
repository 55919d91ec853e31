#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/display_transform.h"
#include "app/base/file_outcome.h"
#include "app/base/file_transaction.h"
#include "app/base/serial_executor.h"
#include "app/base/standard_image_source.h"
#include "app/base/undo_manager.h"
#include "app/jobqueue/batch_jobs.h"
#include "rawdecoder/record/file_bytes.h"
#include "rawdecoder/record/image_info.h"

class QVSettings;
class QVDNGColorSpec;
class QVDNGCameraProfile;
namespace foundation {
class UserDefaults;
}

// The kind of a document's current settings.
enum QVSettingsType : int32_t {
  kSettingsCameraDefault = 0,
  kSettingsImage = 1,
  kSettingsImageAlternate = 2,
  kSettingsCustom = 4,
  kSettingsPreviousImage = 5,
};

// Read options that come from the preferences; the opener passes them per request.
struct ImageReadOptions {
  bool loadRawImagesOnly = false;
  int64_t useAppleRawOption = 0;  // 1: no raw through the image reader; 2: only the image reader
  bool combinePixelShift = false;
  bool teleconverterCrop = false;
  int64_t rawImageSizeOption = 0;
  int left = 0, right = 0, top = 0, bottom = 0;  // trims for size option 20
  // False for a document nobody looks at (an export's, --info's): no load-time thumbnail is
  // made (the file's embedded one is released all the same), and a standard image's pixels are
  // not decoded for one: its header and the structure that tells a cut are read, its load
  // decodes the pixels and names what only decoding finds.
  bool loadTimeThumbnail = true;
  // True for a document loaded soon after it opens (an export's): the raw file's bytes the open
  // read are kept for the first load, within the shared KeptFileBytes budget.
  bool keepRawFileForLoad = false;
};

// The read options as the preferences hold them now.
ImageReadOptions imageReadOptionsFromDefaults(const foundation::UserDefaults& defaults);

class QVImageDocument;

// Hears every change of a document's current settings (the settings panel).
class DocumentSettingsObserver {
 public:
  virtual ~DocumentSettingsObserver() = default;
  // `objectChanged`: a different settings object became current, not only another kind.
  virtual void updateSettingsForImageDocument(QVImageDocument& document, bool objectChanged) = 0;
};

// The name of the undo step a change of a document's current settings leaves.
inline constexpr const char* kSettingsChangeActionName = "Settings Change";

// What a document asks of the image window it was added to. Main thread.
class DocumentWindow {
 public:
  virtual ~DocumentWindow() = default;
  // Joins the strip; the window shows itself.
  virtual void addImageDocument(const std::shared_ptr<QVImageDocument>& document) = 0;
  // Makes the document the current image.
  virtual void selectImageDocument(const std::shared_ptr<QVImageDocument>& document) = 0;
  // A document's change count changed. The window is marked edited while any open document
  // is, whatever the argument says.
  virtual void setDocumentEdited(bool edited) = 0;
  virtual void updateThumbListView() = 0;
  // The document's file was renamed or moved.
  virtual void documentFileMoved(const std::shared_ptr<QVImageDocument>& document) = 0;
};

// One open image: its decoder record, orientation, marks and develop settings.
class QVImageDocument : public BatchImageDocument,
                        public std::enable_shared_from_this<QVImageDocument> {
 public:
  QVImageDocument();
  ~QVImageDocument() override;
  QVImageDocument(const QVImageDocument&) = delete;
  QVImageDocument& operator=(const QVImageDocument&) = delete;

  // Why a file did not open: its format or camera is not supported, or it is named as a raw
  // but the raw decoder recognises nothing of a camera's in it (a text file named .CR2).
  enum class OpenFailure { Unsupported, NotRawFile };
  // A document read from `path`, or null when the file does not open as an image (and then,
  // when asked, why).
  static std::shared_ptr<QVImageDocument> initWithContentsOfURL(const std::filesystem::path& path,
                                                                const ImageReadOptions& options,
                                                                OpenFailure* failure = nullptr);
  bool readFromURL(const std::filesystem::path& path, const ImageReadOptions& options);
  // Why the last read failed.
  OpenFailure openFailure() const { return openFailure_; }

  // ----- job and batch questions
  // The current record, borrowed: it never changes once handed out (but for the cancel flag)
  // and lives as long as the document.
  const _QVImageInfo* info() const override { return info_.load(std::memory_order_acquire); }
  std::string getCameraMakeString() const override;
  std::string getCameraModelString() const override;
  std::string getCameraModelForSettingsString() const override;
  std::optional<double> isoSpeed() const override;
  QVSize imageSize() const override;
  bool rawFlipHorizontal() const override { return flipHorizontal_; }
  bool rawFlipVertical() const override { return flipVertical_; }
  float rawRotationDegrees() const override { return rotationDegrees_; }
  // The orientation shown: the settings' own when they use a custom orientation.
  float rotationDegrees() const;
  float rotationAdjustmentDegrees() const;
  bool flipVertical() const;
  bool flipHorizontal() const;
  QVSize rotatedImageSize() const;
  double starRating() const override;
  bool starRatingChanged() const override;
  std::optional<std::filesystem::path> fileURL() const override;
  // Saved settings in the location of "ImageSettingsLocationV3": 0 beside the image, 1 in the
  // settings sub-folder, others the catalog.
  bool hasImageSettings() const override;
  std::shared_ptr<QVSettings> newImageSettings() const override;
  // Why the saved settings found when the image opened could not be used, a line a file;
  // empty when there were none or they were used.
  const std::string& settingsFileProblem() const { return settingsFileProblem_; }
  bool hasImageSettingsAlternate() const;
  std::shared_ptr<QVSettings> currentSettings() const override;
  void setCurrentImageSettings(std::shared_ptr<QVSettings> settings, QVSettingsType type);
  // With settings: a copy of the current settings with them applied becomes the custom
  // settings (one "Settings Change" step). Without: `lastSettingsType` is chosen again.
  void pasteSettings(const std::shared_ptr<QVSettings>& settings, QVSettingsType lastSettingsType);
  // The camera's default settings for this image's ISO; null without make and model or when
  // no default exists.
  std::shared_ptr<QVSettings> newCameraDefaultSettings() const;
  void setSettingsObserver(std::weak_ptr<DocumentSettingsObserver> observer) {
    settingsObserver_ = std::move(observer);
  }
  void cameraDefaultsModified();
  void imageSettingsLocationChanged();
  bool saveImageSettings();
  bool revertToSavedImageSettings();
  bool deleteImageSettings();
  // Deletes the sidecar pair beside the image (the alternate location while the catalog is in
  // use); false when the current-extension file stays.
  bool deleteImageSettingsAlternate();
  // ----- the image file with its settings files (beside it or in its settings sub-folder)
  // and catalog entry. Each fails with the system's reason when a file could not go, after
  // putting back every file it had touched; no image ever ends up without its settings.
  // `newName` is one file name without extension; the extension is the image's own; a taken
  // name gives the first free "name (n).ext".
  FileOutcome renameImage(const std::string& newName, bool changeCase, bool makeUppercase,
                          FileSteps& steps = FileSteps::system());
  // An image of the same name in `folder` is replaced (overwriteExisting) or the image takes
  // the first free name "name (n).ext"; a folder of its name is never replaced.
  FileOutcome moveImageToFolder(const std::filesystem::path& folder, bool overwriteExisting,
                                FileSteps& steps = FileSteps::system());
  // The copy's path.
  FileOutcome copyImageToFolder(const std::filesystem::path& folder, bool overwriteExisting,
                                FileSteps& steps = FileSteps::system());
  // A copy beside the image ("name copy.ext", "name copy 1.ext", ...); its path.
  FileOutcome duplicateImage(FileSteps& steps = FileSteps::system());
  // Moves the image and its settings files to the trash and drops its current settings.
  FileOutcome deleteImage(FileSteps& steps = FileSteps::system());
  void setFileURL(const std::filesystem::path& path) { path_ = path; }

  std::time_t shotDate() const override;
  std::time_t modificationDate() const override;
  std::time_t creationDate() const override;

  // ----- marks; a change that sets a different value marks the document edited
  int32_t labelValue() const { return labelValue_; }
  void setLabelValue(int32_t value);
  bool hasCheckMark() const { return hasCheckMark_; }
  void setHasCheckMark(bool mark);
  void setStarRating(double rating);
  double originalStarRating() const { return originalStarRating_; }
  bool isDocumentEdited() const { return changeCount_ > 0; }
  enum class ChangeKind { Done, Cleared };
  // Counts a change (or forgets them all), then tells the image window.
  void updateChangeCount(ChangeKind kind);
  uint32_t imageOrderNumber() const { return imageOrderNumber_; }

  // ----- settings kind
  QVSettingsType currentSettingsType() const { return settingsType_; }
  const std::shared_ptr<QVSettings>& customSettings() const { return customSettings_; }
  void imageDocumentDeselected();

  // ----- cached automatic chromatic-aberration values
  void setAutoTCARed(double value, int32_t demosaicType);
  void setAutoTCABlue(double value, int32_t demosaicType);
  double autoTCARedForDemosaicType(int32_t demosaicType) const;
  double autoTCABlueForDemosaicType(int32_t demosaicType) const;

  // ----- cancel-loading channel, polled by the decoder's loaders; a set and a clear never
  // interleave
  void cancelLoading();
  void clearCancelLoading();
  // The raw file's bytes kept from the open for the load, handed over once; null when none were
  // kept or they were taken already.
  std::shared_ptr<const FileBytes> takeRawFile();
  // An interactive load's finished record (no pixel buffers) replaces the document's whole,
  // keeping the cancel flag; it shares the document's heap members, so ownership stays here.
  // The preview thread calls it while other threads read info().
  void setInfo(const _QVImageInfo& loaded);

  // ----- the image window and the document's end
  // Keeps `window` (without owning it) and adds the document to it.
  void addToImageWindowController(const std::shared_ptr<DocumentWindow>& window);
  std::shared_ptr<DocumentWindow> imageWindowController() const { return window_.lock(); }
  // Makes the document the window's current image.
  void showWindows();
  // Settings changes of this document; levels from "SavedUndoLevels" when it is set.
  UndoManager& undoManager() { return settingsUndoManager_; }
  // The thumbnail strip closes the document: no undo is kept for it any more.
  void close();
  bool isClosing() const { return isClosing_; }

  bool isRAW() const;

  // ----- the standard image behind the document (main thread)
  // A raw opened in the place of a standard image remembers it.
  void setStandardImageSource(StandardImageSource source) { openedFrom_ = std::move(source); }
  // The recorded one for a raw; for a standard image the file itself, with its embedded
  // profile.
  StandardImageSource standardImage() const;
  // Its path alone, without reading the file; empty when there is none.
  std::filesystem::path standardImagePath() const;
  // May a develop be written over the standard image: one of a known type at 8 or 16 bits.
  bool supportsOverwrite() const;

  // ----- where the image window last looked at the image (0: never shown)
  float imageViewScale() const { return imageViewScale_; }
  void setImageViewScale(float scale) { imageViewScale_ = scale; }
  // The point at the centre of the view, as fractions of the rotated image.
  std::pair<double, double> imageViewCentre() const { return imageViewCentre_; }
  void setImageViewCentre(std::pair<double, double> centre) { imageViewCentre_ = centre; }

  // ----- what its develop could not follow of its settings, said with its name while the
  // image is current (empty: it follows them); main thread
  const std::string& developNotice() const { return developNotice_; }
  void setDevelopNotice(std::string text) { developNotice_ = std::move(text); }

  // ----- thumbnails (any thread): the one read from the file, replaced by each render's
  std::shared_ptr<const DisplayImage> thumbImage() const;
  std::shared_ptr<const DisplayImage> thumbImageLive() const;
  // `frameSequence` orders the renders: a thumbnail from an older frame than the one kept is
  // dropped, so frames converted in parallel never leave a stale thumbnail. `source` is the
  // render the image was converted from, kept to convert it again for another screen.
  struct ThumbSource {
    std::shared_ptr<const PreviewImage> pixels;
    std::shared_ptr<const IccProfile> profile;  // null: sRGB
  };
  void setThumbImageLiveUpdate(std::shared_ptr<const DisplayImage> image, uint64_t frameSequence,
                               ThumbSource source);
  // Converts the render's thumbnail again through `display` (its profile changed); nothing
  // for a thumbnail read from the file.
  void redisplayThumbImage(DisplayTransform& display);
  // The EXIF orientation code to draw the thumbnail with.
  uint16_t thumbImageOrientation() const;
  uint16_t thumbImageOrientationLive() const;
  float mainImageAspectRatio() const;

  // Made on first use from the record's DNG tag values and kept; null for files without them
  // (tried again on the next call when it could not be made).
  std::shared_ptr<QVDNGColorSpec> dngColorSpec();
  // The camera profile of the file's colour tags with the image's profile gain table map,
  // read on first use and kept; null for files that are not DNG or whose tags make no profile.
  std::shared_ptr<QVDNGCameraProfile> dngCameraProfile();

  // The turn and flips an EXIF orientation code asks for.
  struct Orientation {
    float rotationDegrees = 0;
    bool flipHorizontal = false;
    bool flipVertical = false;
    bool operator==(const Orientation&) const = default;
  };
  static Orientation orientationForCode(uint16_t code);

 private:
  void takeMarksFrom(const QVSettings& settings);
  std::shared_ptr<QVSettings> makeCurrentSettings() const;
  void registerSettingsUndo();
  void takeDNGWhiteBalancePresets();
  void attachGainTableMap();
  // The document follows its image to where a file operation that was done left it.
  FileOutcome followImageTo(const FileOutcome& outcome);

  // The record the opening fills in place, before any other thread sees the document. After
  // that a finished load replaces it whole and nothing writes it in place but the cancel flag,
  // so a reader on any thread sees the old record or the new one, never a mix; the ones
  // replaced stay until the document ends, for readers still holding them. All share the heap
  // members, which the document releases once.
  _QVImageInfo& record() const { return *info_.load(std::memory_order_acquire); }
  std::atomic<_QVImageInfo*> info_{nullptr};
  std::vector<std::unique_ptr<_QVImageInfo>> records_;  // every record made; under cancelLoadingQ_
  OpenFailure openFailure_ = OpenFailure::Unsupported;
  mutable SerialExecutor thumbImageSerialQ_;  // guards the two thumbnails
  std::shared_ptr<const DisplayImage> thumbImage_;
  std::shared_ptr<const DisplayImage> thumbImageLive_;
  ThumbSource thumbImageLiveSource_;
  uint64_t thumbImageLiveSequence_ = 0;
  SerialExecutor cancelLoadingQ_;
  UndoManager settingsUndoManager_;
  std::weak_ptr<DocumentWindow> window_;
  bool isClosing_ = false;
  float imageViewScale_ = 0;
  std::pair<double, double> imageViewCentre_{0.5, 0.5};
  std::string developNotice_;
  std::filesystem::path path_;
  float rotationDegrees_ = 0;
  bool flipVertical_ = false;
  bool flipHorizontal_ = false;
  int32_t labelValue_ = 0;
  bool hasCheckMark_ = false;
  double originalStarRating_ = 0;
  double starRating_ = -99;
  uint32_t imageOrderNumber_;
  QVSettingsType settingsType_ = kSettingsCameraDefault;
  mutable std::shared_ptr<QVSettings> currentSettings_;
  std::string settingsFileProblem_;
  std::shared_ptr<QVSettings> customSettings_;
  std::weak_ptr<DocumentSettingsObserver> settingsObserver_;
  int32_t autoTCA_demosaicType_ = -999;
  double autoTCARed_ = 0;
  double autoTCABlue_ = 0;
  int64_t changeCount_ = 0;
  std::mutex dngColorSpecLock_;
  std::shared_ptr<QVDNGColorSpec> dngColorSpec_;
  std::mutex dngCameraProfileLock_;
  bool dngCameraProfileRead_ = false;
  std::shared_ptr<QVDNGCameraProfile> dngCameraProfile_;
  StandardImageSource openedFrom_;
  std::mutex rawFileLock_;
  std::shared_ptr<const FileBytes> rawFile_;  // guarded by rawFileLock_
};
