// Writes the seeds of the dng_loaders fuzz target into the folder named: for every loader a
// small frame in strips and in tiles (kit-encoded lossless JPEG for the tile loaders).
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/dng_loaders_input.h"
#include "fuzz/seed_folder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/temp_file.h"

namespace {

using test_support::JpegComponent;
using test_support::LosslessJpegOptions;

// One fuzz input still in parts. Callers fill in the header, blocks and optional table; write_seed
// derives block_count and table_length from the two vectors, so callers leave those fields alone.
struct Seed {
  DngLoadFuzzHeader header{};
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint16_t> table;
};

void write_seed(const std::filesystem::path& folder, const std::string& name, Seed seed) {
  // Both counts are single bytes, so a seed can hold at most 255 blocks and 255 table entries
  // before they wrap.
  seed.header.block_count = static_cast<uint8_t>(seed.blocks.size());
  seed.header.table_length = static_cast<uint8_t>(seed.table.size());
  // Eight zero bytes come before the first block, so no block has offset 0. Offsets count from the
  // start of this buffer, not of the seed: the four 96-byte tiles of rgb8 land at 8, 104, 200 and
  // 296.
  std::vector<uint8_t> file(8, 0);
  std::vector<uint32_t> offsets;
  for (const auto& block : seed.blocks) {
    offsets.push_back(static_cast<uint32_t>(file.size()));
    file.insert(file.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> bytes(sizeof seed.header);
  std::memcpy(bytes.data(), &seed.header, sizeof seed.header);
  const auto append = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  // The order is fixed: header, 32-bit offsets, 16-bit table, then the file bytes the offsets
  // point into. Numbers are copied in host byte order, and an empty table adds nothing.
  append(offsets.data(), offsets.size() * sizeof(uint32_t));
  append(seed.table.data(), seed.table.size() * sizeof(uint16_t));
  append(file.data(), file.size());
  test_support::write_file_bytes(folder / name, bytes);
}

DngLoadFuzzHeader header(DngFuzzLoader loader, uint16_t width, uint16_t height, uint8_t spp,
                         uint8_t bits) {
  DngLoadFuzzHeader h{};
  h.loader = static_cast<uint8_t>(loader);
  h.raw_width = width;
  h.raw_height = height;
  h.samples_per_pixel = spp;
  h.bits_per_sample = bits;
  // The largest value of the bit depth: 12 bits give 4095 and 16 give 65535. Capping the shift at
  // 16 keeps the result within the 16-bit field.
  h.maximum = static_cast<uint16_t>((1u << (bits > 16 ? 16 : bits)) - 1);
  return h;
}

// `count` samples of `bits` bits as the uncompressed loaders read them (MSB-first bit stream,
// bytes, or little-endian words).
std::vector<uint8_t> uncompressed(uint64_t count, int bits) {
  test_support::BitWriter writer;
  for (uint64_t i = 0; i < count; ++i) {
    // A repeatable ramp cut to the sample's width: at 8 bits, sample 7 is 270, stored as 14.
    const uint32_t v = static_cast<uint32_t>(i * 37 + 11) & ((1u << bits) - 1);
    // The writer puts high bits first, so a 16-bit word goes out low byte first to end up
    // little-endian: 381 (0x017D) becomes 7D 01.
    if (bits == 16) {
      writer.put(v & 0xFF, 8);
      writer.put(v >> 8, 8);
    } else {
      writer.put(v, bits);
    }
  }
  return writer.take();
}

// Fills one interleaved JPEG with a ramp. `seed` shifts the ramp, so tiles made with different
// seeds differ.
std::vector<uint8_t> ljpeg(int components, int mcus, int lines, int seed) {
  LosslessJpegOptions o;
  o.precision = 12;
  o.mcus_per_line = mcus;
  o.lines = lines;
  o.components.clear();
  for (int k = 0; k < components; ++k) o.components.push_back(JpegComponent{uint8_t(k + 1)});
  std::vector<int32_t> samples(uint64_t(components) * mcus * lines);
  // The modulus keeps samples within the 12-bit precision set above: with seed 0, sample 142 is
  // 4118 and wraps to 22.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int32_t((i * 29 + seed) % 4096);
  return test_support::encode_lossless_jpeg(o, samples).bytes();
}

std::vector<uint8_t> ycbcr(int mcus, int lines) {
  LosslessJpegOptions o;
  o.precision = 14;
  o.mcus_per_line = mcus;
  o.lines = lines;
  o.prediction = test_support::LjpegPrediction::ycbcr_blocks;
  o.components = {JpegComponent{1, 2, 1, 0}, JpegComponent{2, 1, 1, 1}, JpegComponent{3, 1, 1, 1}};
  std::vector<int32_t> samples;
  // One MCU is two luma values and one of each chroma, matching the 2x1 first component. It covers
  // two pixels across, so a row is 2 * mcus pixels wide.
  for (int i = 0; i < mcus * lines; ++i) samples.insert(samples.end(), {900 + i, 950, 20, -30});
  return test_support::encode_lossless_jpeg(o, samples).bytes();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;

  struct Uncompressed {
    const char* name;
    DngFuzzLoader loader;
    uint8_t spp, bits;
  };
  for (const Uncompressed& u : {Uncompressed{"rgb16", DngFuzzLoader::kRgb, 3, 16},
                                Uncompressed{"rgb12", DngFuzzLoader::kRgb, 3, 12},
                                Uncompressed{"rgb8", DngFuzzLoader::kRgb8, 3, 8},
                                Uncompressed{"mono10", DngFuzzLoader::kMono, 1, 10},
                                Uncompressed{"cfa8", DngFuzzLoader::kCfa8, 1, 8},
                                Uncompressed{"cfa14", DngFuzzLoader::kCfa, 1, 14},
                                Uncompressed{"cfa16", DngFuzzLoader::kCfa, 1, 16}}) {
    Seed strips{header(u.loader, 10, 6, u.spp, u.bits), {}, {}};
    strips.header.flags = kDngFuzzWhiteLevels;
    // Without the tiles flag this holds the rows of a strip; 6 is the whole frame height, so one
    // block is enough.
    strips.header.block_width = 6;  // one strip
    strips.header.white_levels[0] = 200;
    strips.header.white_levels[1] = 100;
    strips.header.white_levels[2] = 250;
    strips.blocks.push_back(uncompressed(uint64_t(10) * 6 * u.spp, u.bits));
    strips.table = {0, 3, 9, 27, 81, 243};
    write_seed(folder, std::string(u.name) + "_strip", strips);

    Seed tiles{header(u.loader, 10, 6, u.spp, u.bits), {}, {}};
    tiles.header.flags = kDngFuzzTiles | kDngFuzzActiveArea;
    // Tiles of 8x4 over a 10x6 frame make two across and two down. The right and bottom ones reach
    // past the frame but are still stored at full size.
    tiles.header.block_width = 8;
    tiles.header.block_height = 4;
    tiles.header.active_area[2] = 6;
    // One less than the raw width of 10, so the active area is narrower than the frame.
    tiles.header.active_area[3] = 9;
    for (int t = 0; t < 4; ++t)
      tiles.blocks.push_back(uncompressed(uint64_t(8) * 4 * u.spp, u.bits));
    write_seed(folder, std::string(u.name) + "_tiles", tiles);
  }

  Seed tiled{header(DngFuzzLoader::kLosslessJpegTiled, 12, 8, 1, 12), {}, {}};
  tiled.header.flags = kDngFuzzTiles;
  tiled.header.block_width = 8;
  tiled.header.block_height = 4;
  tiled.header.dng_version = 0x01000000;
  // A 12x8 frame needs two 8x4 tiles each way; the tile index serves as the ramp's seed.
  for (int t = 0; t < 4; ++t) tiled.blocks.push_back(ljpeg(1, 8, 4, t));
  write_seed(folder, "ljpeg_tiles", tiled);

  Seed alternate{header(DngFuzzLoader::kLosslessJpegTiled, 12, 5, 1, 12), {}, {}};
  alternate.header.flags = kDngFuzzAlternateRows;
  // One JPEG covers the whole frame, with an odd number of rows and no tiles flag.
  alternate.blocks.push_back(ljpeg(1, 12, 5, 3));
  write_seed(folder, "ljpeg_alternate_rows", alternate);

  Seed grid{header(DngFuzzLoader::kLosslessJpegGrid, 8, 8, 1, 12), {}, {}};
  grid.header.flags = kDngFuzzTiles;
  grid.header.block_width = 4;
  grid.header.block_height = 4;
  // Each 4x4 tile is stored as 2 lines of 2 MCUs with 4 components: the same 16 samples, with JPEG
  // dimensions half those of the tile.
  for (int t = 0; t < 4; ++t) grid.blocks.push_back(ljpeg(4, 2, 2, t));
  write_seed(folder, "ljpeg_quad_grid", grid);

  Seed sony{header(DngFuzzLoader::kSonyYcbcr, 8, 4, 3, 14), {}, {}};
  sony.header.flags = kDngFuzzTiles;
  sony.header.block_width = 4;
  sony.header.block_height = 4;
  // Two MCUs of two pixels fill the tile width of 4, and two such tiles fill the 8x4 frame.
  for (int t = 0; t < 2; ++t) sony.blocks.push_back(ycbcr(2, 4));
  write_seed(folder, "sony_ycbcr_grid", sony);
  return 0;
}
