#pragma once

#include <cstdint>

#include "export/export_formats.h"
#include "export/export_geometry.h"

// The size options of an export (the export panel's and a batch recipe's) and the output size
// they give.
struct ExportScaleOptions {
  float resolution = 72.0f;
  int32_t resolutionUnits = 0;  // 0 per inch, 1 per centimetre, 2 per millimetre
  QVScaleToOption scaleToOption = kScaleToPercentage;
  float scaleToPercent = 100.0f;
  float scaleToMax = 3000.0f;
  int32_t scaleToMaxUnits = kScaleUnitPixels;
  float scaleToWidth = 3000.0f, scaleToHeight = 2000.0f;
  int32_t scaleToUnits = kScaleUnitPixels;

  bool operator==(const ExportScaleOptions&) const = default;
};

// The resolution in pixels per inch, centimetre and millimetre; 72 per inch when the value
// is not above 0 or not finite.
float exportPixelsPerInch(float resolution, int32_t units);
float exportPixelsPerCM(float resolution, int32_t units);
float exportPixelsPerMM(float resolution, int32_t units);

// Pixels per size unit (0 pixels, 1 inches, 2 cm, 3 mm) at the resolution; -1 out of range.
double pixelsPerUnit(const ExportScaleOptions& options, int32_t unit);

// The output pixel size for a source of `in` pixels; a unit or option out of range gives `in`.
QVSize outputSizeForExportOptions(const ExportScaleOptions& options, QVSize in);

// The pixels an export renders before scaling: the rotated image, or the crop clipped to it
// when `crop` is given and has a positive area inside it.
QVSize exportSourceSize(QVSize rotated, const ExportCrop* crop);
class QVSettings;
// The same for the crop of `settings` when they apply it.
QVSize exportSourceSize(QVSize rotated, const QVSettings& settings);

class QVJobQueueItem;

// How an export job writes its file, as the panel and the recipes give it. `apply` also sets
// what every export writes alike: little-endian TIFF, the profile embedded, no thumbnail.
struct ExportJobFormat {
  QVExportFileType fileType = kExportTiff;
  int32_t jpegQuality = 1024;
  int32_t tiffCompression = 1;
  int32_t pngFilter = -1, pngInterlace = 0;
  QVBitDepthType depth = kBitDepth16;
  bool embedEXIF = true, embedIPTC = true;
  void apply(QVJobQueueItem& job) const;
};
