#include "tests/platform/imageio/jpeg2000_files.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <memory>

#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace test_support {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSizeCode = 0x51;
constexpr uint8_t kStartOfTileCode = 0x90;
// Xsiz follows the marker, Lsiz and Rsiz; an image header's height follows its type.
constexpr size_t kSizeWidthAt = 6;
constexpr std::string_view kImageHeaderType = "ihdr";

void put_be32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

size_t find_marker(const std::vector<uint8_t>& bytes, uint8_t code, size_t from) {
  for (size_t at = from; at + 1 < bytes.size(); ++at)
    if (bytes[at] == kMarker && bytes[at + 1] == code) return at;
  return bytes.size();
}

}  // namespace

std::vector<uint8_t> tiled_jpeg2000(const SampleImage& image, uint32_t tile_side,
                                    Jpeg2000Wrapping wrapping, Jpeg2000TileLengths lengths) {
  EXPECT_EQ(image.components, 3u);
  EXPECT_EQ(image.bits, 8u);
  opj_image_cmptparm_t parameters[3]{};
  for (opj_image_cmptparm_t& component : parameters) {
    component.dx = component.dy = 1;
    component.w = image.width;
    component.h = image.height;
    component.prec = 8;
  }
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> picture(
      opj_image_create(3, parameters, OPJ_CLRSPC_SRGB), opj_image_destroy);
  picture->x1 = image.width;
  picture->y1 = image.height;
  for (uint32_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i)
      picture->comps[c].data[i] = image.bytes[i * 3 + c];
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_numlayers = 1;
  settings.cp_disto_alloc = 1;
  settings.tcp_mct = 1;
  settings.numresolution = 3;
  settings.tile_size_on = OPJ_TRUE;
  settings.cp_tdx = settings.cp_tdy = static_cast<int>(tile_side);
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
      opj_create_compress(wrapping == Jpeg2000Wrapping::kJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
      opj_destroy_codec);
  EXPECT_TRUE(opj_setup_encoder(codec.get(), &settings, picture.get()));
  if (lengths == Jpeg2000TileLengths::kListed) {
    const char* const listed[] = {"TLM=YES", nullptr};
    EXPECT_TRUE(opj_encoder_set_extra_options(codec.get(), listed));
  }
  ScratchDir dir;
  const std::filesystem::path path = dir / "tiled";
  {
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE), opj_stream_destroy);
    EXPECT_TRUE(opj_start_compress(codec.get(), picture.get(), stream.get()) &&
                opj_encode(codec.get(), stream.get()) &&
                opj_end_compress(codec.get(), stream.get()));
  }
  return read_file_bytes(path);
}

std::vector<uint8_t> jpeg2000_declaring(std::vector<uint8_t> bytes, uint32_t width,
                                        uint32_t height) {
  const size_t size = find_marker(bytes, kSizeCode, 0);
  EXPECT_LT(size + kSizeWidthAt + 8, bytes.size());
  put_be32(bytes, size + kSizeWidthAt, width);
  put_be32(bytes, size + kSizeWidthAt + 4, height);
  const auto header = std::search(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size),
                                  kImageHeaderType.begin(), kImageHeaderType.end());
  if (header != bytes.begin() + static_cast<ptrdiff_t>(size)) {
    const auto at = static_cast<size_t>(header - bytes.begin()) + kImageHeaderType.size();
    put_be32(bytes, at, height);
    put_be32(bytes, at + 4, width);
  }
  return bytes;
}

Jp2BoxExtent jp2_box_extent(const std::vector<uint8_t>& bytes, std::string_view type) {
  constexpr size_t kBoxHeaderBytes = 8;
  for (size_t at = 0; at + kBoxHeaderBytes <= bytes.size();) {
    const size_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                          uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4) == type)
      return {at, at + length};
    if (length < kBoxHeaderBytes) break;
    at += length;
  }
  return {bytes.size(), bytes.size()};
}

std::vector<size_t> jpeg2000_tile_part_starts(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> starts;
  for (size_t at = find_marker(bytes, kStartOfTileCode, 0); at < bytes.size();) {
    starts.push_back(at);
    const uint32_t length = uint32_t{bytes[at + 6]} << 24 | uint32_t{bytes[at + 7]} << 16 |
                            uint32_t{bytes[at + 8]} << 8 | bytes[at + 9];
    at += length;
    if (at + 1 >= bytes.size() || bytes[at + 1] != kStartOfTileCode) break;
  }
  return starts;
}

size_t jpeg2000_tile_part_end(const std::vector<uint8_t>& bytes, size_t at) {
  constexpr size_t kEndMarkerBytes = 2;
  const std::vector<size_t> starts = jpeg2000_tile_part_starts(bytes);
  const auto next = std::upper_bound(starts.begin(), starts.end(), at);
  return next == starts.end() ? bytes.size() - kEndMarkerBytes : *next;
}

}  // namespace test_support
