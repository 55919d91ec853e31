// Real DNG files decoded by the DNG loaders and compared with the samples LibRaw's unpacker
// gives for the same files.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/stream_reader.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::DngRecord;

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What LibRaw unpacks: the stored frame as raw samples (CFA data) or as four-sample pixels
// (full-colour data), and its black level.
struct LibRawFrame {
  bool unpacked = false;
  int width = 0, height = 0;
  unsigned black = 0;
  std::vector<uint16_t> cfa;     // height x width
  std::vector<uint16_t> colour;  // height x width x 3
};

struct LibRawCloser {
  void operator()(libraw_data_t* data) const { libraw_close(data); }
};

LibRawFrame unpack_with_libraw(const std::filesystem::path& path) {
  LibRawFrame frame;
  std::unique_ptr<libraw_data_t, LibRawCloser> raw(libraw_init(0));
  if (!raw || libraw_open_file(raw.get(), path.c_str()) != LIBRAW_SUCCESS ||
      libraw_unpack(raw.get()) != LIBRAW_SUCCESS) {
    return frame;
  }
  const libraw_rawdata_t& data = raw->rawdata;
  frame.width = data.sizes.raw_width;
  frame.height = data.sizes.raw_height;
  frame.black = data.color.black;
  const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
  if (data.raw_image) {
    frame.cfa.assign(data.raw_image, data.raw_image + pixels);
  } else if (data.color4_image) {
    for (uint64_t i = 0; i < pixels; ++i) {
      frame.colour.insert(frame.colour.end(), data.color4_image[i], data.color4_image[i] + 3);
    }
  }
  frame.unpacked = true;
  return frame;
}

// The record of a real DNG's raw IFD (NewSubfileType 0, the widest), filled by the TIFF reader:
// frame, sample layout, strip or tile tables and the DNG tags.
bool describe_raw_ifd(DngRecord& r, const std::vector<uint8_t>& bytes) {
  _QVImageInfo* info = r.get();
  info->order = bytes[0] == 'I' ? kByteOrderIntel : kByteOrderMotorola;
  fseeko(info->ifp, 4, SEEK_SET);
  read_tiff_ifd_chain(0, read_u32(info->ifp, info->order), info);
  const _TIFF_ImageData* raw = nullptr;
  for (int i = 0; i < info->ifd_count; ++i) {
    const _TIFF_ImageData* ifd = info->tiff_img_data[i];
    if (ifd && ifd->subfile_type == 0 && (!raw || ifd->width > raw->width)) raw = ifd;
  }
  if (!raw) return false;
  r.set_frame(raw->width, raw->height, raw->samples_per_pixel, raw->bits_per_sample);
  if (raw->tile_count > 0) {
    copy_tile_tables(info, *raw);
  } else {
    copy_strip_tables(info, *raw);
  }
  return true;
}

TEST(DngRealFiles, UncompressedCfaMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  const std::vector<uint8_t> bytes = file_bytes(path);
  DngRecord r(bytes);
  ASSERT_TRUE(describe_raw_ifd(r, bytes));
  ASSERT_EQ(r->raw_width, expected.width);
  ASSERT_EQ(r->raw_height, expected.height);
  r.use_cfa();
  load_dng_cfa_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  // No opcode list asks for a rescale: the buffer holds the samples as stored.
  EXPECT_EQ(r->black, 0);
  EXPECT_TRUE(r.cfa() == expected.cfa);
}

// The file's tiles are LinearRaw RGB; the tile loader sees each row as 3 x width one-sample
// columns, so the LinearizationTable reaches every sample.
TEST(DngRealFiles, LosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  ASSERT_FALSE(expected.colour.empty());
  const std::vector<uint8_t> bytes = file_bytes(path);
  DngRecord r(bytes);
  ASSERT_TRUE(describe_raw_ifd(r, bytes));
  ASSERT_EQ(r->samples_per_pixel, 3);
  ASSERT_EQ(r->raw_width, expected.width);
  r->raw_width *= 3;
  r->tile_width *= 3;
  r->samples_per_pixel = 1;
  r.use_cfa();
  load_lossless_jpeg_tiled_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_TRUE(r.cfa() == expected.colour);
}

// The camera writes its tiles as 12-bit sequential-DCT JPEG under the lossless-JPEG
// compression code; the lossless decoder refuses them at the first frame header.
TEST(DngRealFiles, DctCodedTilesAreRefused) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  const std::vector<uint8_t> bytes = file_bytes(path);
  DngRecord r(bytes);
  ASSERT_TRUE(describe_raw_ifd(r, bytes));
  r.use_cfa();
  load_lossless_jpeg_tiled_raw(r.get());
  EXPECT_EQ(r->error_code, kTileFrameHeader);
  EXPECT_FALSE(r->dng_range_mapped);
}

}  // namespace
