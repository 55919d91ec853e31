// A TIFF the reader does not decode is refused for what it is: a valid form no decoder here
// reads is named, and only a layout that contradicts itself is called damaged.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tiff_builder.h"

namespace tiff_refusal_reasons_test {

using test_support::TiffIfd;
using test_support::TiffType;

struct Layout {
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t samples = 3;
  uint16_t bits = 8;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t inkset = INKSET_CMYK;
};

// An 8 x 4 image of the layout in one strip of the bytes its rows need.
std::vector<uint8_t> tiff_of(const Layout& layout) {
  constexpr int64_t kWidth = 8, kHeight = 4;
  test_support::TiffBuilder builder;
  TiffIfd& image = builder.add_ifd();
  image.set(TiffTag::kImageWidth, TiffType::u32, {kWidth});
  image.set(TiffTag::kImageLength, TiffType::u32, {kHeight});
  image.set(TiffTag::kBitsPerSample, TiffType::u16,
            std::vector<int64_t>(layout.samples, layout.bits));
  image.set(TiffTag::kCompression, TiffType::u16, {layout.compression});
  image.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {layout.photometric});
  image.set(TiffTag::kSamplesPerPixel, TiffType::u16, {layout.samples});
  image.set(TiffTag::kRowsPerStrip, TiffType::u32, {kHeight});
  image.set(TiffTag::kSampleFormat, TiffType::u16,
            std::vector<int64_t>(layout.samples, layout.format));
  if (layout.inkset != INKSET_CMYK) image.set(TIFFTAG_INKSET, TiffType::u16, {layout.inkset});
  const uint64_t row = (kWidth * layout.samples * layout.bits + 7) / 8;
  image.set_strips({std::vector<uint8_t>(row * kHeight, 0x5A)});
  return builder.bytes();
}

TEST(TiffRefusalReasons, ValidFormsAreNamedAndOnlyContradictionsAreDamage) {
  const struct {
    std::string name;
    Layout layout;
    const char* form;  // null: damaged
  } cases[] = {
      {"signed", {.bits = 16, .format = SAMPLEFORMAT_INT}, "a TIFF file of signed integer samples"},
      {"12-bit", {.bits = 12}, "a TIFF file of 12-bit samples"},
      {"32-bit integers",
       {.photometric = PHOTOMETRIC_MINISBLACK, .samples = 1, .bits = 32},
       "a TIFF file of 32-bit samples"},
      {"complex",
       {.bits = 32, .format = SAMPLEFORMAT_COMPLEXINT},
       "a TIFF file of complex samples"},
      {"24-bit floats",
       {.bits = 24, .format = SAMPLEFORMAT_IEEEFP},
       "a TIFF file of 24-bit floating-point samples"},
      {"float CMYK",
       {.photometric = PHOTOMETRIC_SEPARATED,
        .samples = 4,
        .bits = 32,
        .format = SAMPLEFORMAT_IEEEFP},
       "a TIFF file of floating-point samples in a colour space other than RGB or grey"},
      {"multi-ink",
       {.photometric = PHOTOMETRIC_SEPARATED, .samples = 4, .inkset = INKSET_MULTIINK},
       "a TIFF file of inks other than CMYK"},
      {"mask",
       {.photometric = PHOTOMETRIC_MASK, .samples = 1, .bits = 1},
       "a TIFF file holding a transparency mask"},
      {"colour filter array",
       {.photometric = 32803, .samples = 1, .bits = 16},
       "a TIFF file of colour-filter-array samples"},
      {"unknown colours",
       {.photometric = 777, .samples = 1},
       "a TIFF file of a colour interpretation this program does not know"},
      {"JPEG XL coded", {.compression = 50002}, "a TIFF file of JPEG XL-coded data"},
      {"RGB of one sample", {.samples = 1}, nullptr},
      {"CMYK of two inks", {.photometric = PHOTOMETRIC_SEPARATED, .samples = 2}, nullptr},
      {"LogLuv uncoded", {.photometric = PHOTOMETRIC_LOGLUV, .bits = 16}, nullptr},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "form.tif";
    test_support::write_file_bytes(path, tiff_of(c.layout));
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, ImageSourceType::kTIFF);
    EXPECT_FALSE(refusal->truncated);
    if (c.form == nullptr) {
      EXPECT_EQ(refusal->defect, ImageSourceDefect::kHeaderOutOfRange);
      continue;
    }
    EXPECT_EQ(refusal->defect, ImageSourceDefect::kFormNotDecoded);
    ASSERT_NE(refusal->undecoded_form, nullptr);
    EXPECT_STREQ(refusal->undecoded_form, c.form);
  }
}

}  // namespace tiff_refusal_reasons_test
