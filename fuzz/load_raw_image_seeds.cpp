// Writes seed inputs of the load_raw_image fuzz target into the folder named: every loader on
// a small frame of pseudo-random data, the fix-up steps, an EIP window and a short file, and the
// kit file of each road that hands its data to LibRaw, whole and cut inside its data.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/load_raw_image_input.h"
#include "fuzz/seed_folder.h"
#include "tests/rawdecoder/libraw_road_kits.h"
#include "tests/support/temp_file.h"

namespace {

constexpr int kRawWidth = 24, kRawHeight = 6;

LoadFuzzHeader small_frame(uint8_t loader) {
  LoadFuzzHeader h{};
  h.loader = loader;
  h.raw_width = kRawWidth;
  h.raw_height = kRawHeight;
  h.width = 20;
  h.height = 4;
  h.top_margin = 1;
  h.left_margin = 2;
  h.bits_per_sample = 12;
  h.data_length = kRawWidth * kRawHeight * 2;
  h.maximum = 4095;
  h.black = 10;
  h.filters = 0x94949494;
  h.colors = 3;
  return h;
}

void write_seed(const std::filesystem::path& path, const LoadFuzzHeader& h, size_t data_size) {
  std::vector<uint8_t> bytes(sizeof h);
  std::memcpy(bytes.data(), &h, sizeof h);
  uint32_t state = 12345;
  for (size_t i = 0; i < data_size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<uint8_t>(state >> 16));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  const size_t frame_bytes = kRawWidth * kRawHeight * 2 + 64;
  for (uint8_t i = 0; i < kLoadFuzzLoaderCount; ++i) {
    write_seed(folder / ("loader_" + std::to_string(i)), small_frame(i), frame_bytes);
  }
  struct Variant {
    const char* name;
    uint8_t flags;
    uint32_t filters;
  };
  for (const Variant& v :
       {Variant{"xtrans", kFuzzXTrans, 9}, Variant{"fuji_blacks", kFuzzFujiBlackFix, 0x94949494},
        Variant{"dual_pixel", kFuzzDualPixel, 0x94949494},
        Variant{"big_endian", kFuzzBigEndian, 0x61616161},
        Variant{"no_buffers", kFuzzNoBuffers, 0x94949494}}) {
    LoadFuzzHeader h = small_frame(3);
    h.flags = v.flags;
    h.filters = v.filters;
    h.fuji_blacks[0] = 8;
    h.fuji_blacks[3] = 12;
    write_seed(folder / v.name, h, frame_bytes);
  }
  LoadFuzzHeader window = small_frame(0);
  window.flags = kFuzzEipWindow;
  window.eip_offset = 16;
  window.eip_length = frame_bytes - 32;
  write_seed(folder / "eip_window", window, frame_bytes);
  write_seed(folder / "short_file", small_frame(12), 40);
  constexpr size_t kCutBeforeDataEnd = 500;
  for (const libraw_road_kits::RoadKit& kit : libraw_road_kits::road_kits(96, 16)) {
    test_support::write_file_bytes(folder / ("libraw_" + kit.name), kit.bytes);
    test_support::write_file_bytes(folder / ("libraw_cut_" + kit.name),
                                   libraw_road_kits::cut_in_its_data(kit, kCutBeforeDataEnd));
  }
  return 0;
}
