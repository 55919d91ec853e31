#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/base/export_scale.h"
#include "export/export_formats.h"

// Every export option the export panel and the batch window show, in the controls' own terms:
// popup tags, the quality slider's value, the colour-space popup's item, the fields' numbers.
// The options run in the order a user sets them: a unit before the sizes it converts, the
// creator box before its code.
enum class ExportOption : uint8_t {
  Format,
  Depth,
  JpegQuality,
  TiffCompression,
  TiffLittleEndian,
  PngFilter,
  PngInterlace,
  ColorSpace,
  EmbedProfile,
  EmbedEXIF,
  EmbedIPTC,
  EmbedThumbnail,
  UseCreator,
  CreatorCode,
  TagNames,
  TagNamesInXMP,
  ResolutionUnits,
  Resolution,
  ScaleTo,
  ScalePercent,
  ScaleToMaxUnits,
  ScaleToMax,
  ScaleToUnits,
  ScaleToWidth,
  ScaleToHeight,
  ScaleQuality,
};
inline constexpr size_t kExportOptionCount = size_t(ExportOption::ScaleQuality) + 1;

struct ExportOptionValues {
  int format = 0;  // the format popup's tag
  QVBitDepthType depth = kBitDepth16;
  int jpegQuality = 100;  // 0..100
  int32_t tiffCompression = 1;
  bool tiffLittleEndian = false;
  int32_t pngFilter = -1, pngInterlace = 0;
  // The colour-space popup's item: its tag and title (a listed profile has tag 0).
  int32_t colorSpaceTag = 0;
  std::string colorSpaceTitle;
  bool embedProfile = false, embedEXIF = false, embedIPTC = false, embedThumbnail = false;
  bool useCreator = false;
  std::string creatorCode;
  std::vector<std::string> tagNames;
  bool tagNamesInXMP = false;
  ExportScaleOptions scale;
  QVScaleQuality scaleQuality = kScalePlain;

  bool operator==(const ExportOptionValues&) const = default;
};

// What the current format and depth allow: the format's options page and the items and boxes
// offered.
struct ExportOptionLimits {
  int formatPage = 0;  // 0 none, 1 quality, 2 TIFF, 3 PNG
  bool sixteenBit = true;
  bool compressedTiff = true;
  bool metadata = true;
  bool thumbnail = true;
  bool tagNames = true;  // the tag field and its XMP box
};
