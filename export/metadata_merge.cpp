#include "export/metadata_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "export/export_properties.h"
#include "export/job_queue_item.h"
#include "export/property_tiff.h"
#include "export/tiff_exif_dimensions.h"
#include "export/writer_support.h"
#include "export/xmp_exporter.h"
#include "platform/foundation/status_code.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Why the placeholder TIFF is missing, as the merge's result.
enum class PlaceholderStatus : int32_t {
  kPlaceholderMissing = -1,       // it cannot be made in memory
  kPlaceholderUnwritten = -1414,  // it cannot be written
};
using enum PlaceholderStatus;

}  // namespace

template <>
inline constexpr bool kStatusCodeFamily<PlaceholderStatus> = true;

namespace {

using ExporterPtr = std::unique_ptr<QVXMPExporter>;

constexpr int kOpenForUpdate = XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER;
constexpr int kResolutionUnitInch = 2;
// A sidecar is a few kilobytes of XML; anything beyond this is not one.
constexpr uintmax_t kMaxSidecarBytes = uintmax_t{64} << 20;
// What the toolkit's TIFF handler reads of the placeholder's own image.
constexpr const char* kPlaceholderImageFields[] = {"ImageWidth",
                                                   "ImageLength",
                                                   "BitsPerSample",
                                                   "Compression",
                                                   "PhotometricInterpretation",
                                                   "SamplesPerPixel",
                                                   "PlanarConfiguration",
                                                   "Orientation"};

struct MergeContext {
  const ExportMetadataRequest& request;
  const QVJobQueueItem& job;
  const JobImageDocument& document;
  const _QVImageInfo& record;
};

std::optional<MergeContext> contextOf(const ExportMetadataRequest& request) {
  if (request.job == nullptr || !request.job->imageDocument()) return std::nullopt;
  const JobImageDocument& document = *request.job->imageDocument();
  if (document.info() == nullptr) return std::nullopt;
  return MergeContext{request, *request.job, document, *document.info()};
}

foundation::PlistDictionary propertiesOf(const MergeContext& c, ExportPropertyForm form) {
  ExportPropertyInputs in;
  in.embedEXIF = c.job.embedEXIF();
  in.embedIPTC = c.job.embedIPTC();
  in.resolution = c.job.resolution();
  in.record = &c.record;
  in.starRating = c.document.starRating();
  in.starRatingChanged = c.document.starRatingChanged();
  in.documentLens = c.document.lens();
  in.exifColorSpace = c.request.exifColorSpace;
  in.exportMoment = c.request.exportMoment;
  return exportProperties(in, form);
}

// The file's contents when it is readable and small enough to be a sidecar.
std::optional<std::vector<uint8_t>> sidecarBytes(const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxSidecarBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return bytes;
}

// Only-new when the image is readable and older than its sidecar; replacing otherwise.
bool sidecarTakesOnlyNew(const std::filesystem::path& image,
                            const std::filesystem::path& sidecar) {
  struct stat image_stat {
  }, sidecar_stat{};
  if (::access(image.c_str(), R_OK) != 0 || ::stat(image.c_str(), &image_stat) != 0 ||
      ::stat(sidecar.c_str(), &sidecar_stat) != 0) {
    return false;
  }
  const timespec& a = image_stat.st_mtim;
  const timespec& b = sidecar_stat.st_mtim;
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The source's own metadata: its IPTC block, its XMP packet and its sidecar, merged.
class SourceMetadata {
 public:
  explicit SourceMetadata(const MergeContext& c) {
    const _QVImageInfo& r = c.record;
    if (r.metadata.iptc_data != nullptr && r.metadata.iptc_data_length > 0) {
      iptc_ = QVXMPExporter::initWithDataIPTC({r.metadata.iptc_data, r.metadata.iptc_data_length});
    }
    if (r.metadata.xmp_data != nullptr && r.metadata.xmp_data_length > 0) {
      xmp_ = QVXMPExporter::initWithDataXMP({r.metadata.xmp_data, r.metadata.xmp_data_length});
    }
    bool only_new = false;
    if (const std::optional<std::filesystem::path> image = c.document.fileURL()) {
      const std::filesystem::path sidecar = std::filesystem::path(*image).replace_extension("xmp");
      if (const std::optional<std::vector<uint8_t>> bytes = sidecarBytes(sidecar)) {
        sidecar_ = QVXMPExporter::initWithDataXMP(*bytes);
        only_new = sidecarTakesOnlyNew(*image, sidecar);
      }
    }
    if (iptc_ && xmp_) xmp_->appendMetadataOnlyNewFromXMPExporter(*iptc_);
    QVXMPExporter* embedded = xmp_ ? xmp_.get() : iptc_.get();
    if (sidecar_ && embedded != nullptr) {
      if (only_new) {
        sidecar_->appendMetadataOnlyNewFromXMPExporter(*embedded);
      } else {
        sidecar_->appendMetadataReplacingExistingFromXMPExporter(*embedded);
      }
    }
  }

  // The merged metadata: the sidecar's, else the embedded XMP's, else the IPTC block's.
  QVXMPExporter* source() const {
    if (sidecar_) return sidecar_.get();
    if (xmp_) return xmp_.get();
    return iptc_.get();
  }

 private:
  ExporterPtr iptc_;
  ExporterPtr xmp_;
  ExporterPtr sidecar_;
};

// The placeholder TIFF of the placeholder-form dictionaries; 0, or a PlaceholderStatus's
// status_code.
int placeholderOf(const MergeContext& c, std::vector<uint8_t>* bytes) {
  try {
    *bytes = placeholderTiffOfProperties(propertiesOf(c, ExportPropertyForm::kPlaceholder));
  } catch (const std::bad_alloc&) {
    return status_code(kPlaceholderMissing);
  }
  return bytes->empty() ? status_code(kPlaceholderUnwritten) : 0;
}

void removePlaceholderImageFields(QVXMPExporter& exporter) {
  XmpMeta meta = exporter.xmpMetadata();
  for (const char* field : kPlaceholderImageFields) meta.delete_property(xmp_ns::kTiff, field);
}

std::string ascii64(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && out.size() < 63) out += c;
  }
  return out;
}

template <typename Text>
std::optional<std::string> trimmed(const Text& text) {
  return trimmedRecordText(recordText(text));
}

template <typename Text>
std::optional<std::string_view> dateText(const Text& text) {
  const std::string_view view = recordText(text);
  if (view.empty()) return std::nullopt;
  return view;
}

// The output file's birth time, else now, with its nanoseconds.
struct FileMoment {
  std::time_t seconds = 0;
  int64_t nanoseconds = 0;
};
FileMoment tiffDateMoment(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) == 0 &&
      (info.stx_mask & STATX_BTIME)) {
    return {static_cast<std::time_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec};
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
  return {static_cast<std::time_t>(seconds.count()),
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count()};
}

// The field exporter: the placeholder's EXIF, GPS and IPTC values with the record's fields.
ExporterPtr fieldExporter(const MergeContext& c, const std::vector<uint8_t>& placeholder) {
  ExporterPtr f = QVXMPExporter::initWithDataTIFF(placeholder);
  if (!f) return nullptr;
  f->deleteTiffMetadata();
  f->deleteDateTimeInfo();
  const _QVImageInfo& r = c.record;
  // The TIFF writer stores these fields itself.
  if (c.job.fileType() != kExportTiff) {
    f->setTiffResolution(c.job.resolution(), kResolutionUnitInch);
    f->setTiffOrientation(1);
    f->setTiffSoftware(ascii64(softwareText()));
    f->setTiffHostComputer(ascii64(hostComputerText()));
    if (auto text = trimmed(r.metadata.document_name)) f->setTiffDocumentName(*text);
    if (auto text = trimmed(r.metadata.image_description)) f->setTiffImageDescription(*text);
    if (auto text = trimmed(r.metadata.full_make)) f->setTiffMake(*text);
    if (auto text = trimmed(r.metadata.full_model)) f->setTiffModel(*text);
    if (auto text = trimmed(r.metadata.artist)) f->setTiffArtist(*text);
  }
  if (auto text = trimmed(r.metadata.copyright)) f->setTiffCopyright(*text);

  const auto clamp_int = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT32_MAX));
  };
  f->setExifDimensions(clamp_int(c.request.width), clamp_int(c.request.height),
                       r.metadata.focal_length35mm);
  const CompletedExposure exposure = completeExposure(r);
  f->setExifSensitivityType(exposure.sensitivity_type);
  f->setExifStandardOutputSensitivity(r.metadata.standard_output_sensitivity);
  f->setExifRecommendedExposureIndex(r.metadata.recommended_exposure_index);
  f->setExifISOSpeed(exposure.iso_speed_v23);
  f->setExifISOSpeedLatitudeyyy(r.metadata.iso_speed_latitude_yyy);
  f->setExifISOSpeedLatitudezzz(r.metadata.iso_speed_latitude_zzz);

  const FileMoment moment = tiffDateMoment(c.request.path);
  char nanoseconds[24] = {};
  if (moment.nanoseconds > 0) {
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09" PRId64, moment.nanoseconds);
  }
  f->setTiffDateTime(exifDateText(moment.seconds), std::string_view(nanoseconds));

  const std::optional<std::string_view> original = dateText(r.metadata.date_time_org);
  const std::optional<std::string_view> digitized = dateText(r.metadata.date_time);
  const std::optional<std::string_view> original_sub = dateText(r.metadata.date_time_org_subsecs);
  const std::optional<std::string_view> digitized_sub = dateText(r.metadata.date_time_subsecs);
  const std::optional<std::string> stamp = captureTimeText(r);
  if (original) {
    f->setExifDateTimeOriginal(original, original_sub);
  } else if (digitized) {
    f->setExifDateTimeOriginal(digitized, digitized_sub);
  } else if (stamp) {
    f->setExifDateTimeOriginal(*stamp, std::nullopt);
  }
  if (digitized) {
    f->setExifDateTimeDigitized(digitized, digitized_sub);
  } else if (original) {
    f->setExifDateTimeDigitized(original, original_sub);
  } else if (stamp) {
    f->setExifDateTimeDigitized(*stamp, std::nullopt);
  }
  return f;
}

// The source metadata when the job embeds IPTC.
std::optional<SourceMetadata> sourcesOf(const MergeContext& c) {
  std::optional<SourceMetadata> sources;
  if (c.job.embedIPTC()) sources.emplace(c);
  return sources;
}

QVXMPExporter* sourceIn(const std::optional<SourceMetadata>& sources) {
  return sources ? sources->source() : nullptr;
}

// What the native and JPEG XL routes merge: the field exporter (with embedEXIF) and the source
// metadata (with embedIPTC), after the placeholder's result (0, -1 or -1414).
struct RouteMetadata {
  int result = 0;
  ExporterPtr fields;
  std::optional<SourceMetadata> sources;
};
RouteMetadata routeMetadata(const MergeContext& c) {
  RouteMetadata route;
  std::vector<uint8_t> placeholder;
  route.result = placeholderOf(c, &placeholder);
  if (route.result != 0) return route;
  if (c.job.embedEXIF()) route.fields = fieldExporter(c, placeholder);
  route.sources = sourcesOf(c);
  return route;
}

// Rating, keywords, GPS, and no develop settings.
void finish(QVXMPExporter& r, const MergeContext& c) {
  if (c.document.starRatingChanged()) {
    if (c.document.starRating() != 0) {
      r.setStarRating(c.document.starRating());
    } else {
      r.deleteStarRating();
    }
  }
  if (c.job.embedSpotlightTagNamesInXMP() && c.job.spotlightTagNames()) {
    r.appendSpotlightTagNamesToKeywords(c.job.spotlightTagNames());
  }
  if (auto text = format_gps_coordinate(c.record.metadata.gps_latitude_ref,
                                        c.record.metadata.gps_latitude)) {
    r.setGpsLatitude(*text);
  }
  if (auto text = format_gps_coordinate(c.record.metadata.gps_longitude_ref,
                                        c.record.metadata.gps_longitude)) {
    r.setGpsLongitude(*text);
  }
  r.deleteAdobeCameraRawSettings();
}

int formatHintFor(QVExportFileType type) {
  if (type == kExportTiff) return 1;
  if (type == kExportJpegFaster || type == kExportJpegSmaller) return 2;
  if (type == kExportPng) return 3;
  if (type == kExportPhotoshop || type == kExportPhotoshopLarge) return 4;
  return 0;
}

// What the platform writer would have stored of the platform-form dictionaries, as XMP; null
// when there are none.
ExporterPtr platformExporter(const foundation::PlistDictionary& properties) {
  if (properties.empty()) return nullptr;
  ExporterPtr exporter =
      QVXMPExporter::initWithDataTIFF(placeholderTiffOfProperties(properties));
  if (exporter) removePlaceholderImageFields(*exporter);
  return exporter;
}

std::vector<uint8_t> bytesOrEmpty(std::optional<std::vector<uint8_t>> bytes) {
  return bytes ? std::move(*bytes) : std::vector<uint8_t>();
}

}  // namespace

std::optional<std::string> format_gps_coordinate(uint8_t reference, const uint32_t (&v)[6]) {
  if (v[1] == 0 || v[3] == 0 || v[5] == 0) return std::nullopt;
  if (reference != 'N' && reference != 'S' && reference != 'E' && reference != 'W') {
    return std::nullopt;
  }
  char text[128];
  if (v[1] == 1 && v[3] == 1 && v[5] == 1) {
    std::snprintf(text, sizeof text, "%" PRIu32 ",%" PRIu32 ",%" PRIu32 "%c", v[0], v[2], v[4],
                  reference);
    return std::string(text);
  }
  int precision = 4;
  uint64_t m = uint64_t{60} * std::max({v[1], v[3], v[5]});
  if (m >= 11) {
    while (true) {
      ++precision;
      if (m <= 109) break;
      m /= 10;
    }
  }
  const double degrees = static_cast<double>(v[0]) / v[1];
  const double whole = std::floor(degrees);
  const double minutes = (degrees - whole) * 60 + static_cast<double>(v[2]) / v[3] +
                         static_cast<double>(v[4]) / v[5] / 60;
  std::snprintf(text, sizeof text, "%.0f,%.*f%c", whole, precision, minutes, reference);
  return std::string(text);
}

int XmpExportMetadata::mergeIntoNativeFile(const ExportMetadataRequest& request) {
  const std::optional<MergeContext> c = contextOf(request);
  if (!c || !(c->job.embedEXIF() || c->job.embedIPTC())) return 0;
  const RouteMetadata route = routeMetadata(*c);
  QVXMPExporter* source = sourceIn(route.sources);
  if (route.result != 0 || (source == nullptr && !route.fields)) return route.result;

  const ExporterPtr file =
      QVXMPExporter::initWithURL(request.path, formatHintFor(c->job.fileType()), kOpenForUpdate);
  if (!file) return 0;
  if (route.fields) {
    file->deleteDateTimeInfo();
    file->appendMetadataOnlyNewFromXMPExporter(*route.fields);
  }
  if (source != nullptr) file->appendMetadataOnlyNewFromXMPExporter(*source);
  finish(*file, *c);
  file->saveMetadataAndCloseFile();
  if (c->job.fileType() == kExportTiff) widenExifPixelDimensions(request.path);
  return 0;
}

int XmpExportMetadata::jpegXlMetadata(const ExportMetadataRequest& request,
                                      MetadataBlocks* blocks) {
  *blocks = {};
  const std::optional<MergeContext> c = contextOf(request);
  if (!c || !(c->job.embedEXIF() || c->job.embedIPTC())) return 0;
  const RouteMetadata route = routeMetadata(*c);
  if (route.result != 0) return route.result;
  QVXMPExporter* receiver = sourceIn(route.sources);
  if (receiver != nullptr && route.fields) {
    receiver->deleteDateTimeInfo();
    receiver->appendMetadataOnlyNewFromXMPExporter(*route.fields);
  } else if (receiver == nullptr) {
    // Without source metadata the fields are the metadata, dates included.
    receiver = route.fields.get();
  }
  if (receiver == nullptr) return 0;
  finish(*receiver, *c);
  blocks->exif = bytesOrEmpty(receiver->serializeExifToData());
  if (!blocks->exif.empty()) receiver->removeExifFromXMP();
  blocks->xmp = bytesOrEmpty(receiver->serializeXmpToData());
  return 0;
}

MetadataBlocks XmpExportMetadata::platformProperties(const ExportMetadataRequest& request) {
  const std::optional<MergeContext> c = contextOf(request);
  const QVExportFileType type = c ? c->job.fileType() : 0;
  if (!c || (type != kExportHeic && type != kExportJpeg2000)) return {};
  const foundation::PlistDictionary properties = propertiesOf(*c, ExportPropertyForm::kPlatform);
  MetadataBlocks blocks;
  if (type == kExportHeic) blocks.exif = exifBlockOfProperties(properties);
  // These files cannot be opened for the merge afterwards: it happens here.
  ExporterPtr written = platformExporter(properties);
  const std::optional<SourceMetadata> sources = sourcesOf(*c);
  QVXMPExporter* source = sourceIn(sources);
  QVXMPExporter* receiver = written ? written.get() : source;
  if (receiver != nullptr && source != nullptr) {
    if (receiver != source) receiver->appendMetadataOnlyNewFromXMPExporter(*source);
    finish(*receiver, *c);
  }
  if (receiver != nullptr) blocks.xmp = bytesOrEmpty(receiver->serializeXmpToData());
  return blocks;
}

void XmpExportMetadata::mergeIntoPlatformFile(const ExportMetadataRequest& request) {
  const std::optional<MergeContext> c = contextOf(request);
  if (!c || c->job.fileType() != kExportPhotoshop) return;
  const ExporterPtr written = platformExporter(propertiesOf(*c, ExportPropertyForm::kPlatform));
  const std::optional<SourceMetadata> sources = sourcesOf(*c);
  QVXMPExporter* source = sourceIn(sources);
  if (!written && source == nullptr) return;
  const ExporterPtr file = QVXMPExporter::initWithURL(request.path, 4, kOpenForUpdate);
  if (!file) return;
  if (written) file->appendMetadataOnlyNewFromXMPExporter(*written);
  if (source != nullptr) {
    file->appendMetadataOnlyNewFromXMPExporter(*source);
    finish(*file, *c);
  }
  file->saveMetadataAndCloseFile();
}
