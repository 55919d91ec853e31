#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tiff_builder.h"

// Kit-made 3FR files: TIFF with the DNG colour tags but no DNG version, one strip of 16-bit
// RGGB samples, a crop inside the stored image and an as-shot neutral.
namespace hasselblad_fixtures {

using test_support::ByteOrder;
using test_support::SRational;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using test_support::URational;

struct FffSpec {
  ByteOrder order = ByteOrder::little;
  int32_t width = 64;
  int32_t height = 48;
  std::string unique_model = "Hasselblad H3D";
  int64_t white = 16383;
  int64_t crop_origin = 2;  // both axes
  int64_t crop_width = 58;
  int64_t crop_height = 42;
};

inline std::vector<uint16_t> fff_samples(const FffSpec& spec) {
  return test_support::scattered_samples(size_t(spec.width) * size_t(spec.height), 9);
}

inline std::vector<uint8_t> write_3fr(const FffSpec& spec, const std::vector<uint16_t>& samples) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Hasselblad");
  ifd.set_ascii(TiffTag::kModel, "Hasselblad H3D");
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  test_support::set_cfa16_image(ifd, spec.width, spec.height);
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {spec.height});
  ifd.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  ifd.set(TiffTag::kCfaPattern, TiffType::u8, {0, 1, 1, 2});
  ifd.set_ascii(TiffTag::kUniqueCameraModel, spec.unique_model);
  ifd.set(TiffTag::kWhiteLevel, TiffType::u32, {spec.white});
  ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {spec.crop_origin, spec.crop_origin});
  ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {spec.crop_width, spec.crop_height});
  ifd.set_srationals(TiffTag::kColorMatrix1, {{9000, 10000}, {-2000, 10000}, {-500, 10000},
                                              {-4000, 10000}, {12000, 10000}, {2000, 10000},
                                              {-500, 10000}, {1500, 10000}, {6000, 10000}});
  ifd.set_rationals(TiffTag::kAsShotNeutral, {{1, 2}, {1, 1}, {4, 5}});
  ifd.set_strips({test_support::sample_bytes(spec.order, samples)});
  return tiff.bytes();
}

}  // namespace hasselblad_fixtures
