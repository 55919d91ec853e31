#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

// Kit-made Canon CR2 files: IFD0 with the names, a preview strip and the EXIF IFD with a Canon
// maker note (model identifier, sensor info, colour data of 1250 values, version 6), IFD1 with
// a JPEG thumbnail, IFD2 a small RGB strip, IFD3 the lossless-JPEG raw stream in Canon's slices,
// and optionally IFD4 with a dual-pixel frame.
namespace canon_fixtures {

using test_support::ByteOrder;
using test_support::CanonSlices;
using test_support::JpegComponent;
using test_support::LjpegPrediction;
using test_support::LosslessJpegOptions;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

inline const std::vector<uint8_t> kPreviewJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 1, 2, 0xFF, 0xD9};
inline const std::vector<uint8_t> kThumbnailJpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0, 2, 0xFF, 0xD9};

struct Cr2Spec {
  ByteOrder order = ByteOrder::little;
  std::string model = "Canon EOS 550D";
  uint32_t model_id = 0x80000270;  // "EOS 550D": F49 and the ISO correction for 16383
  int32_t raw_width = 24;
  int32_t raw_height = 6;
  int components = 2;
  int precision = 14;
  CanonSlices slices{1, 12, 12};
  // Sensor info: first and last column and row of the image area.
  std::array<uint16_t, 4> image_area{0, 0, 23, 5};
  std::array<uint16_t, 4> as_shot{2100, 1000, 1000, 1500};  // R G G B levels
  uint16_t black = 0;                                       // the four colour-data blacks
  uint16_t white = 15000;
  uint16_t iso = 200;
  bool color_data = true;  // without it the loader measures black in the masked columns
  bool dual_pixel = false;
  // The camera-settings lens number, with the lens's focal lengths in millimetres; 0 writes no
  // camera settings.
  uint16_t lens_type = 0;
  uint16_t lens_min_focal = 0, lens_max_focal = 0;
  // The camera-settings reduced-size kind (1 or 2); 0 for full-size raw.
  uint16_t sraw_quality = 0;
  // The colour data's reduced-size levels R, G, G, B (the second of 1170 ends the search).
  std::array<uint16_t, 4> sraw_levels{1024, 1170, 1170, 1024};
  std::string firmware;  // empty writes no firmware tag
};

// A picture of raw_width x raw_height samples below 2^precision, distinct by `seed`.
inline std::vector<uint16_t> cr2_picture(const Cr2Spec& spec, int seed = 0) {
  std::vector<uint16_t> v(uint64_t(spec.raw_width) * uint64_t(spec.raw_height));
  const uint32_t top = (1u << spec.precision) - 1;
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<uint16_t>((i * 131 + 17 + uint32_t(seed) * 1009) % top);
  }
  return v;
}

// The raw stream of a picture: stored slice after slice, coded in lines of raw_width samples
// (raw_width / components MCUs of `components` samples).
inline std::vector<uint8_t> cr2_stream(const Cr2Spec& spec, const std::vector<uint16_t>& picture) {
  LosslessJpegOptions o;
  o.precision = spec.precision;
  o.predictor = 1;
  o.components.clear();
  for (int k = 0; k < spec.components; ++k) {
    o.components.push_back(JpegComponent{static_cast<uint8_t>(k + 1), 1, 1, uint8_t(k % 2)});
  }
  o.mcus_per_line = spec.raw_width / spec.components;
  o.lines = spec.raw_height;
  std::vector<uint16_t> stream_order = picture;
  if (spec.slices.count != 0) {
    stream_order =
        test_support::canon_slice_order(picture, spec.raw_width, spec.raw_height, spec.slices);
  }
  return test_support::encode_lossless_jpeg(o, stream_order);
}

// The colour data: 1250 values of layout version 6 (as shot at 63, black levels at 715, white
// at 720).
inline std::vector<int64_t> cr2_color_data(const Cr2Spec& spec) {
  std::vector<int64_t> values(1250, 0);
  values[0] = 6;
  for (int k = 0; k < 4; ++k) {
    values[63 + k] = spec.as_shot[k];
    if (spec.sraw_quality != 0) values[78 + k] = spec.sraw_levels[k];
    values[715 + k] = spec.black;
  }
  values[720] = spec.white;
  return values;
}

// A dual-pixel body's 96 x 64 frame in two slices, with its second frame.
inline Cr2Spec dual_pixel_cr2_spec() {
  Cr2Spec spec;
  spec.model = "Canon EOS 5D Mark IV";
  spec.model_id = 0x80000349;
  spec.raw_width = 96;
  spec.raw_height = 64;
  spec.slices = {1, 48, 48};
  spec.image_area = {0, 0, 95, 63};
  spec.dual_pixel = true;
  return spec;
}

// A CR2 around the raw stream `stream`; the dual-pixel frame, when the file description asks
// for one, is cr2_picture(spec, 1).
inline std::vector<uint8_t> write_canon_cr2_stream(const Cr2Spec& spec,
                                                   const std::vector<uint8_t>& stream) {
  TiffBuilder tiff(spec.order);
  TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set(TiffTag::kImageWidth, TiffType::u16, {64});
  ifd0.set(TiffTag::kImageLength, TiffType::u16, {1});
  ifd0.set(TiffTag::kCompression, TiffType::u16, {6});
  ifd0.set_ascii(TiffTag::kMake, "Canon");
  ifd0.set_ascii(TiffTag::kModel, spec.model);
  ifd0.set_strips({kPreviewJpeg});
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 125}});
  exif.set_rationals(TiffTag::kFNumber, {{56, 10}});
  exif.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {spec.iso});
  exif.set_rationals(TiffTag::kFocalLength, {{50, 1}});
  TiffIfd& note = exif.set_maker_note_ifd(MakerNoteLayout{{}, spec.order, std::nullopt});
  note.set(0x0010, TiffType::u32, {spec.model_id});
  if (spec.lens_type != 0 || spec.sraw_quality != 0) {
    std::vector<int64_t> settings(47, 0);
    settings[22] = spec.lens_type;
    settings[23] = spec.lens_max_focal;
    settings[24] = spec.lens_min_focal;
    settings[25] = 1;  // focal units per millimetre
    settings[46] = spec.sraw_quality;
    note.set(0x0001, TiffType::u16, settings);
  }
  if (!spec.firmware.empty()) note.set_ascii(0x0007, spec.firmware);
  std::vector<int64_t> sensor(17, 0);
  sensor[0] = 34;
  sensor[1] = spec.raw_width;
  sensor[2] = spec.raw_height;
  for (int k = 0; k < 4; ++k) sensor[5 + k] = spec.image_area[k];
  note.set(0x00E0, TiffType::u16, sensor);
  if (spec.color_data) note.set(0x4001, TiffType::u16, cr2_color_data(spec));

  TiffIfd& ifd1 = tiff.add_ifd();
  ifd1.set(TiffTag::kCompression, TiffType::u16, {6});
  ifd1.set_offsets(TiffTag::kJpegInterchangeFormat, TiffType::u32,
                   {ifd1.add_payload(kThumbnailJpeg)});
  ifd1.set(TiffTag::kJpegInterchangeFormatLength, TiffType::u32, {int64_t(kThumbnailJpeg.size())});

  TiffIfd& ifd2 = tiff.add_ifd();
  ifd2.set(TiffTag::kImageWidth, TiffType::u16, {2});
  ifd2.set(TiffTag::kImageLength, TiffType::u16, {2});
  ifd2.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  ifd2.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd2.set_strips({std::vector<uint8_t>(12, 0x40)});

  TiffIfd& raw = tiff.add_ifd();
  raw.set(TiffTag::kCompression, TiffType::u16, {6});
  raw.set(TiffTag::kRawImageSegmentation, TiffType::u16,
          {spec.slices.count, spec.slices.width, spec.slices.last_width});
  raw.set_strips({stream});
  if (spec.dual_pixel) tiff.add_ifd().set_strips({cr2_stream(spec, cr2_picture(spec, 1))});
  return tiff.bytes();
}

inline std::vector<uint8_t> write_canon_cr2(const Cr2Spec& spec,
                                            const std::vector<uint16_t>& picture) {
  return write_canon_cr2_stream(spec, cr2_stream(spec, picture));
}

// The command tests' CR2: a 96 x 64 frame in two slices, all of it image.
inline std::vector<uint8_t> write_kit_cr2() {
  Cr2Spec spec;
  spec.raw_width = 96;
  spec.raw_height = 64;
  spec.slices = {1, 48, 48};
  spec.image_area = {0, 0, 95, 63};
  return write_canon_cr2(spec, cr2_picture(spec));
}

// Reduced-size (sRAW) streams: luma and chroma in Canon's lossless-JPEG layout.
inline constexpr int32_t kChromaOffset = 16384;

// A reduced-size frame: luma per pixel, chroma per block of 2 x 1 (4:2:2) or 2 x 2 (4:2:0)
// pixels taken at the block's first pixel. Chroma is linear in row and column, so interpolated
// chroma between two blocks is exactly the linear value in between.
struct SrawFrame {
  int width = 8;
  int height = 4;
  int luma_rows = 1;  // 1: 4:2:2, 2: 4:2:0
  int restart_lines = 0;
  CanonSlices slices{};
  int predictor = 1;
  int32_t luma_base = 1000;
  int32_t cb_base = -300;

  int components() const { return 2 * luma_rows + 2; }
  int32_t y(int r, int c) const { return luma_base + 37 * r + 11 * c + ((r * 7 + c * 3) % 5) * 13; }
  int32_t cb(int r, int c) const { return cb_base + 6 * c + 10 * r; }
  int32_t cr(int r, int c) const { return 200 - 4 * c + 8 * r; }
};

// Column ranges of the slices the way the stream holds them (each slice's rows top to bottom).
inline std::vector<std::pair<int, int>> slice_columns(const SrawFrame& f) {
  if (f.slices.count == 0) return {{0, f.width}};
  std::vector<std::pair<int, int>> ranges;
  int end = 0;
  for (int s = 0; s <= f.slices.count; ++s) {
    const int start = end;
    end = start + f.slices.width * 2 / f.components();
    if (end >= f.width) end = f.width;
    if (end > start) ranges.push_back({start, end});
  }
  return ranges;
}

inline std::vector<uint8_t> sraw_stream(const SrawFrame& f) {
  std::vector<int32_t> samples;
  for (const auto& [start, end] : slice_columns(f)) {
    for (int row = 0; row < f.height; row += f.luma_rows) {
      for (int col = start; col < end; col += 2) {
        for (int dy = 0; dy < f.luma_rows; ++dy) {
          for (int dx = 0; dx < 2; ++dx) samples.push_back(f.y(row + dy, col + dx));
        }
        samples.push_back(f.cb(row, col) + kChromaOffset);
        samples.push_back(f.cr(row, col) + kChromaOffset);
      }
    }
  }
  LosslessJpegOptions o;
  o.precision = 15;
  o.predictor = f.predictor;
  o.prediction = LjpegPrediction::running_columns;
  o.chained_slots = 2 * f.luma_rows;
  o.components = {JpegComponent{1, 2, static_cast<uint8_t>(f.luma_rows), 0},
                  JpegComponent{2, 1, 1, 1}, JpegComponent{3, 1, 1, 1}};
  o.mcus_per_line = f.width / 2;
  o.lines = static_cast<int>(samples.size()) / (o.mcus_per_line * f.components());
  o.restart_lines = f.restart_lines;
  return test_support::encode_lossless_jpeg(o, samples).bytes();
}

// How a reduced-size frame's luma and chroma become camera RGB: the camera's model identifier,
// the chroma hue step (matrix models only) and the multipliers in units of 1/1024.
struct SrawConversion {
  uint32_t model_id = 0x80000301;
  const char* firmware = nullptr;
  int hue = 0;
  uint16_t mul[3] = {1024, 1024, 1024};
};

inline bool sraw_matrix_model(uint32_t id) {
  return id == 0x80000218 || id == 0x80000250 || id == 0x80000261 || id == 0x80000281 ||
         id == 0x80000287;
}

inline uint16_t sraw_scaled(int64_t v, uint16_t mul) {
  return static_cast<uint16_t>(std::clamp<int64_t>((v * mul) >> 10, 0, 65535));
}

// The camera-RGB value of one pixel from its luma and chroma, by the formulas of each family.
inline void sraw_pixel_rgb(const SrawConversion& k, int32_t y, int32_t cb, int32_t cr,
                           uint16_t out[3]) {
  int64_t rgb[3];
  if (sraw_matrix_model(k.model_id)) {
    cb = static_cast<int16_t>(cb * 4 + k.hue);
    cr = static_cast<int16_t>(cr * 4 + k.hue);
    rgb[0] = y + ((50 * cb + 22929 * cr) >> 14);
    rgb[1] = y + ((-5640 * cb - 11751 * cr) >> 14);
    rgb[2] = y + ((29040 * cb - 101 * cr) >> 14);
  } else {
    if (k.model_id < 0x80000218) y -= 512;
    rgb[0] = y + cr;
    rgb[1] = y + ((-778 * cb - 2048 * cr) >> 12);
    rgb[2] = y + cb;
  }
  for (int c = 0; c < 3; ++c) out[c] = sraw_scaled(rgb[c], k.mul[c]);
}

// The frame in camera RGB, three samples a pixel.
inline std::vector<uint16_t> sraw_rgb(const SrawFrame& f, const SrawConversion& k) {
  std::vector<uint16_t> out(uint64_t(f.width) * f.height * 3);
  for (int r = 0; r < f.height; ++r) {
    for (int c = 0; c < f.width; ++c) {
      // The last column (odd) copies its left neighbour; a last odd 4:2:0 row the row above.
      const int cc = c == f.width - 1 ? c - 1 : c;
      const int rr = f.luma_rows == 2 && r == f.height - 1 && r % 2 == 1 ? r - 1 : r;
      sraw_pixel_rgb(k, f.y(r, c), f.cb(rr, cc), f.cr(rr, cc),
                     &out[(uint64_t(r) * f.width + c) * 3]);
    }
  }
  return out;
}

}  // namespace canon_fixtures
