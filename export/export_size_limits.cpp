#include "export/export_size_limits.h"

#include "export/jpeg_writer.h"
#include "export/jxl_writer.h"
#include "export/png_writer.h"
#include "export/psd_writer.h"
#include "export/tiff_writer.h"
#include "platform/foundation/grouped_digits.h"
#include "platform/imageio/heic_encoder.h"
#include "platform/imageio/jp2_encoder.h"

namespace {

// JPEG 2000's limit is the encoder's pixel count; its codestream's sides are 32-bit.
constexpr int64_t kJpeg2000MaxSide = UINT32_MAX;

struct ExportSizeLimit {
  QVExportFileType type;
  const char* format;           // as the refusal names it
  int64_t max_side;             // pixels, for width and height alike
  int64_t max_pixels = 0;       // width x height; 0 when the sides are the only limit
  QVExportFileType larger = 0;  // the larger form of the same format
};

constexpr ExportSizeLimit kLimits[] = {
    {kExportJxlLossless, "JPEG XL", kJxlMaxSide, kJxlMaxPixels},
    {kExportJxlNearLossless, "JPEG XL", kJxlMaxSide, kJxlMaxPixels},
    {kExportJxlLossy, "JPEG XL", kJxlMaxSide, kJxlMaxPixels},
    {kExportTiff, "TIFF", kTiffMaxSide},
    {kExportJpegSmaller, "JPEG", kJpegMaxSide},
    {kExportJpegFaster, "JPEG", kJpegMaxSide},
    {kExportJpeg2000, "JPEG 2000", kJpeg2000MaxSide, kJpeg2000MaxPixels},
    {kExportPng, "PNG", kPngMaxSide},
    {kExportPhotoshop, "Photoshop (PSD)", kMaxPsdSide, 0, kExportPhotoshopLarge},
    {kExportPhotoshopLarge, "Photoshop Large (PSB)", kMaxPsbSide},
    {kExportHeic, "HEIC", kHeicMaxSide},
};

const ExportSizeLimit* limitOf(QVExportFileType type) {
  for (const ExportSizeLimit& limit : kLimits) {
    if (limit.type == type) return &limit;
  }
  return nullptr;
}

bool fits(const ExportSizeLimit& limit, int64_t width, int64_t height) {
  return width <= limit.max_side && height <= limit.max_side &&
         (limit.max_pixels == 0 || width <= limit.max_pixels / height);
}

std::string sizeText(int64_t width, int64_t height) {
  return groupedDigits(static_cast<uint64_t>(width)) + " x " +
         groupedDigits(static_cast<uint64_t>(height));
}

}  // namespace

std::optional<std::string> exportSizeRefusal(QVExportFileType type, int64_t width, int64_t height) {
  const ExportSizeLimit* limit = limitOf(type);
  if (limit == nullptr || width <= 0 || height <= 0 || fits(*limit, width, height)) {
    return std::nullopt;
  }
  std::string text = "Image file export failed: ";
  text += limit->format;
  if (width > limit->max_side || height > limit->max_side) {
    text += " holds at most " + groupedDigits(static_cast<uint64_t>(limit->max_side)) +
            " pixels a side; this image is " + sizeText(width, height);
  } else {
    // Both sides are within 32 bits here.
    const auto pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    text += " holds at most " + groupedDigits(static_cast<uint64_t>(limit->max_pixels)) +
            " pixels; this image is " + sizeText(width, height) + " (" + groupedDigits(pixels) +
            " pixels)";
  }
  const ExportSizeLimit* larger = limitOf(limit->larger);
  if (larger != nullptr && fits(*larger, width, height)) {
    text += std::string("; ") + larger->format + " holds up to " +
            groupedDigits(static_cast<uint64_t>(larger->max_side)) + " pixels a side";
  }
  return text + ".";
}
