/*
 * Turns the size options of an export into pixel dimensions, and copies the options for writing a
 * file onto a job. Sizes given in inches, centimetres or millimetres go through pixelsPerUnit,
 * which depends on the resolution; exportSourceSize gives the source size to scale. Results stay
 * fractional, as nothing here rounds them.
 */
#include "app/base/export_scale.h"

#include <algorithm>
#include <cmath>

#include "export/job_queue_item.h"
#include "settings/qv_settings.h"

namespace {

constexpr float kInchesPerCM = 0.3937007784843445f;
constexpr float kInchesPerMM = 0.03937007859349251f;
constexpr float kDefaultPixelsPerInch = 72.0f;

// r × factor, or the default 72 pixels per inch in the same unit when that is not positive or
// not finite: a resolution of no number, read from a damaged file, would size every output
// at no number of pixels.
float resolutionIn(float r, int32_t units, const float (&factors)[3], float fallback) {
  // A unit outside 0 to 2 is read as per inch, which also keeps the index inside the array.
  const float factor = units >= 0 && units <= 2 ? factors[units] : factors[0];
  const float product = r * factor;
  return std::isfinite(product) && product > 0.0f ? product : fallback;
}

}  // namespace

float exportPixelsPerInch(float resolution, int32_t units) {
  static constexpr float kFactors[3] = {1.0f, 2.54f, 25.4f};
  return resolutionIn(resolution, units, kFactors, kDefaultPixelsPerInch);
}

float exportPixelsPerCM(float resolution, int32_t units) {
  // 300 per inch becomes 300 × 0.3937 = 118.11 per centimetre; 11.811 per millimetre gives the
  // same through the factor 10.
  static constexpr float kFactors[3] = {kInchesPerCM, 1.0f, 10.0f};
  return resolutionIn(resolution, units, kFactors, kDefaultPixelsPerInch * kInchesPerCM);
}

float exportPixelsPerMM(float resolution, int32_t units) {
  static constexpr float kFactors[3] = {kInchesPerMM, 0.1f, 1.0f};
  return resolutionIn(resolution, units, kFactors, kDefaultPixelsPerInch * kInchesPerMM);
}

double pixelsPerUnit(const ExportScaleOptions& f, int32_t unit) {
  switch (unit) {
    case kScaleUnitPixels:
      return 1.0;
    case kScaleUnitInches:
      return exportPixelsPerInch(f.resolution, f.resolutionUnits);
    case kScaleUnitCentimetres:
      return exportPixelsPerCM(f.resolution, f.resolutionUnits);
    case kScaleUnitMillimetres:
      return exportPixelsPerMM(f.resolution, f.resolutionUnits);
    default:
      // The fallback keeps resolutions above 0, so a negative value can only mean a bad unit.
      return -1.0;
  }
}

QVSize outputSizeForExportOptions(const ExportScaleOptions& f, QVSize in) {
  const auto perUnit = [&f](int32_t unit) { return pixelsPerUnit(f, unit); };
  const auto scaled = [&in](double factor) { return QVSize{in.width * factor, in.height * factor}; };
  const int32_t option = f.scaleToOption;
  if (option == kScaleToPercentage)
    return scaled(f.scaleToPercent == 0.0f ? 1.0 : f.scaleToPercent / 100.0);
  // A 6000 × 4000 source with a long side of 3000 pixels gets the factor 3000 / 6000 = 0.5 and
  // becomes 3000 × 2000.
  if (option == kScaleToLongSide || option == kScaleToShortSide) {
    const double unit = perUnit(f.scaleToMaxUnits);
    if (unit < 0) return in;
    const double side =
        option == kScaleToLongSide ? std::max(in.width, in.height) : std::min(in.width, in.height);
    return scaled(f.scaleToMax * unit / side);
  }
  // Relies on the numeric order of the option values: the box options must lie between these two.
  if (option < kScaleToWidthAndHeight || option > kScaleToFit) return in;
  const double unit = perUnit(f.scaleToUnits);
  if (unit < 0) return in;
  const QVSize box{f.scaleToWidth * unit, f.scaleToHeight * unit};
  if (option == kScaleToWidthAndHeight) return box;
  if (option == kScaleToFitWhenLarger && box.width >= in.width && box.height >= in.height)
    return in;
  const double rw = box.width / in.width, rh = box.height / in.height;
  // The smaller ratio is the tighter limit. A 6000 × 3000 source in a 3000 × 2000 box has rw 0.5
  // and rh 0.667, so it becomes 3000 × 1500. The limiting side is copied from the box, so it
  // matches exactly.
  if (rw > rh) return {in.width * rh, box.height};
  return {box.width, in.height * rw};
}

QVSize exportSourceSize(QVSize rotated, const ExportCrop* crop) {
  if (crop == nullptr) return rotated;
  // With x 5000 and width 2000 in an image 6000 wide, 1000 pixels remain.
  const double w = crop->x + crop->width > rotated.width ? rotated.width - crop->x : crop->width;
  const double h =
      crop->y + crop->height > rotated.height ? rotated.height - crop->y : crop->height;
  // A crop that starts at or past the right or bottom edge leaves a side of 0 or less.
  return w > 0 && h > 0 ? QVSize{w, h} : rotated;
}

QVSize exportSourceSize(QVSize rotated, const QVSettings& settings) {
  const QVRect r = settings.cropRect();
  const ExportCrop crop{r.x, r.y, r.width, r.height};
  return exportSourceSize(rotated, settings.applyCrop() ? &crop : nullptr);
}

void ExportJobFormat::apply(QVJobQueueItem& job) const {
  job.setFileType(fileType);
  job.setJpegQuality(jpegQuality);
  job.setTiffCompressionType(tiffCompression);
  job.setTiffLittleEndian(true);
  job.setPngFilterType(pngFilter);
  job.setPngInterlaceType(pngInterlace);
  job.setBitDepthType(depth);
  job.setEmbedProfile(true);
  job.setEmbedEXIF(embedEXIF);
  job.setEmbedIPTC(embedIPTC);
  job.setEmbedThumbnail(false);
  job.setCreatorCode(0);
}
