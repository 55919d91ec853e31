#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The vocabulary every export speaks: output formats in the export panel's menu order and the
// codes that travel with an export job.

// Four ASCII characters packed with the first one in the most significant byte.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// QVExportFileType: the output format of a job, a recipe and the writer dispatch.
using QVExportFileType = uint32_t;
inline constexpr QVExportFileType kExportJxlLossless = fourCharCode("jxls");
inline constexpr QVExportFileType kExportJxlNearLossless = fourCharCode("jxln");
inline constexpr QVExportFileType kExportJxlLossy = fourCharCode("jxly");
inline constexpr QVExportFileType kExportTiff = fourCharCode("TIFF");
inline constexpr QVExportFileType kExportJpegSmaller = fourCharCode("jpgi");
inline constexpr QVExportFileType kExportJpegFaster = fourCharCode("JPEG");
inline constexpr QVExportFileType kExportJpeg2000 = fourCharCode("jp2 ");
inline constexpr QVExportFileType kExportPng = fourCharCode("PNGf");
inline constexpr QVExportFileType kExportPhotoshop = fourCharCode("8BPS");
inline constexpr QVExportFileType kExportPhotoshopLarge = fourCharCode("PSBf");
inline constexpr QVExportFileType kExportHeic = fourCharCode("heic");

// QVBitDepthType: 1 asks for 16 bits per channel (48-bit RGB pixels reach the writer); every
// other value means 8 bits (32-bit pixels, an opaque alpha byte first).
using QVBitDepthType = int32_t;
inline constexpr QVBitDepthType kBitDepth8 = 0;
inline constexpr QVBitDepthType kBitDepth16 = 1;

// QVScaleQuality: how job processing resamples; codes outside this list act as 0.
using QVScaleQuality = int32_t;
inline constexpr QVScaleQuality kScalePlain = 0;
inline constexpr QVScaleQuality kScalePlainHighQuality = 10;
inline constexpr QVScaleQuality kScaleLanczosJincMitchell = 20;
inline constexpr QVScaleQuality kScaleBlackmanJinc = 30;
inline constexpr QVScaleQuality kScaleRobidouxSharpened = 40;
inline constexpr QVScaleQuality kScaleBlackman4Sharpened = 50;
inline constexpr QVScaleQuality kScaleBSpline = 75;
inline constexpr QVScaleQuality kScaleMitchell = 80;
inline constexpr QVScaleQuality kScaleJinc3 = 83;
inline constexpr QVScaleQuality kScaleLanczos2 = 85;
inline constexpr QVScaleQuality kScaleLanczos3 = 90;
inline constexpr QVScaleQuality kScaleBlackman4 = 93;
inline constexpr QVScaleQuality kScaleLanczos5 = 95;
inline constexpr QVScaleQuality kScaleBlackman8 = 98;
inline constexpr QVScaleQuality kScaleCosine3 = 100;

// QVScaleToOption: the rule that turns a recipe's or the panel's size settings into an output
// size, and the unit of those settings.
using QVScaleToOption = int32_t;
inline constexpr QVScaleToOption kScaleToPercentage = 0;
inline constexpr QVScaleToOption kScaleToLongSide = 1;
inline constexpr QVScaleToOption kScaleToShortSide = 2;
inline constexpr QVScaleToOption kScaleToWidthAndHeight = 3;
inline constexpr QVScaleToOption kScaleToFitWhenLarger = 4;
inline constexpr QVScaleToOption kScaleToFit = 5;

inline constexpr int32_t kScaleUnitPixels = 0;
inline constexpr int32_t kScaleUnitInches = 1;
inline constexpr int32_t kScaleUnitCentimetres = 2;
inline constexpr int32_t kScaleUnitMillimetres = 3;

// A size in pixels (width, height); also the size type of the geometry helpers.
struct QVSize {
  double width = 0;
  double height = 0;
  bool operator==(const QVSize&) const = default;
};

// One output format of the export panel's menu.
class ExporterObject {
 public:
  std::shared_ptr<ExporterObject> copyWithZone() const;

  const std::string& description() const { return description_; }
  void setDescription(const std::string& text) { description_ = text; }
  const std::string& extension() const { return extension_; }
  void setExtension(const std::string& text) { extension_ = text; }
  const std::string& mimeType() const { return mime_type_; }
  void setMIMEType(const std::string& text) { mime_type_ = text; }
  QVExportFileType fileType() const { return file_type_; }
  void setFileType(QVExportFileType type) { file_type_ = type; }
  bool hasOptions() const { return has_options_; }
  void setHasOptions(bool value) { has_options_ = value; }
  bool supports16bitChannels() const { return supports_16bit_channels_; }
  void setSupports16bitChannels(bool value) { supports_16bit_channels_ = value; }
  bool supportsEXIF() const { return supports_exif_; }
  void setSupportsEXIF(bool value) { supports_exif_ = value; }
  bool supportsICCProfile() const { return supports_icc_profile_; }
  void setSupportsICCProfile(bool value) { supports_icc_profile_ = value; }
  bool supportsThumbnail() const { return supports_thumbnail_; }
  void setSupportsThumbnail(bool value) { supports_thumbnail_ = value; }

 private:
  std::string description_;
  std::string extension_;
  std::string mime_type_;
  QVExportFileType file_type_ = 0;
  bool has_options_ = false;
  bool supports_16bit_channels_ = false;
  bool supports_exif_ = false;
  bool supports_icc_profile_ = false;
  bool supports_thumbnail_ = false;
};

// The output formats in menu order; a row's index is the export panel's format index. Built
// once, never changed.
class ExporterArray {
 public:
  static ExporterArray& sharedExporterArray();

  const std::vector<std::shared_ptr<const ExporterObject>>& exporterArray() const { return rows_; }

  ExporterArray(const ExporterArray&) = delete;
  ExporterArray& operator=(const ExporterArray&) = delete;

 private:
  ExporterArray();

  std::vector<std::shared_ptr<const ExporterObject>> rows_;
};
