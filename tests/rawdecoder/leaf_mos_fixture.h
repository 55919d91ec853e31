#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

// Kit-made Leaf MOS files: one IFD whose single tile holds the 16-bit samples (or their
// lossless-JPEG stream, compression 99), and the MOS
// metadata list of tag 0x8606 (named entries in the file's byte order, one holding a nested
// list).
namespace leaf_fixtures {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

struct MosEntry {
  std::string name;
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// A list of entries: magic, four unused bytes, the 40-byte name, the size and the data.
inline std::vector<uint8_t> mos_list(ByteOrder order, const std::vector<MosEntry>& entries) {
  std::vector<uint8_t> out;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(uint8_t(v >> (order == ByteOrder::little ? 8 * i : 8 * (3 - i))));
    }
  };
  for (const MosEntry& e : entries) {
    put32(0x504B5453);
    put32(0);
    std::string name = e.name;
    name.resize(40, '\0');
    out.insert(out.end(), name.begin(), name.end());
    put32(uint32_t(e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

struct MosSpec {
  ByteOrder order = ByteOrder::little;
  int32_t width = 64;
  int32_t height = 48;
  int back_type = 13;  // "Aptus 75"
  std::string mosaic = "1\n0\n0\n0\n";
  int32_t raw_angle = 0;
  int32_t image_angle = 90;  // given inside a nested list
  std::string tone_count = "3";
  std::string tones = "0 0\n2048 3000\n16383 16383\n";
  std::string xmp;  // an XMP packet in tag 700 when not empty
  bool lossless_jpeg = false;
  // 3: an RGB back without a colour filter, whose tile holds bands of 32 rows of each colour.
  int planes = 1;
};

constexpr int kRgbBandRows = 32;

constexpr uint16_t kLeafJpegCompression = 99;
constexpr int kLeafJpegPrecision = 14;

// One sample a site, or red, green and blue a pixel for an RGB back.
inline std::vector<uint16_t> mos_samples(const MosSpec& spec) {
  return test_support::scattered_samples(
      size_t(spec.width) * size_t(spec.height) * size_t(spec.planes), 7);
}

// An RGB back's pixels as its bands store them: each band of 32 rows holds the rows' red, then
// their green, then their blue.
inline std::vector<uint16_t> rgb_bands(const MosSpec& spec, const std::vector<uint16_t>& pixels) {
  std::vector<uint16_t> stored;
  const size_t width = size_t(spec.width);
  for (size_t band = 0; band < size_t(spec.height / kRgbBandRows); ++band) {
    for (size_t k = 0; k < 3; ++k) {
      for (size_t j = 0; j < size_t(kRgbBandRows); ++j) {
        const size_t row = band * kRgbBandRows + j;
        for (size_t x = 0; x < width; ++x) stored.push_back(pixels[(row * width + x) * 3 + k]);
      }
    }
  }
  return stored;
}

inline std::vector<uint8_t> write_mos(const MosSpec& spec, const std::vector<uint16_t>& samples) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd = tiff.add_ifd();
  test_support::set_cfa16_image(ifd, spec.width, spec.height);
  ifd.set(TiffTag::kTileWidth, TiffType::u32, {spec.width});
  ifd.set(TiffTag::kTileLength, TiffType::u32, {spec.height});
  if (spec.lossless_jpeg) {
    ifd.set(TiffTag::kCompression, TiffType::u16, {kLeafJpegCompression});
    // Two components, a pair of samples in each MCU, as camera streams have them.
    test_support::LosslessJpegOptions jpeg;
    jpeg.precision = kLeafJpegPrecision;
    jpeg.components = {{.id = 1}, {.id = 2}};
    jpeg.mcus_per_line = spec.width / 2;
    jpeg.lines = spec.height;
    ifd.set_tiles({test_support::encode_lossless_jpeg(jpeg, samples)});
  } else if (spec.planes == 3) {
    ifd.set_tiles({test_support::sample_bytes(spec.order, rgb_bands(spec, samples))});
  } else {
    ifd.set_tiles({test_support::sample_bytes(spec.order, samples)});
  }
  const std::vector<uint8_t> nested =
      mos_list(spec.order, {{"ImgProf_rotation_angle", text(std::to_string(spec.image_angle))}});
  std::vector<MosEntry> entries = {
      {"ShootObj_back_type", text(" " + std::to_string(spec.back_type))},
      {"CaptProf_raw_data_rotation", text(std::to_string(spec.raw_angle))},
      {"CaptProf_mosaic_pattern", text(spec.mosaic)},
      {"NeutObj_neutrals", text("1000\n500\n1000\n800\n")},
      {"CaptProf_CCD_rect", text("0\n0\n48\n64\n")},
      {"CaptProf_CCD_valid_rect", text("3\n4\n45\n60\n")},
      {"CaptProf_image_bounds", text("0\n0\n64\n48\n")},
      {"ImgProf_setup", nested},
      {"ToneObj_npts", text(spec.tone_count)},
      {"ToneObj_tones", text(spec.tones)}};
  if (spec.planes != 1) {
    entries.push_back({"CaptProf_number_of_planes", text(std::to_string(spec.planes))});
  }
  ifd.set_bytes(0x8606, TiffType::undefined, mos_list(spec.order, entries));
  if (!spec.xmp.empty()) ifd.set_bytes(TiffTag::kXmpPacket, TiffType::u8, text(spec.xmp));
  return tiff.bytes();
}

}  // namespace leaf_fixtures
