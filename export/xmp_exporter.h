#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmp/memory_file.h"
#include "platform/xmp/xmp_file.h"
#include "platform/xmp/xmp_meta.h"
#include "platform/xmp/xmp_toolkit.h"

// The system's one door to XMP metadata: one toolkit metadata object and, for an exporter made
// on a file or on TIFF bytes, the open toolkit file. Writers build an output's metadata with it
// and put it into the written file or serialise it; the document loader merges a raw file's
// IPTC and XMP with its sidecar and reads the rating. An exporter serves one use on one thread.
//
// Toolkit failures stay inside: initialisers give null, putXMP answers false, serialisations
// give nothing, every other operation ends quietly (a setter writing several properties stops
// at the failing one). Only the start-up reports a failure.
class QVXMPExporter {
 public:
  // Start-up and shutdown, on the main thread before the first and after the last exporter.
  // exempi starts the core and the file handlers together, so the handlers' start only records
  // that they are wanted.
  static std::optional<XmpError> initializeXMP_SDK();
  static std::optional<XmpError> initializeXMP_Files();
  static void terminateXMP_Files();
  static void terminateXMP_SDK();

  // The toolkit format a writer's hint names: 1 TIFF, 2 JPEG, 3 PNG, 4 Photoshop, 5 JPEG 2000,
  // 6 XML, 9 HEIF; any other hint names none (the toolkit identifies the file).
  static XmpFileType formatForHint(int formatHint);

  // On the file at `url`, opened with the hint's format and the toolkit's open flags `options`
  // as given, its XMP read (a file without XMP gives empty metadata). Null when it cannot be
  // opened or is not of the named format.
  static std::unique_ptr<QVXMPExporter> initWithURL(const std::filesystem::path& url,
                                                    int formatHint, int options);
  // On one XMP packet; null when it does not parse.
  static std::unique_ptr<QVXMPExporter> initWithDataXMP(std::span<const uint8_t> data);
  // On an IPTC-IIM block, imported into empty metadata (what does not import is left out).
  static std::unique_ptr<QVXMPExporter> initWithDataIPTC(std::span<const uint8_t> data);
  // On a TIFF byte stream, opened read-only with the smart handler: its TIFF, EXIF and GPS
  // fields, IPTC and XMP reconciled. The stream is never written.
  static std::unique_ptr<QVXMPExporter> initWithDataTIFF(std::span<const uint8_t> data);

  // An open file is closed, writing what was put and not yet written.
  ~QVXMPExporter();
  QVXMPExporter(const QVXMPExporter&) = delete;
  QVXMPExporter& operator=(const QVXMPExporter&) = delete;

  // The metadata object (shared, not copied); empty only after setXMPMetadata with none.
  const XmpMeta& xmpMetadata() const { return metadata_; }
  // Shares `metadata`: a later change through either side is seen by both.
  void setXMPMetadata(const XmpMeta& metadata) { metadata_ = metadata; }
  void setXMPMetadataFromXMPExporter(const QVXMPExporter& other) { metadata_ = other.metadata_; }

  // Applies `metadata` as a template: every property is added and the given value wins.
  void appendMetadataReplacingExisting(const XmpMeta& metadata);
  void appendMetadataReplacingExistingFromXMPExporter(const QVXMPExporter& other);
  // Applies `metadata` as a template adding only what this metadata lacks.
  void appendMetadataOnlyNew(const XmpMeta& metadata);
  void appendMetadataOnlyNewFromXMPExporter(const QVXMPExporter& other);

  // Puts `metadata` into the open file when the file can take it; written at close.
  bool putXMP(const XmpMeta& metadata);
  bool putXMPFromXMPExporter(const QVXMPExporter& other);
  // Puts this metadata, then closes the file (the toolkit writes it now). The exporter keeps
  // its metadata; a failed close is not reported.
  void saveMetadataAndCloseFile();
  void closeFile();

  // xmp:Rating.
  bool hasStarRating() const;
  double getStarRating() const;  // 0 when absent or not a number
  void deleteStarRating();
  void setStarRating(double rating);  // "%f" text: 4 becomes 4.000000

  void setTiffResolution(double resolution, int units);
  void setTiffOrientation(int orientation);
  void setTiffSoftware(const std::string& text);
  void setTiffHostComputer(const std::string& text);
  void setTiffDocumentName(const std::string& text);
  void setTiffImageDescription(const std::string& text);
  void setTiffMake(const std::string& text);
  void setTiffModel(const std::string& text);
  void setTiffArtist(const std::string& text);
  // tiff:Copyright, then xmpRights:Marked.
  void setTiffCopyright(const std::string& text);
  // The 35 mm focal length only when it is not 0.
  void setExifDimensions(int x, int y, int focalLength35mm);
  // The CIPA sensitivity fields; each writes nothing for 0.
  void setExifSensitivityType(uint16_t value);
  void setExifStandardOutputSensitivity(uint32_t value);
  void setExifRecommendedExposureIndex(uint32_t value);
  void setExifISOSpeed(uint32_t value);
  void setExifISOSpeedLatitudeyyy(uint32_t value);
  void setExifISOSpeedLatitudezzz(uint32_t value);
  // XMP GPS coordinates ("48,51.5083333N", "2,21,7E").
  void setGpsLatitude(const std::string& text);
  void setGpsLongitude(const std::string& text);

  // Dates from their EXIF texts ("YYYY:MM:DD hh:mm:ss", exactly 19 characters, else nothing is
  // written) and sub-second digits; the seconds are always written, a fraction only when the
  // sub-seconds are not 0. The mirror property (xmp:ModifyDate, photoshop:DateCreated,
  // xmp:CreateDate) is set too when it already exists.
  void setTiffDateTime(std::optional<std::string_view> dateTime,
                       std::optional<std::string_view> subSecs);
  void setExifDateTimeOriginal(std::optional<std::string_view> dateTime,
                               std::optional<std::string_view> subSecs);
  void setExifDateTimeDigitized(std::optional<std::string_view> dateTime,
                                std::optional<std::string_view> subSecs);

  // Appends each name to dc:subject (a bag, made when missing), also names already there.
  void appendSpotlightTagNamesToKeywords(const std::optional<std::vector<std::string>>& names);

  // Camera Raw settings (crs:), media management (xmpMM:) and dc:format.
  void deleteAdobeCameraRawSettings();
  void deleteTiffMetadata();
  void deleteIptcMetadata();
  // tiff:DateTime, exif:SubSecTime, photoshop:DateCreated, xmp:CreateDate, xmp:ModifyDate,
  // exif:DateTimeOriginal, exif:SubSecTimeOriginal, exif:DateTimeDigitized,
  // exif:SubSecTimeDigitized.
  void deleteDateTimeInfo();
  void removeExifFromXMP();  // tiff:, exif:, exifEX:
  void removeIptcFromXMP();  // Iptc4xmpCore:, Iptc4xmpExt:

  // One UTF-8 packet in compact form with its wrapper.
  std::optional<std::vector<uint8_t>> serializeXmpToData() const;
  // The EXIF block (a little-endian TIFF stream) and the IPTC-IIM block; none when empty.
  std::optional<std::vector<uint8_t>> serializeExifToData() const;
  std::optional<std::vector<uint8_t>> serializeIptcToData() const;

  // Diagnostics to the standard output.
  void printTiffFields() const;
  void printIptcFields() const;
  void printExifFields() const;

 private:
  QVXMPExporter() = default;

  void setDate(const char* primaryNs, const char* primary, const char* mirrorNs, const char* mirror,
               std::optional<std::string_view> dateTime, std::optional<std::string_view> subSecs);
  void setSensitivity(const char* name, uint32_t value);
  // Removes the namespace's top-level properties one by one; false when it cannot be walked.
  bool deleteTopLevelProperties(const char* ns);
  void printTopLevelPaths(const char* ns) const;

  XmpMeta metadata_;
  // Declared before the file so that the file is closed before the bytes it reads are removed.
  std::unique_ptr<MemoryFile> tiffData_;
  std::unique_ptr<XmpFile> file_;
};

// The XMP date text of an EXIF date text and its sub-second digits, as the date setters write
// it; none when the date text is not 19 characters long. The sub-seconds count as a fraction
// of a second: only their first nine digits (nanoseconds) are read.
std::optional<std::string> xmpDateFromExif(std::optional<std::string_view> dateTime,
                                              std::optional<std::string_view> subSecs);
