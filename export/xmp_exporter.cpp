/*
 * Holds one set of XMP metadata, optionally tied to an open file, and lets callers load, merge,
 * edit, serialize and save it. The init functions fill the metadata from a file or from XMP, IPTC
 * or TIFF bytes; the setters and deleters then change only the copy in memory. Nothing reaches a
 * file until putXMP or saveMetadataAndCloseFile, which need an exporter that still has its file.
 * The start and stop calls share two process-wide flags and have an order: core before files when
 * starting, files before core when stopping.
 */
#include "export/xmp_exporter.h"

#include <atomic>
#include <climits>
#include <cstdio>

#include "export/metadata_blocks.h"
#include "export/xmp_read_flags.h"
#include "platform/xmp/xmp_date.h"

namespace {

// Set and cleared on the main thread by the start-up and shutdown calls.
std::atomic<bool> core_started{false};
std::atomic<bool> files_started{false};

constexpr XmpFileType kHeifFormat = static_cast<XmpFileType>(0x48454946);  // 'HEIF'

// The number of up to `width` digits at `text[at]`.
int32_t leadingNumber(std::string_view text, size_t at, size_t width) {
  int32_t value = 0;
  // Stops at the first character that is no digit, so a blank field gives 0 and "7 " gives 7.
  for (size_t i = at; i < text.size() && i < at + width && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Nanoseconds of a sub-second text: its leading digits as a decimal fraction.
int32_t nanosecondsOf(std::optional<std::string_view> subSecs) {
  if (!subSecs) return 0;
  int32_t value = 0;
  size_t digits = 0;
  // Digits beyond the ninth are below a nanosecond (and would overflow).
  while (digits < subSecs->size() && digits < 9 && (*subSecs)[digits] >= '0' &&
         (*subSecs)[digits] <= '9') {
    value = value * 10 + ((*subSecs)[digits] - '0');
    ++digits;
  }
  // Scales the digits read to nine places: "5" becomes 500000000 and "012" becomes 12000000.
  // Without any leading digit the loop is skipped and the value stays 0.
  for (; digits < 9 && digits > 0; ++digits) value *= 10;
  return value;
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Turns an EXIF date of the form "2024:05:06 07:08:09" into the toolkit's date text. Only the
// length of 19 is checked; the separators are skipped by position and not compared, and fields are
// not checked against their ranges.
std::optional<std::string> xmpDateFromExif(std::optional<std::string_view> dateTime,
                                              std::optional<std::string_view> subSecs) {
  if (!dateTime || dateTime->size() != 19) return std::nullopt;
  XmpDateParts date;
  XmpDateTime& v = date.value;
  v.year = leadingNumber(*dateTime, 0, 4);
  v.month = leadingNumber(*dateTime, 5, 2);
  v.day = leadingNumber(*dateTime, 8, 2);
  v.hour = leadingNumber(*dateTime, 11, 2);
  v.minute = leadingNumber(*dateTime, 14, 2);
  v.second = leadingNumber(*dateTime, 17, 2);
  v.nanoSecond = nanosecondsOf(subSecs);
  // The toolkit leaves out zero seconds; one nanosecond forces them and is cut off again.
  const bool force_seconds = v.nanoSecond <= 0 && v.second == 0;
  // Must come before has_time is computed: at midnight this nanosecond is the only nonzero part,
  // and it keeps the time in the text.
  if (force_seconds) v.nanoSecond = 1;
  date.has_date = v.year != 0 || v.month != 0 || v.day != 0;
  date.has_time = v.hour != 0 || v.minute != 0 || v.second != 0 || v.nanoSecond != 0;
  std::string text = xmp_date_text(date);
  // Ten characters are the point and nine digits: "07:08:00.000000001" becomes "07:08:00". This
  // relies on the fraction being the end of the text.
  if (force_seconds && text.size() >= 10) text.resize(text.size() - 10);
  return text;
}

// Repeated calls do nothing once the toolkit runs. A failed start leaves the flag clear, so a
// later call tries again.
std::optional<XmpError> QVXMPExporter::initializeXMP_SDK() {
  if (core_started) return std::nullopt;
  if (std::optional<XmpError> error = start_xmp_toolkit()) return error;
  core_started = true;
  return std::nullopt;
}

// Makes no toolkit call; it only records the state, and only after initializeXMP_SDK has
// succeeded. It returns no error in either case.
std::optional<XmpError> QVXMPExporter::initializeXMP_Files() {
  if (core_started && !files_started) files_started = true;
  return std::nullopt;
}

// Has to be called before terminateXMP_SDK, because it clears its flag only while the core still
// counts as started.
void QVXMPExporter::terminateXMP_Files() {
  if (core_started && files_started) files_started = false;
}

// The flag pairs each stop with one successful start, so a second call, or one without a start,
// does nothing.
void QVXMPExporter::terminateXMP_SDK() {
  if (!core_started) return;
  stop_xmp_toolkit();
  core_started = false;
}

// The hint numbers are the callers' own and not the toolkit's codes, so they must stay in step
// with what callers pass. Numbers without a case, such as 7 and 8, open the file as an unknown
// type.
XmpFileType QVXMPExporter::formatForHint(int formatHint) {
  switch (formatHint) {
    case 1:
      return XMP_FT_TIFF;
    case 2:
      return XMP_FT_JPEG;
    case 3:
      return XMP_FT_PNG;
    case 4:
      return XMP_FT_PHOTOSHOP;
    case 5:
      return XMP_FT_JPEG2K;
    case 6:
      return XMP_FT_XML;
    case 9:
      return kHeifFormat;
    default:
      return XMP_FT_UNKNOWN;
  }
}

// Gives null for an empty path, a file that cannot be opened or metadata that cannot be created.
// Otherwise the exporter keeps the file open, ready for putXMP, until it is closed or destroyed.
std::unique_ptr<QVXMPExporter> QVXMPExporter::initWithURL(const std::filesystem::path& url,
                                                          int formatHint, int options) {
  if (url.empty()) return nullptr;
  std::unique_ptr<XmpFile> file =
      XmpFile::open(url, formatForHint(formatHint), static_cast<uint32_t>(options));
  XmpMeta metadata = XmpMeta::make_empty();
  if (!file || !metadata) return nullptr;
  // A file without XMP leaves the metadata empty.
  file->read_xmp(metadata);
  std::unique_ptr<QVXMPExporter> exporter(new QVXMPExporter());
  exporter->metadata_ = std::move(metadata);
  exporter->file_ = std::move(file);
  return exporter;
}

// The exporter has no file, so putXMP on it returns false; its metadata can still be edited,
// serialized or merged into another exporter.
std::unique_ptr<QVXMPExporter> QVXMPExporter::initWithDataXMP(std::span<const uint8_t> data) {
  XmpMeta metadata = XmpMeta::parse(data);
  if (!metadata) return nullptr;
  std::unique_ptr<QVXMPExporter> exporter(new QVXMPExporter());
  exporter->metadata_ = std::move(metadata);
  return exporter;
}

// The outcome of the import is not looked at: a block that was skipped as too long still yields an
// exporter, with empty metadata.
std::unique_ptr<QVXMPExporter> QVXMPExporter::initWithDataIPTC(std::span<const uint8_t> data) {
  XmpMeta metadata = XmpMeta::make_empty();
  if (!metadata) return nullptr;
  // The import takes a 32-bit length; a larger block is no IPTC block anyone wrote.
  if (data.size() <= INT32_MAX) {
    ImportIPTCToXMP(metadata, data.data(), static_cast<int32_t>(data.size()));
  }
  std::unique_ptr<QVXMPExporter> exporter(new QVXMPExporter());
  exporter->metadata_ = std::move(metadata);
  return exporter;
}

// The toolkit opens files by path, so the bytes are first put behind a MemoryFile that has one.
// Unlike initWithURL, a TIFF whose XMP cannot be read gives null here.
std::unique_ptr<QVXMPExporter> QVXMPExporter::initWithDataTIFF(std::span<const uint8_t> data) {
  std::unique_ptr<MemoryFile> bytes = MemoryFile::create(data);
  if (!bytes) return nullptr;
  std::unique_ptr<XmpFile> file = XmpFile::open(bytes->path(), XMP_FT_TIFF, kReadWithHandler);
  XmpMeta metadata = XmpMeta::make_empty();
  if (!file || !metadata || !file->read_xmp(metadata)) return nullptr;
  std::unique_ptr<QVXMPExporter> exporter(new QVXMPExporter());
  exporter->metadata_ = std::move(metadata);
  // The open file was reached through this object's path, so both are kept together until
  // closeFile.
  exporter->tiffData_ = std::move(bytes);
  exporter->file_ = std::move(file);
  return exporter;
}

QVXMPExporter::~QVXMPExporter() = default;

// Where both sides have a property, the incoming value wins; appendMetadataOnlyNew is the
// counterpart that keeps the present one. The order in which sources are appended therefore
// decides which value survives.
void QVXMPExporter::appendMetadataReplacingExisting(const XmpMeta& metadata) {
  if (metadata_) metadata_.apply_template(metadata, XmpTemplateMerge::kReplaceExisting);
}

void QVXMPExporter::appendMetadataReplacingExistingFromXMPExporter(const QVXMPExporter& other) {
  appendMetadataReplacingExisting(other.metadata_);
}

void QVXMPExporter::appendMetadataOnlyNew(const XmpMeta& metadata) {
  if (metadata_) metadata_.apply_template(metadata, XmpTemplateMerge::kAddNew);
}

void QVXMPExporter::appendMetadataOnlyNewFromXMPExporter(const QVXMPExporter& other) {
  appendMetadataOnlyNew(other.metadata_);
}

// Asks first whether the file can take this metadata. False covers three cases: no open file, a
// packet the file cannot take, and a failed put.
bool QVXMPExporter::putXMP(const XmpMeta& metadata) {
  return file_ && file_->can_put_xmp(metadata) && file_->put_xmp(metadata);
}

bool QVXMPExporter::putXMPFromXMPExporter(const QVXMPExporter& other) {
  return putXMP(other.metadata_);
}

// Closes the file even when the metadata could not be put, and reports neither outcome. Callers
// who need to know must call putXMP themselves before closeFile.
void QVXMPExporter::saveMetadataAndCloseFile() {
  if (metadata_) putXMP(metadata_);
  closeFile();
}

// The file is closed and released before the memory bytes it was opened on. The metadata stays, so
// the exporter can still be edited and serialized; a second call does nothing.
void QVXMPExporter::closeFile() {
  if (!file_) return;
  file_->close(XMP_CLOSE_NOOPTION);
  file_.reset();
  tiffData_.reset();
}

bool QVXMPExporter::hasStarRating() const { return metadata_.has_property(xmp_ns::kXmp, "Rating"); }

// A missing rating also reads as 0.0; hasStarRating tells it from a stored rating of zero.
double QVXMPExporter::getStarRating() const {
  return metadata_.property_float(xmp_ns::kXmp, "Rating").value_or(0.0);
}

void QVXMPExporter::deleteStarRating() {
  if (hasStarRating()) metadata_.delete_property(xmp_ns::kXmp, "Rating");
}

void QVXMPExporter::setStarRating(double rating) {
  metadata_.set_property_float(xmp_ns::kXmp, "Rating", rating);
}

void QVXMPExporter::setTiffResolution(double resolution, int units) {
  // The chain stops at the first property that cannot be set, so the unit is written only after
  // both resolutions.
  metadata_.set_property_float(xmp_ns::kTiff, "XResolution", resolution) &&
      metadata_.set_property_float(xmp_ns::kTiff, "YResolution", resolution) &&
      metadata_.set_property_int(xmp_ns::kTiff, "ResolutionUnit", units);
}

void QVXMPExporter::setTiffOrientation(int orientation) {
  metadata_.set_property_int(xmp_ns::kTiff, "Orientation", orientation);
}

void QVXMPExporter::setTiffSoftware(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "Software", text);
}

void QVXMPExporter::setTiffHostComputer(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "HostComputer", text);
}

void QVXMPExporter::setTiffDocumentName(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "DocumentName", text);
}

void QVXMPExporter::setTiffImageDescription(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "ImageDescription", text);
}

void QVXMPExporter::setTiffMake(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "Make", text);
}

void QVXMPExporter::setTiffModel(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "Model", text);
}

void QVXMPExporter::setTiffArtist(const std::string& text) {
  metadata_.set_property(xmp_ns::kTiff, "Artist", text);
}

void QVXMPExporter::setTiffCopyright(const std::string& text) {
  // tiff:Copyright stands for dc:rights's default item, but the toolkit takes the alias for the
  // whole array: through it, the copyright would make dc:rights a plain text, or be refused
  // (with a line on stderr) where the array exists.
  metadata_.set_localized_text(xmp_ns::kDc, "rights", "x-default", text) &&
      metadata_.set_property_bool(xmp_ns::kXmpRights, "Marked", true);
}

// Both dimensions come first, and a failure of either one also skips the focal length. A focal
// length of 0 means unknown and is left out.
void QVXMPExporter::setExifDimensions(int x, int y, int focalLength35mm) {
  if (!metadata_.set_property_int(xmp_ns::kExif, "PixelXDimension", x) ||
      !metadata_.set_property_int(xmp_ns::kExif, "PixelYDimension", y)) {
    return;
  }
  if (focalLength35mm != 0) {
    metadata_.set_property_int(xmp_ns::kExif, "FocalLenIn35mmFilm", focalLength35mm);
  }
}

// Shared by the sensitivity setters. Zero means no value: nothing is written, and a value already
// present stays as it was.
void QVXMPExporter::setSensitivity(const char* name, uint32_t value) {
  if (value != 0) metadata_.set_property_int(xmp_ns::kExifEX, name, value);
}

void QVXMPExporter::setExifSensitivityType(uint16_t value) {
  setSensitivity("SensitivityType", value);
}

void QVXMPExporter::setExifStandardOutputSensitivity(uint32_t value) {
  setSensitivity("StandardOutputSensitivity", value);
}

void QVXMPExporter::setExifRecommendedExposureIndex(uint32_t value) {
  setSensitivity("RecommendedExposureIndex", value);
}

void QVXMPExporter::setExifISOSpeed(uint32_t value) { setSensitivity("ISOSpeed", value); }

void QVXMPExporter::setExifISOSpeedLatitudeyyy(uint32_t value) {
  setSensitivity("ISOSpeedLatitudeyyy", value);
}

void QVXMPExporter::setExifISOSpeedLatitudezzz(uint32_t value) {
  setSensitivity("ISOSpeedLatitudezzz", value);
}

void QVXMPExporter::setGpsLatitude(const std::string& text) {
  metadata_.set_property(xmp_ns::kExif, "GPSLatitude", text);
}

void QVXMPExporter::setGpsLongitude(const std::string& text) {
  metadata_.set_property(xmp_ns::kExif, "GPSLongitude", text);
}

// Writes an EXIF date under its primary name and keeps a second property for the same date in
// step. A date that xmpDateFromExif rejects leaves both as they were.
void QVXMPExporter::setDate(const char* primaryNs, const char* primary, const char* mirrorNs,
                            const char* mirror, std::optional<std::string_view> dateTime,
                            std::optional<std::string_view> subSecs) {
  if (!metadata_) return;
  const std::optional<std::string> text = xmpDateFromExif(dateTime, subSecs);
  if (!text || !metadata_.set_property(primaryNs, primary, *text)) return;
  // The mirror is updated only where it already exists, so two differing dates do not remain side
  // by side; it is not created.
  if (metadata_.has_property(mirrorNs, mirror)) metadata_.set_property(mirrorNs, mirror, *text);
}

void QVXMPExporter::setTiffDateTime(std::optional<std::string_view> dateTime,
                                    std::optional<std::string_view> subSecs) {
  setDate(xmp_ns::kTiff, "DateTime", xmp_ns::kXmp, "ModifyDate", dateTime, subSecs);
}

void QVXMPExporter::setExifDateTimeOriginal(std::optional<std::string_view> dateTime,
                                            std::optional<std::string_view> subSecs) {
  setDate(xmp_ns::kExif, "DateTimeOriginal", xmp_ns::kPhotoshop, "DateCreated", dateTime, subSecs);
}

void QVXMPExporter::setExifDateTimeDigitized(std::optional<std::string_view> dateTime,
                                             std::optional<std::string_view> subSecs) {
  setDate(xmp_ns::kExif, "DateTimeDigitized", xmp_ns::kXmp, "CreateDate", dateTime, subSecs);
}

void QVXMPExporter::appendSpotlightTagNamesToKeywords(
    const std::optional<std::vector<std::string>>& names) {
  if (!names || !metadata_) return;
  for (const std::string& name : *names) {
    // The array option tells the toolkit which kind of array to create when dc:subject does not
    // exist yet. Names are added behind the existing keywords, without a comparison here.
    metadata_.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, name);
  }
}

bool QVXMPExporter::deleteTopLevelProperties(const char* ns) {
  // The paths are collected before anything is deleted, so the deletions cannot disturb the
  // listing. False means the namespace could not be listed, not that it was empty.
  const std::optional<std::vector<std::string>> paths = metadata_.top_level_paths(ns);
  if (!paths) return false;
  // One property that will not go does not keep the others.
  for (const std::string& path : *paths) metadata_.delete_property(ns, path);
  return true;
}

// Clears the crs and xmpMM namespaces and then dc:format. Each step depends on the one before
// having been listed, so a failed listing leaves the later ones untouched.
void QVXMPExporter::deleteAdobeCameraRawSettings() {
  if (!metadata_ || !deleteTopLevelProperties(xmp_ns::kCrs) ||
      !deleteTopLevelProperties(xmp_ns::kXmpMM)) {
    return;
  }
  metadata_.delete_property(xmp_ns::kDc, "format");
}

void QVXMPExporter::deleteTiffMetadata() {
  if (metadata_) deleteTopLevelProperties(xmp_ns::kTiff);
}

void QVXMPExporter::deleteIptcMetadata() {
  if (metadata_ && deleteTopLevelProperties(xmp_ns::kIptcCore)) {
    deleteTopLevelProperties(xmp_ns::kIptcExt);
  }
}

// Covers the three dates the setters write together with their mirrors, for example tiff:DateTime
// and xmp:ModifyDate. A date property added to setDate's callers belongs in this table too, or it
// would survive the removal.
void QVXMPExporter::deleteDateTimeInfo() {
  struct Property {
    const char* ns;
    const char* name;
  };
  static constexpr Property kDates[] = {
      {xmp_ns::kTiff, "DateTime"},
      {xmp_ns::kExif, "SubSecTime"},
      {xmp_ns::kPhotoshop, "DateCreated"},
      {xmp_ns::kXmp, "CreateDate"},
      {xmp_ns::kXmp, "ModifyDate"},
      {xmp_ns::kExif, "DateTimeOriginal"},
      {xmp_ns::kExif, "SubSecTimeOriginal"},
      {xmp_ns::kExif, "DateTimeDigitized"},
      {xmp_ns::kExif, "SubSecTimeDigitized"},
  };
  for (const Property& date : kDates) {
    if (metadata_.has_property(date.ns, date.name)) metadata_.delete_property(date.ns, date.name);
  }
}

// Empties the tiff, exif and exifEX namespaces in that order, and a failure keeps the later ones.
// This takes everything in them, including texts set here such as Make, Artist and HostComputer.
void QVXMPExporter::removeExifFromXMP() {
  metadata_.remove_namespace_properties(xmp_ns::kTiff) &&
      metadata_.remove_namespace_properties(xmp_ns::kExif) &&
      metadata_.remove_namespace_properties(xmp_ns::kExifEX);
}

void QVXMPExporter::removeIptcFromXMP() {
  metadata_.remove_namespace_properties(xmp_ns::kIptcCore) &&
      metadata_.remove_namespace_properties(xmp_ns::kIptcExt);
}

std::optional<std::vector<uint8_t>> QVXMPExporter::serializeXmpToData() const {
  const std::optional<std::string> packet =
      metadata_.serialize(XMP_SERIAL_USECOMPACTFORMAT, 0, "", "", 0);
  if (!packet) return std::nullopt;
  return bytesOf(*packet);
}

std::optional<std::vector<uint8_t>> QVXMPExporter::serializeExifToData() const {
  if (!metadata_) return std::nullopt;
  std::vector<uint8_t> block;
  ExportXMPToExif(metadata_, &block);
  // An empty block means the export produced nothing; returning nullopt spares callers from
  // embedding an empty block. serializeIptcToData follows the same rule.
  if (block.empty()) return std::nullopt;
  return block;
}

std::optional<std::vector<uint8_t>> QVXMPExporter::serializeIptcToData() const {
  if (!metadata_) return std::nullopt;
  std::vector<uint8_t> block;
  ExportXMPToIPTC(metadata_, &block);
  if (block.empty()) return std::nullopt;
  return block;
}

void QVXMPExporter::printTopLevelPaths(const char* ns) const {
  for (const std::string& path :
       metadata_.top_level_paths(ns).value_or(std::vector<std::string>{})) {
    std::printf("%s\n", path.c_str());
  }
}

void QVXMPExporter::printTiffFields() const {
  std::printf("TIFF fields:\n");
  printTopLevelPaths(xmp_ns::kTiff);
  std::printf("TIFF fields END\n");
}

void QVXMPExporter::printIptcFields() const {
  std::printf("IPTC Core fields:\n");
  printTopLevelPaths(xmp_ns::kIptcCore);
  std::printf("IPTC Ext fields:\n");
  printTopLevelPaths(xmp_ns::kIptcExt);
  std::printf("IPTC END\n");
}

// The dump goes in as an argument and not as the format, so percent signs in metadata values print
// as they are.
void QVXMPExporter::printExifFields() const { std::printf("%s", metadata_.dump_text().c_str()); }
