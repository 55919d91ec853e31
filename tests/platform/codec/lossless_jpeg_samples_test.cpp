// The row decoder on the lossless-JPEG tiles of real DNG files.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/byte_reader.h"
#include "platform/codec/lossless_jpeg.h"
#include "tests/support/test_paths.h"

namespace {

// What the walk gathers from one IFD. Tile i is offsets[i] with byte_counts[i]; samples_per_pixel
// starts at 1 because an IFD may leave that tag out.
struct TileTable {
  uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0, samples_per_pixel = 1;
  std::vector<uint32_t> offsets, byte_counts;
};

// Reads an entry's numbers, two bytes each for type 3 and four for any other type. The reader is a
// copy, so seeking here does not move the caller's. Reading ends once an overrun is reported, so a
// huge count in a damaged file cannot run on, and the list may be shorter than count.
std::vector<uint32_t> values(ByteReader file, uint16_t type, uint32_t count, uint32_t field) {
  std::vector<uint32_t> out;
  const uint32_t size = type == 3 ? 2 : 4;
  // Two SHORTs take 4 bytes and sit in the field itself, where the caller has placed the reader;
  // three take 6, so the field holds their offset instead.
  if (uint64_t(size) * count > 4) file.seek(field);
  for (uint32_t i = 0; i < count && !file.overrun(); ++i) {
    out.push_back(type == 3 ? file.u16() : file.u32());
  }
  return out;
}

// The first full-resolution IFD (IFD 0 or a SubIFD) with lossless-JPEG tiles: a small walk of
// the TIFF structure, enough for these files.
std::optional<TileTable> lossless_jpeg_tiles(const std::vector<uint8_t>& bytes) {
  // A TIFF file begins with II for little-endian or MM for big-endian. The first byte is read
  // unchecked, so bytes must not be empty.
  ByteReader file(bytes.data(), bytes.size(),
                  bytes[0] == 'I' ? kByteOrderIntel : kByteOrderMotorola);
  file.seek(4);
  std::vector<uint32_t> pending{file.u32()};
  // SubIFD offsets may form a loop, so the walk ends after 16 IFDs.
  for (int visited = 0; !pending.empty() && visited < 16; ++visited) {
    ByteReader ifd = file;
    ifd.seek(pending.back());
    pending.pop_back();
    TileTable t;
    uint32_t subfile = 0, compression = 0;
    const uint16_t entries = ifd.u16();
    for (uint16_t i = 0; i < entries && !ifd.overrun(); ++i) {
      const uint16_t tag = ifd.u16(), type = ifd.u16();
      const uint32_t count = ifd.u32();
      const uint64_t at = ifd.position();
      const uint32_t field = type == 3 && count == 1 ? ifd.u16() : ifd.u32();
      // An entry's field is four bytes long, but a single SHORT moved the reader only two; without
      // this seek the next entry would be read from the wrong place.
      ifd.seek(at + 4);
      ByteReader data = file;
      if (uint64_t(type == 3 ? 2 : 4) * count <= 4) data.seek(at);
      const std::vector<uint32_t> v = values(data, type, count, field);
      if (v.empty()) continue;
      switch (tag) {
        case 254:
          subfile = v[0];
          break;
        case 256:
          t.width = v[0];
          break;
        case 257:
          t.height = v[0];
          break;
        case 259:
          compression = v[0];
          break;
        case 277:
          t.samples_per_pixel = v[0];
          break;
        case 322:
          t.tile_width = v[0];
          break;
        case 323:
          t.tile_height = v[0];
          break;
        case 324:
          t.offsets = v;
          break;
        case 325:
          t.byte_counts = v;
          break;
        case 330:
          // Pushed and popped at the back, so the last SubIFD listed is visited first.
          pending.insert(pending.end(), v.begin(), v.end());
          break;
      }
    }
    // A missing 254 tag leaves subfile at 0, which counts as full resolution. Offsets and byte
    // counts are later paired by index, so their sizes have to agree.
    if (subfile == 0 && compression == 7 && !t.offsets.empty() &&
        t.offsets.size() == t.byte_counts.size()) {
      return t;
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// status starts at -1, so a tile that never opens counts as failed; opened tells that apart from
// an error while decoding rows.
struct TileResult {
  bool opened = false;
  int32_t status = -1;
  std::vector<uint16_t> samples;  // tile_width x tile_height x samples per pixel
};

TileResult decode_tile(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count,
                       const TileTable& t) {
  TileResult result;
  // Beyond this check offset is below the file size, so end - offset cannot wrap. The count is cut
  // at the end of the file, which lets a truncated tile still reach the decoder.
  if (offset >= bytes.size()) return result;
  const uint64_t end = std::min<uint64_t>(bytes.size(), offset + count);
  DecompressInfo info;
  const std::span<const uint8_t> tile(bytes.data() + offset, end - offset);
  if (ljpeg_open(&info, tile, false) != LjpegOpenResult::kReady) return result;
  const uint64_t samples = uint64_t(t.tile_width) * t.tile_height * t.samples_per_pixel;
  // Only the products have to match: a frame of half the tile width with two components holds as
  // many samples as a one-component frame of full width.
  EXPECT_EQ(ljpeg_row_samples(&info, false) * uint64_t(info.image_height), samples);
  result.samples.assign(samples, 0);
  if (!ljpeg_set_output(&info, result.samples, false)) return result;
  result.opened = true;
  ljpeg_decode_rows(&info);
  result.status = info.status;
  return result;
}

// Photosites of one colour two columns apart differ little in a real picture; a decoder that
// loses its way produces noise across the whole range.
double mean_step(const std::vector<uint16_t>& image, uint64_t width, uint64_t height,
                 uint64_t stride) {
  double sum = 0;
  uint64_t n = 0;
  for (uint64_t y = 0; y < height; ++y) {
    for (uint64_t x = 0; x + stride < width; ++x) {
      sum += std::abs(int(image[y * width + x]) - int(image[y * width + x + stride]));
      ++n;
    }
  }
  return n ? sum / double(n) : 0;
}

// This camera's tiles are 12-bit sequential-DCT JPEG (SOF1 with quantisation and AC tables)
// under the same compression code: the lossless decoder refuses them at the frame.
TEST(LosslessJpegSamples, DctCodedTilesAreRefused) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  const std::vector<uint8_t> bytes = file_bytes(path);
  const auto table = lossless_jpeg_tiles(bytes);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->offsets.size(), 4u);
  for (size_t i = 0; i < table->offsets.size(); ++i) {
    const uint64_t offset = table->offsets[i];
    ASSERT_LE(offset + table->byte_counts[i], bytes.size());
    DecompressInfo info;
    const std::span<const uint8_t> tile(bytes.data() + offset, table->byte_counts[i]);
    EXPECT_EQ(ljpeg_open(&info, tile, false), LjpegOpenResult::kBadFrame) << "tile " << i;
  }
}

TEST(LosslessJpegSamples, TiledLinearRawDng) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const std::vector<uint8_t> bytes = file_bytes(path);
  const auto table = lossless_jpeg_tiles(bytes);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->samples_per_pixel, 3u);
  for (size_t i = 0; i < table->offsets.size(); ++i) {
    const TileResult tile = decode_tile(bytes, table->offsets[i], table->byte_counts[i], *table);
    ASSERT_TRUE(tile.opened) << "tile " << i;
    ASSERT_EQ(tile.status, 0) << "tile " << i;
    // The width counts samples, three to a pixel, so a stride of 3 compares one channel of
    // neighbouring pixels. Independent uniform 16-bit noise would average about 65536 / 3 = 21845,
    // far above this limit.
    EXPECT_LT(mean_step(tile.samples, table->tile_width * 3, table->tile_height, 3), 2000.0)
        << "tile " << i;
  }
}

// The phone DNG keeps its tile table but lost its pixel data: no tile decodes as if complete.
TEST(LosslessJpegSamples, TilesCutAwayFailCleanly) {
  OR_REQUIRE_SAMPLE(path, "IMG_1361.dng");
  const std::vector<uint8_t> bytes = file_bytes(path);
  const auto table = lossless_jpeg_tiles(bytes);
  ASSERT_TRUE(table);
  for (size_t i = 0; i < table->offsets.size(); ++i) {
    const TileResult tile = decode_tile(bytes, table->offsets[i], table->byte_counts[i], *table);
    const bool whole = uint64_t(table->offsets[i]) + table->byte_counts[i] <= bytes.size();
    if (!whole) {
      // A tile that does not even open passes too, as its status stays -1.
      EXPECT_NE(tile.status, 0) << "tile " << i;
    }
  }
}

}  // namespace
