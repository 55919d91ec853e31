#pragma once

#include <string_view>

#include "tests/support/tiff_builder.h"

namespace test_support {

// The first IFD of a kit-made camera raw file: a reduced-resolution 2 x 2 RGB preview and the
// camera's make and model. The raw image and the maker's data hang below it.
inline TiffIfd& add_raw_preview_ifd(TiffBuilder& tiff, std::string_view make,
                                    std::string_view model) {
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kNewSubfileType, TiffType::u32, {1});
  ifd0.set(TiffTag::kImageWidth, TiffType::u16, {2});
  ifd0.set(TiffTag::kImageLength, TiffType::u16, {2});
  ifd0.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  ifd0.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd0.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  ifd0.set_ascii(TiffTag::kMake, make);
  ifd0.set_ascii(TiffTag::kModel, model);
  ifd0.set_strips({std::vector<uint8_t>(12, 0x40)});
  return ifd0;
}

}  // namespace test_support
