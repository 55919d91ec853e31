#include "export/export_formats.h"

namespace {

struct FormatRow {
  const char* description;
  const char* extension;
  const char* mime_type;
  QVExportFileType file_type;
  int has_options;  // the flags as the format table lists them, 1 = yes
  int supports_16bit_channels;
  int supports_exif;
  int supports_thumbnail;
  int supports_icc_profile;
};

constexpr FormatRow kFormatRows[] = {
    {"JPEG XL Lossless", "jxl", "image/jxl", kExportJxlLossless, 0, 1, 1, 0, 1},
    {"JPEG XL Near Lossless", "jxl", "image/jxl", kExportJxlNearLossless, 0, 1, 1, 0, 1},
    {"JPEG XL Lossy", "jxl", "image/jxl", kExportJxlLossy, 1, 1, 1, 0, 1},
    {"TIFF", "tif", "image/tiff", kExportTiff, 1, 1, 1, 1, 1},
    {"JPEG (smaller)", "jpg", "image/jpeg", kExportJpegSmaller, 1, 0, 1, 1, 1},
    {"JPEG (faster)", "jpg", "image/jpeg", kExportJpegFaster, 1, 0, 1, 1, 1},
    {"JPEG 2000", "jp2", "image/jpeg2000-image", kExportJpeg2000, 1, 0, 0, 0, 0},
    {"PNG", "png", "image/png", kExportPng, 1, 1, 1, 0, 1},
    {"Photoshop", "psd", "image/x-photoshop", kExportPhotoshop, 1, 1, 1, 0, 1},
    {"Photoshop Large (PSB)", "psb", "image/x-photoshop", kExportPhotoshopLarge, 1, 1, 1, 0, 1},
    {"HEIC", "heic", "image/heic", kExportHeic, 1, 0, 1, 1, 1},
};

}  // namespace

std::shared_ptr<ExporterObject> ExporterObject::copyWithZone() const {
  auto copy = std::make_shared<ExporterObject>();
  copy->setDescription(description());
  copy->setExtension(extension());
  copy->setMIMEType(mimeType());
  copy->setFileType(fileType());
  copy->setHasOptions(hasOptions());
  copy->setSupports16bitChannels(supports16bitChannels());
  copy->setSupportsEXIF(supportsEXIF());
  copy->setSupportsICCProfile(supportsICCProfile());
  copy->setSupportsThumbnail(supportsThumbnail());
  return copy;
}

ExporterArray::ExporterArray() {
  for (const FormatRow& row : kFormatRows) {
    auto object = std::make_shared<ExporterObject>();
    object->setDescription(row.description);
    object->setExtension(row.extension);
    object->setMIMEType(row.mime_type);
    object->setFileType(row.file_type);
    object->setHasOptions(row.has_options != 0);
    object->setSupports16bitChannels(row.supports_16bit_channels != 0);
    object->setSupportsEXIF(row.supports_exif != 0);
    object->setSupportsThumbnail(row.supports_thumbnail != 0);
    object->setSupportsICCProfile(row.supports_icc_profile != 0);
    rows_.push_back(std::move(object));
  }
}

ExporterArray& ExporterArray::sharedExporterArray() {
  static ExporterArray instance;  // made under the initialisation lock on first call
  return instance;
}
