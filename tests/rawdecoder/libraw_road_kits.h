#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/canon_cr3_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"

// Kit files of each road on which identification hands the raw data to LibRaw: the file name,
// the loader chosen, the bytes, and how many of them follow the raw data. At the default frame
// size a cut a few thousand bytes before the data's end lands inside the data.
namespace libraw_road_kits {

constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 64;

struct RoadKit {
  std::string name;
  LoadRawFn loader;
  std::vector<uint8_t> bytes;
  size_t trailer;
};

// `compression`, the header's code: 1 (another code, read as compressed for its short data), 2
// (lossless) or 3 (the second lossless code).
inline std::vector<uint8_t> fuji_compressed(uint32_t compression, int32_t width = kWidth,
                                            int32_t height = kHeight) {
  fuji_fixtures::RafSpec spec;
  spec.model = "X-T4";
  spec.coding = fuji_fixtures::RafCoding::kCompressed;
  spec.compression = compression;
  spec.raw_width = width;
  spec.raw_height = height;
  return fuji_fixtures::write_raf(spec);
}

// A Panasonic file of raw format 8 (its samples coded as format 4 files code them).
inline std::vector<uint8_t> panasonic_format8(int32_t width = kWidth, int32_t height = kHeight) {
  panasonic_fixtures::Rw2Spec spec;
  spec.model = "DC-S1";
  spec.raw_format = 8;
  spec.bits = 14;
  spec.width = width;
  spec.height = height;
  return panasonic_fixtures::write_rw2(spec);
}

// A CR3 whose raw track holds a coded frame of two tiles, a byte a sample: its headers, then the
// tiles' bytes.
inline canon_fixtures::Cr3Spec canon_cr3_spec(int32_t width = kWidth, int32_t height = kHeight) {
  canon_fixtures::Cr3Spec spec;
  spec.sensor_width = uint16_t(width);
  spec.sensor_height = uint16_t(height);
  spec.image_left = 4;
  spec.image_top = 2;
  const uint32_t tile = uint32_t(width) * uint32_t(height) / 2;
  const std::vector<uint32_t> tiles = {tile, tile};
  spec.raw_data = canon_fixtures::crx_frame_headers(tiles);
  spec.raw_data.resize(spec.raw_data.size() + tiles[0] + tiles[1], 0x5A);
  return spec;
}

inline std::vector<RoadKit> road_kits(int32_t width = kWidth, int32_t height = kHeight) {
  sony_fixtures::ArwSpec sony;
  sony.model = "ILCE-7M5";
  sony.coding = sony_fixtures::ArwCoding::kLossy;
  sony.width = width;
  sony.height = height;
  olympus_fixtures::OrfSpec olympus;
  olympus.make = "OM Digital Solutions";
  olympus.model = "OM-1MarkII";
  olympus.coding = olympus_fixtures::OrfCoding::kUnpacked16;
  olympus.bit_depth = 14;
  olympus.width = width;
  olympus.height = height;
  const canon_fixtures::Cr3Spec cr3_spec = canon_cr3_spec(width, height);
  const canon_fixtures::Cr3File cr3 = canon_fixtures::write_cr3(cr3_spec);
  return {
      {"sony.arw", load_sony_libraw_raw, sony_fixtures::write_arw(sony), 0},
      {"olympus.orf", load_olympus_libraw_raw, olympus_fixtures::write_orf(olympus),
       olympus_fixtures::kTrailerBytes},
      {"fuji_short.raf", load_hasselblad_libraw_raw, fuji_compressed(1, width, height), 0},
      {"fuji_lossless.raf", load_hasselblad_libraw_raw, fuji_compressed(2, width, height), 0},
      {"fuji_lossless2.raf", load_hasselblad_libraw2_raw, fuji_compressed(3, width, height), 0},
      {"panasonic.rw2", load_panasonic_libraw_raw, panasonic_format8(width, height),
       panasonic_fixtures::kBlock},
      {"canon.cr3", load_canon_cr3_libraw_raw, cr3.bytes,
       cr3.bytes.size() - cr3.raw_offset - cr3_spec.raw_data.size()},
  };
}

// The kit cut `before_end` bytes before the end of its raw data.
inline std::vector<uint8_t> cut_in_its_data(const RoadKit& kit, size_t before_end = 5000) {
  return {kit.bytes.begin(), kit.bytes.end() - long(kit.trailer + before_end)};
}

}  // namespace libraw_road_kits
