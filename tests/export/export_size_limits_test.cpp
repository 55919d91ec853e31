/*
 * Runs a table of file types and image sizes through the export size check and compares the full
 * text of each refusal. The text is part of the expectation, so a change of wording, limit or
 * digit grouping has to be made in the table too.
 */
#include "export/export_size_limits.h"

#include <gtest/gtest.h>

namespace {

struct LimitCase {
  QVExportFileType type;
  int64_t width, height;
  const char* refusal;  // null: the image fits
};

// Each format at its limit and one pixel past it, sides and pixel counts alike.
TEST(ExportSizeLimits, EachFormatRefusesOnePixelPastItsLimitAndNamesIt) {
  // A JPEG XL side may be 2^30, and g x 1024 is 2^40 pixels, exactly the limit on the count. One
  // more row breaks the count alone, and g + 1 by 1 breaks the side alone.
  const int64_t g = int64_t{1} << 30;
  // For Photoshop, 32,000 is too large for PSD but fits PSB, so the refusal points to PSB. At
  // 300,001 neither would do and the hint is dropped.
  const LimitCase cases[] = {
      {kExportJpegFaster, 65500, 65500, nullptr},
      {kExportJpegFaster, 65501, 16,
       "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is 65,501 "
       "x 16."},
      {kExportJpegSmaller, 16, 70000,
       "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is 16 x "
       "70,000."},
      {kExportPng, 1000000, 1000000, nullptr},
      {kExportPng, 1000001, 2,
       "Image file export failed: PNG holds at most 1,000,000 pixels a side; this image is "
       "1,000,001 x 2."},
      {kExportHeic, 16888, 16888, nullptr},
      {kExportHeic, 16888, 16889,
       "Image file export failed: HEIC holds at most 16,888 pixels a side; this image is 16,888 "
       "x 16,889."},
      {kExportPhotoshop, 30000, 30000, nullptr},
      {kExportPhotoshop, 32000, 32000,
       "Image file export failed: Photoshop (PSD) holds at most 30,000 pixels a side; this image "
       "is 32,000 x 32,000; Photoshop Large (PSB) holds up to 300,000 pixels a side."},
      {kExportPhotoshop, 300001, 1,
       "Image file export failed: Photoshop (PSD) holds at most 30,000 pixels a side; this image "
       "is 300,001 x 1."},
      {kExportPhotoshopLarge, 300000, 300000, nullptr},
      {kExportPhotoshopLarge, 300001, 1,
       "Image file export failed: Photoshop Large (PSB) holds at most 300,000 pixels a side; "
       "this image is 300,001 x 1."},
      {kExportJpeg2000, 32768, 32768, nullptr},
      {kExportJpeg2000, 32768, 32769,
       "Image file export failed: JPEG 2000 holds at most 1,073,741,824 pixels; this image is "
       "32,768 x 32,769 (1,073,774,592 pixels)."},
      {kExportJxlLossless, g, 1024, nullptr},
      {kExportJxlLossy, g + 1, 1,
       "Image file export failed: JPEG XL holds at most 1,073,741,824 pixels a side; this image "
       "is 1,073,741,825 x 1."},
      {kExportJxlNearLossless, g, 1025,
       "Image file export failed: JPEG XL holds at most 1,099,511,627,776 pixels; this image is "
       "1,073,741,824 x 1,025 (1,100,585,369,600 pixels)."},
      {kExportTiff, 4294967295, 1, nullptr},
      {kExportTiff, 1, 4294967296,
       "Image file export failed: TIFF holds at most 4,294,967,295 pixels a side; this image is "
       "1 x 4,294,967,296."},
      // No writer: the export itself says so.
      {fourCharCode("PICT"), 100000000, 1, nullptr},
  };
  for (const LimitCase& c : cases) {
    const std::optional<std::string> refusal = exportSizeRefusal(c.type, c.width, c.height);
    if (c.refusal == nullptr) {
      // The message, which dereferences refusal, is evaluated only if the expectation fails, and
      // then refusal holds a text.
      EXPECT_FALSE(refusal) << c.type << " " << c.width << " x " << c.height << ": " << *refusal;
    } else {
      // A missing refusal is compared as "<fits>", which fails with a readable message instead of
      // dereferencing an empty optional.
      EXPECT_EQ(refusal.value_or("<fits>"), c.refusal);
    }
  }
}

}  // namespace
