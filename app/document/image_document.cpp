#include "app/document/image_document.h"

#include "app/base/openable_types.h"
#include "app/document/document_settings_files.h"
#include "app/document/document_thumbnail.h"
#include "app/document/standard_image_identification.h"
#include "app/metadata/document_metadata.h"
#include "app/preferences/preferences_keys.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "color/maker_matrix_profiles.h"
#include "export/export_properties.h"
#include "export/xmp_exporter.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/whole_file.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/eip_package.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/kept_file_bytes.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"

namespace {

namespace fs = std::filesystem;

std::atomic<uint32_t> g_nextOrderNumber{0};

constexpr int64_t kNoRawThroughImageReader = 1;  // UseAppleRawOption values
constexpr int64_t kImageReaderOnly = 2;
constexpr int32_t kNewerPhaseOneFormat = 4;

// Sidecars are small XML packets; anything larger is not one.
constexpr uint64_t kMaxSidecarBytes = 16ull << 20;

// The decoder takes the crop mode and trims as ints; larger stored numbers are held to that
// range rather than wrapped into another mode or a small trim.
int int_for_key(const foundation::UserDefaults& defaults, std::string_view key) {
  const int64_t value = defaults.integer_for_key(key);
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A fixed text field of the record, bounded by its buffer, without surrounding white space.
template <size_t N>
std::string trimmed(const char (&field)[N]) {
  std::string text(field, strnlen(field, N));
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A file under a camera raw's name in which the raw decoder found no raw, though its bytes are a
// standard image's: a JPEG saved as .nef opens as the JPEG it is. A TIFF opens so only when it
// holds no raw data, or an unknown camera's raw would show as the preview it carries.
bool standardImageUnderRawName(const fs::path& path, int status, const _QVImageInfo& record) {
  if (status != kStatusNotIdentified || record.refusal.reason != RefusalReason::kNone)
    return false;
  const ImageSourceType type = image_source_file_type(path);
  return type != ImageSourceType::kUnknown &&
         (type != ImageSourceType::kTIFF || record.tiff_holds_no_raw_data);
}

std::string trimmed_text(const char* text) {
  if (!text) return {};
  std::string copy(text);
  size_t first = copy.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return copy.substr(first, copy.find_last_not_of(" \t\r\n") - first + 1);
}

std::string model_suffix(const _QVImageInfo& info) {
  if (info.dng.is_dng_full_image)
    return info.is_pixel_shift_merge ? " (PixelShift)" : " (DNG-Linear)";
  if (info.dng.is_dng) return " (DNG-RAW)";
  return {};
}

std::optional<struct stat> file_status(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

// The rating of the embedded IPTC and XMP blocks and an ".xmp" sidecar beside the image.
double read_star_rating(const _QVImageInfo& info, const fs::path& path) {
  std::unique_ptr<QVXMPExporter> iptc, xmp, sidecar;
  if (info.metadata.iptc_data && info.metadata.iptc_data_length > 0)
    iptc =
        QVXMPExporter::initWithDataIPTC({info.metadata.iptc_data, info.metadata.iptc_data_length});
  if (info.metadata.xmp_data && info.metadata.xmp_data_length > 0)
    xmp = QVXMPExporter::initWithDataXMP({info.metadata.xmp_data, info.metadata.xmp_data_length});
  fs::path sidecar_path = fs::path(path).replace_extension("xmp");
  bool sidecar_newer = false;
  if (auto bytes = foundation::read_whole_file(sidecar_path, kMaxSidecarBytes);
      bytes && !bytes->empty()) {
    sidecar = QVXMPExporter::initWithDataXMP(*bytes);
    auto image_status = file_status(path), sidecar_status = file_status(sidecar_path);
    if (image_status && sidecar_status) {
      const auto& a = image_status->st_mtim;
      const auto& b = sidecar_status->st_mtim;
      sidecar_newer = a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }
  }
  if (xmp && iptc) xmp->appendMetadataOnlyNewFromXMPExporter(*iptc);
  if (sidecar) {
    if (const QVXMPExporter* embedded = xmp ? xmp.get() : iptc.get()) {
      if (sidecar_newer)
        sidecar->appendMetadataOnlyNewFromXMPExporter(*embedded);
      else
        sidecar->appendMetadataReplacingExistingFromXMPExporter(*embedded);
    }
    return sidecar->getStarRating();
  }
  if (xmp) return xmp->getStarRating();
  if (iptc) return iptc->getStarRating();
  return 0;
}

}  // namespace

ImageReadOptions imageReadOptionsFromDefaults(const foundation::UserDefaults& defaults) {
  ImageReadOptions options;
  options.loadRawImagesOnly = defaults.bool_for_key(kLoadRawImagesOnlyKey);
  options.useAppleRawOption = defaults.integer_for_key(kAppleRawKey);
  options.combinePixelShift = defaults.bool_for_key(kCombinePixelShiftKey);
  options.teleconverterCrop = defaults.bool_for_key(kTeleconverterKey);
  options.rawImageSizeOption = int_for_key(defaults, "RawImageSizeOption");
  options.left = int_for_key(defaults, "RawImageSizeLeftTrim");
  options.right = int_for_key(defaults, "RawImageSizeRightTrim");
  options.top = int_for_key(defaults, "RawImageSizeTopTrim");
  options.bottom = int_for_key(defaults, "RawImageSizeBottomTrim");
  return options;
}

QVImageDocument::QVImageDocument() : imageOrderNumber_(g_nextOrderNumber++) {
  records_.push_back(std::make_unique<_QVImageInfo>());
  info_.store(records_.back().get(), std::memory_order_release);
  clear_image_info(&record());
  const foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  if (defaults.object(kSavedUndoLevelsKey))
    settingsUndoManager_.setLevelsOfUndo(defaults.integer_for_key(kSavedUndoLevelsKey));
}

QVImageDocument::~QVImageDocument() { release_image_info(&record()); }

std::shared_ptr<QVImageDocument> QVImageDocument::initWithContentsOfURL(
    const fs::path& path, const ImageReadOptions& options, OpenFailure* failure) {
  auto document = std::make_shared<QVImageDocument>();
  if (document->readFromURL(path, options)) return document;
  if (failure) *failure = document->openFailure();
  return nullptr;
}

bool QVImageDocument::readFromURL(const fs::path& path, const ImageReadOptions& options) {
  openFailure_ = OpenFailure::Unsupported;
  reset_image_info(&record());
  takeRawFile();
  if (path.empty()) return false;
  // Kept absolute: a relative path would name another file once the working folder changes.
  std::error_code ec;
  path_ = fs::absolute(path, ec);
  if (ec) return false;
  if (options.combinePixelShift) record().do_combine_pixel_shift = 1;
  int mode = static_cast<int>(options.rawImageSizeOption);
  int left = 0, right = 0, top = 0, bottom = 0;
  if (options.rawImageSizeOption == 10) {
    mode = 1;
  } else if (options.rawImageSizeOption == 20) {
    mode = 1;
    left = options.left, right = options.right, top = options.top, bottom = options.bottom;
  }
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto opened = [&](int result) {
    return result == kStatusSuccess && record().geometry.raw_width != 0 &&
           record().geometry.raw_height != 0 && record().geometry.width != 0 &&
           record().geometry.height != 0;
  };
  int status = status_code(kStatusNotIdentified);
  std::optional<FileBytes> rawFile;
  if (options.useAppleRawOption != kImageReaderOnly) {
    status = extension == ".eip"
                 ? open_eip_package(path.c_str(), &record(), mode, left, right, top, bottom)
                 : status_code(kStatusNotEipPackage);
    // A file named as a package that holds no zip archive is opened as under any raw's name,
    // on a record as fresh as before the package's opening.
    if (status == status_code(kStatusNotEipPackage)) {
      if (extension == ".eip") {
        reset_image_info(&record());
        record().do_combine_pixel_shift = options.combinePixelShift;
      }
      status = open_raw_file(path.c_str(), &record(),
                             {mode, options.teleconverterCrop, left, right, top, bottom}, rawFile);
    }
    // A DNG the raw decoder rejects is not read any other way.
    if (!opened(status) && record().dng.is_dng) return false;
  }
  if (!opened(status) && isRawFileName(path) &&
      !standardImageUnderRawName(path, status, record())) {
    // Our image reader decodes no camera raws: a raw the decoder rejects would otherwise show
    // as the small TIFF preview it may carry.
    // A file whose format was recognised but refused (cut short, say) is still a camera raw.
    if (options.useAppleRawOption != kImageReaderOnly && status == kStatusNotIdentified &&
        record().refusal.reason == RefusalReason::kNone && record().metadata.make[0] == '\0' &&
        record().metadata.model[0] == '\0')
      openFailure_ = OpenFailure::NotRawFile;
    return false;
  }
  if (!opened(status)) {
    // A failed Phase One file of the newer formats is never shown as a standard image.
    const bool raw_only =
        options.loadRawImagesOnly || record().phase_one.ph1_format >= kNewerPhaseOneFormat;
    reset_image_info(&record());
    // The image reader reads the file itself; the raw decoder's copy is not held beside it.
    rawFile.reset();
    status = identify_standard_image(
        path.c_str(), &record(), options.useAppleRawOption != kNoRawThroughImageReader, raw_only,
        options.loadTimeThumbnail ? StandardImagePixels::kDecodedForThumbnail
                                  : StandardImagePixels::kNotRead);
    if (!opened(status)) return false;
  }

  if (rawFile && options.keepRawFileForLoad && !record().is_standard_image) {
    std::lock_guard lock(rawFileLock_);
    rawFile_ = KeptFileBytes::shared().keep(std::move(*rawFile));
  }
  rawFile.reset();
  buildMakerMatrixProfiles(&record());
  originalStarRating_ = read_star_rating(record(), path);
  takeDNGWhiteBalancePresets();
  if (auto saved = DocumentSettingsFiles(path_).read(&settingsFileProblem_)) {
    currentSettings_ = saved;
    settingsType_ = kSettingsImage;
    takeMarksFrom(*saved);
  }
  Orientation orientation = orientationForCode(record().metadata.orientation);
  rotationDegrees_ = orientation.rotationDegrees;
  flipHorizontal_ = orientation.flipHorizontal;
  flipVertical_ = orientation.flipVertical;
  std::shared_ptr<const DisplayImage> thumbnail;
  if (options.loadTimeThumbnail)
    thumbnail = document_thumbnail::loadTimeThumbnail(record());
  else
    document_thumbnail::releaseEmbeddedThumbnail(record());
  thumbImageSerialQ_.sync([&] { thumbImage_ = std::move(thumbnail); });
  return true;
}

QVImageDocument::Orientation QVImageDocument::orientationForCode(uint16_t code) {
  switch (code) {
    case 2:
      return {0, true, false};
    case 3:
      return {180, false, false};
    case 4:
      return {0, false, true};
    case 5:
      return {270, false, true};
    case 6:
      return {90, false, false};
    case 7:
      return {90, false, true};
    case 8:
      return {270, false, false};
    default:
      return {};
  }
}

std::string QVImageDocument::getCameraMakeString() const { return trimmed(record().metadata.make); }

std::string QVImageDocument::getCameraModelString() const {
  return trimmed(record().metadata.model) + model_suffix(record());
}

std::string QVImageDocument::getCameraModelForSettingsString() const {
  std::string model = record().metadata.model_for_settings && record().metadata.model_for_settings[0]
                          ? trimmed_text(record().metadata.model_for_settings)
                          : trimmed(record().metadata.model);
  return model + model_suffix(record());
}

std::optional<double> QVImageDocument::isoSpeed() const {
  return document_metadata::isoSpeedValue(record());
}

QVSize QVImageDocument::imageSize() const {
  return {static_cast<double>(record().geometry.final_image_width),
          static_cast<double>(record().geometry.final_image_height)};
}

float QVImageDocument::rotationDegrees() const {
  auto settings = currentSettings();
  if (settings && settings->useCustomOrientation() && settings->rotationDegrees() != -1.0f)
    return settings->rotationDegrees();
  return rotationDegrees_;
}

float QVImageDocument::rotationAdjustmentDegrees() const {
  auto settings = currentSettings();
  return settings && settings->useCustomOrientation() ? settings->rotationAdjustmentDegrees() : 0;
}

bool QVImageDocument::flipVertical() const {
  auto settings = currentSettings();
  if (settings && settings->useCustomOrientation())
    return settings->flipVertical() != flipVertical_;
  return flipVertical_;
}

bool QVImageDocument::flipHorizontal() const {
  auto settings = currentSettings();
  if (settings && settings->useCustomOrientation())
    return settings->flipHorizontal() != flipHorizontal_;
  return flipHorizontal_;
}

QVSize QVImageDocument::rotatedImageSize() const {
  return document_metadata::rotatedSize(
      imageSize(), static_cast<double>(rotationDegrees()) + rotationAdjustmentDegrees());
}

double QVImageDocument::starRating() const {
  return starRating_ >= -1 ? starRating_ : originalStarRating_;
}

bool QVImageDocument::starRatingChanged() const {
  return starRating_ >= -1 && starRating_ != originalStarRating_;
}

void QVImageDocument::setStarRating(double rating) {
  if (rating == starRating_) return;  // NaN never compares equal, so it always counts
  starRating_ = rating;
  updateChangeCount(ChangeKind::Done);
}

void QVImageDocument::setLabelValue(int32_t value) {
  if (value == labelValue_) return;
  labelValue_ = value;
  updateChangeCount(ChangeKind::Done);
}

void QVImageDocument::setHasCheckMark(bool mark) {
  if (mark == hasCheckMark_) return;
  hasCheckMark_ = mark;
  updateChangeCount(ChangeKind::Done);
}

void QVImageDocument::updateChangeCount(ChangeKind kind) {
  changeCount_ = kind == ChangeKind::Done ? changeCount_ + 1 : 0;
  if (const auto window = window_.lock()) {
    window->setDocumentEdited(isDocumentEdited());
    window->updateThumbListView();
  }
}

void QVImageDocument::cancelLoading() {
  cancelLoadingQ_.sync([this] { request_cancel_loading(&record()); });
}

void QVImageDocument::clearCancelLoading() {
  cancelLoadingQ_.sync([this] { clear_cancel_loading(&record()); });
}

std::shared_ptr<const FileBytes> QVImageDocument::takeRawFile() {
  std::lock_guard lock(rawFileLock_);
  return std::move(rawFile_);
}

void QVImageDocument::setInfo(const _QVImageInfo& loaded) {
  cancelLoadingQ_.sync([&] {
    _QVImageInfo& current = record();
    auto next = std::make_unique<_QVImageInfo>(loaded);
    if (loading_cancelled(&current)) {
      request_cancel_loading(next.get());
    } else {
      clear_cancel_loading(next.get());
    }
    // A load that found nothing new leaves the record, so visits add no copies.
    if (std::memcmp(next.get(), &current, sizeof current) == 0) return;
    info_.store(next.get(), std::memory_order_release);
    records_.push_back(std::move(next));
  });
}

// Only a shared document can be handed to a window; one made on the stack keeps no window.
void QVImageDocument::addToImageWindowController(const std::shared_ptr<DocumentWindow>& window) {
  const auto self = weak_from_this().lock();
  if (!self || !window) return;
  window_ = window;
  window->addImageDocument(self);
}

void QVImageDocument::showWindows() {
  const auto window = window_.lock();
  if (window) window->selectImageDocument(shared_from_this());
}

void QVImageDocument::close() {
  isClosing_ = true;
  settingsUndoManager_.removeAllActions();
}

std::optional<fs::path> QVImageDocument::fileURL() const {
  if (path_.empty()) return std::nullopt;
  return path_;
}

void QVImageDocument::imageDocumentDeselected() {
  if (settingsType_ != kSettingsPreviousImage) return;
  customSettings_ = currentSettings_;
  settingsType_ = kSettingsCustom;
}

void QVImageDocument::setAutoTCARed(double value, int32_t demosaicType) {
  autoTCARed_ = value;
  autoTCA_demosaicType_ = demosaicType;
}

void QVImageDocument::setAutoTCABlue(double value, int32_t demosaicType) {
  autoTCABlue_ = value;
  autoTCA_demosaicType_ = demosaicType;
}

double QVImageDocument::autoTCARedForDemosaicType(int32_t demosaicType) const {
  return demosaicType == autoTCA_demosaicType_ ? autoTCARed_ : 0;
}

double QVImageDocument::autoTCABlueForDemosaicType(int32_t demosaicType) const {
  return demosaicType == autoTCA_demosaicType_ ? autoTCABlue_ : 0;
}

bool QVImageDocument::isRAW() const { return !record().is_standard_image || record().is_apple_cg_raw; }

// The date of the original shot, read in local time; else the record's timestamp; else the
// file's creation date.
std::time_t QVImageDocument::shotDate() const {
  if (std::optional<std::tm> local = document_metadata::exifDateFields(
          {record().metadata.date_time_org,
           strnlen(record().metadata.date_time_org, sizeof record().metadata.date_time_org)}))
    return std::mktime(&*local);
  if (const std::optional<int64_t> capture = recordCaptureTime(record())) {
    std::time_t stamp = static_cast<std::time_t>(*capture);
    std::tm utc{};
    if (gmtime_r(&stamp, &utc)) {
      utc.tm_isdst = -1;
      return std::mktime(&utc);
    }
  }
  return creationDate();
}

std::time_t QVImageDocument::modificationDate() const {
  auto status = file_status(path_);
  if (!status || status->st_mtim.tv_sec < 0) return std::time(nullptr);
  return status->st_mtim.tv_sec;
}

// Linux keeps no creation date in stat; the status-change time is the nearest stand-in.
std::time_t QVImageDocument::creationDate() const {
  auto status = file_status(path_);
  if (!status || status->st_ctim.tv_sec < 0) return modificationDate();
  return std::min(status->st_ctim.tv_sec, status->st_mtim.tv_sec);
}
