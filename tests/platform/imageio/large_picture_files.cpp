/*
 * Builds large single-colour pictures at little cost, either by handing a codec library a small
 * frame or repeated line, or by writing the format's bytes directly. HEIC, WebP and JPEG XL place
 * or repeat a small coded picture on a big canvas, while GIF and OpenEXR feed one line to their
 * library for every row. JPEG 2000, BMP, Photoshop and Radiance are assembled field by field, so
 * their length fields and run codes must agree with the data that follow. Most of them return
 * bytes; the GIF and OpenEXR writers go straight to a path.
 */
#include "tests/platform/imageio/large_picture_files.h"

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <webp/encode.h>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/imageio/big_endian_bytes.h"
#include "tests/platform/imageio/heif_grid_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/temp_file.h"

namespace test_support {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGrey = 0x60;
constexpr uint32_t kSmallFrameSide = 16;
constexpr uint32_t kHeifTileSide = 512;

// Little-endian fields, as RIFF, BMP and giflib's callers want them.
void le(Bytes& out, uint64_t value, int bytes) {
  // Lowest byte first: 300 in two bytes becomes 0x2C, 0x01. Bits beyond the given byte count are
  // dropped, so the value must fit.
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// Only the size and bytes are set, so SampleImage's defaults have to describe three 8-bit
// components for the byte count to match.
SampleImage flat_rgb(uint32_t side) {
  SampleImage image;
  image.width = image.height = side;
  image.bytes.assign(size_t{side} * side * 3, kGrey);
  return image;
}

// The size field holds the payload's own length while the chunk is padded to an even one: 3 bytes
// of payload give a size of 3 followed by 4 bytes.
Bytes riff_chunk(std::string_view type, const Bytes& payload) {
  Bytes out(type.begin(), type.end());
  le(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) out.push_back(0);
  return out;
}

}  // namespace

std::vector<uint8_t> large_flat_heif(uint32_t width, uint32_t height) {
  return flat_heif_grid({width, height});
}

std::vector<uint8_t> flat_heif_grid(const FlatHeifGrid& layout) {
  const uint32_t width = layout.width, height = layout.height;
  // The tile is encoded once through a temporary file, whose scope ends as soon as its bytes are
  // read back.
  HeifGridTile tile{{}, kHeifTileSide, kHeifTileSide};
  {
    TempFile file(Bytes{}, ".heic");
    write_heif(file.path(), {flat_rgb(kHeifTileSide)});
    tile.file = read_file_bytes(file.path());
  }
  // Rounds up so that a partly covered tile still counts: a width of 1300 needs (1300 + 511) / 512
  // = 3 columns. A count given by the caller is used as it is, even if it does not fit the frame.
  const uint32_t rows =
      layout.rows != 0 ? layout.rows : (height + kHeifTileSide - 1) / kHeifTileSide;
  const uint32_t columns =
      layout.columns != 0 ? layout.columns : (width + kHeifTileSide - 1) / kHeifTileSide;
  // Each cell of the grid holds index 0, the only tile in the list, so the file's size hardly
  // depends on the picture's. The product is taken in size_t to keep it from wrapping at 32 bits.
  return heif_grid({width, height, rows, columns, layout.tiles_named}, {tile},
                   std::vector<size_t>(size_t{rows} * columns, 0));
}

std::vector<uint8_t> large_flat_webp(uint32_t width, uint32_t height) {
  const SampleImage frame = flat_rgb(kSmallFrameSide);
  uint8_t* coded = nullptr;
  const size_t size = WebPEncodeLosslessRGB(frame.bytes.data(), kSmallFrameSide, kSmallFrameSide,
                                            kSmallFrameSide * 3, &coded);
  constexpr size_t kRiffHeaderBytes = 12;
  // A failed encode gives size 0; the expectation reports it and the std::min below keeps the
  // start of the range from passing its end.
  EXPECT_GT(size, kRiffHeaderBytes);
  // The bitstream's own chunk, after the RIFF header libwebp writes around it.
  const Bytes bitstream(coded + std::min(size, kRiffHeaderBytes), coded + size);
  WebPFree(coded);
  constexpr uint8_t kAnimationFlag = 0x02;
  Bytes canvas = {kAnimationFlag, 0, 0, 0};
  // The canvas stores each side less one in 24 bits: 16384 becomes 16383, written FF 3F 00. A side
  // of 0 would wrap, so both must be at least 1.
  le(canvas, width - 1, 3);
  le(canvas, height - 1, 3);
  Bytes animation;
  le(animation, 0, 4);  // background colour
  le(animation, 0, 2);  // loop count
  Bytes frame_chunk;
  le(frame_chunk, 0, 3);  // x / 2
  le(frame_chunk, 0, 3);  // y / 2
  le(frame_chunk, kSmallFrameSide - 1, 3);
  le(frame_chunk, kSmallFrameSide - 1, 3);
  le(frame_chunk, 100, 3);  // duration
  // No flag set: the frame is blended over the canvas and left in place after its duration.
  frame_chunk.push_back(0);
  frame_chunk.insert(frame_chunk.end(), bitstream.begin(), bitstream.end());
  Bytes body = {'W', 'E', 'B', 'P'};
  for (const Bytes& chunk :
       {riff_chunk("VP8X", canvas), riff_chunk("ANIM", animation), riff_chunk("ANMF", frame_chunk)})
    body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes file = {'R', 'I', 'F', 'F'};
  // The RIFF size starts counting at 'WEBP', so it leaves out the tag and the size field itself.
  le(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> large_flat_jxl(uint32_t width, uint32_t height) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo basic;
  JxlEncoderInitBasicInfo(&basic);
  basic.xsize = width;
  basic.ysize = height;
  basic.num_color_channels = 3;
  basic.bits_per_sample = 8;
  basic.uses_original_profile = JXL_TRUE;
  EXPECT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &basic), JXL_ENC_SUCCESS);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  EXPECT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &colour), JXL_ENC_SUCCESS);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  JxlFrameHeader header;
  JxlEncoderInitFrameHeader(&header);
  // With a crop the frame may be smaller than the canvas; its offset stays at the initial 0, 0.
  // Without it libjxl would expect pixels for the full canvas.
  header.layer_info.have_crop = JXL_TRUE;
  header.layer_info.xsize = header.layer_info.ysize = kSmallFrameSide;
  EXPECT_EQ(JxlEncoderSetFrameHeader(settings, &header), JXL_ENC_SUCCESS);
  const SampleImage frame = flat_rgb(kSmallFrameSide);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, frame.bytes.data(), frame.bytes.size()),
            JXL_ENC_SUCCESS);
  JxlEncoderCloseInput(encoder.get());
  Bytes out(size_t{1} << 16);  // far more than a small frame's codestream takes
  uint8_t* next = out.data();
  size_t available = out.size();
  // One call has to drain the encoder, as there is no loop to enlarge the buffer. If the output
  // did not fit, the status would ask for more room and the expectation would fail.
  EXPECT_EQ(JxlEncoderProcessOutput(encoder.get(), &next, &available), JXL_ENC_SUCCESS);
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

void write_large_flat_gif(const std::filesystem::path& path, uint32_t width, uint32_t height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  // giflib takes colour maps whose size is a power of two, so a black entry that no pixel uses
  // accompanies the grey.
  GifColorType colours[2] = {{kGrey, kGrey, kGrey}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EXPECT_EQ(EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 1, 0, map),
            GIF_OK);
  const auto columns = static_cast<int>(width), rows = static_cast<int>(height);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, columns, rows, false, nullptr), GIF_OK);
  std::vector<GifPixelType> line(width, 0);
  // A single line of index 0 serves for each row, so memory stays at one row while the library
  // codes the full frame.
  for (int y = 0; y < rows; ++y) EXPECT_EQ(EGifPutLine(gif, line.data(), columns), GIF_OK);
  // The screen descriptor keeps its own copy of the map, which leaves this one for the caller to
  // free.
  GifFreeMapObject(map);
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

std::vector<uint8_t> large_flat_jpeg2000(uint32_t width, uint32_t height) {
  BigEndianBytes out;
  out.u16(0xFF4F);  // start of codestream
  out.u16(0xFF51);  // image and tile size: one tile, one 8-bit unsigned component
  // Segment lengths count themselves but not the marker: 38 fixed bytes and 3 for the one
  // component make 41.
  out.u16(41);
  out.u16(0);  // capabilities
  out.u32(width);
  out.u32(height);
  out.u64(0);  // image offset
  // The tile is as large as the image and starts at the same origin, which makes it the only one.
  out.u32(width);
  out.u32(height);
  out.u64(0);  // tile offset
  out.u16(1);
  out.u8(7);  // 8 bits, unsigned
  out.u8(1);  // no subsampling
  out.u8(1);
  out.u16(0xFF52);  // coding style
  out.u16(12);
  out.u8(0);   // no precincts or markers in the packets
  out.u8(0);   // layer-resolution-component-position order
  out.u16(1);  // layers
  out.u8(0);   // no colour transform
  out.u8(0);   // no wavelet levels
  // Code-block sides are stored as exponents less 2, so 4 means 2 to the power 6, or 64.
  out.u8(4);   // 64 x 64 code-blocks
  out.u8(4);
  out.u8(0);        // code-block style
  out.u8(1);        // the reversible 5/3 wavelet
  out.u16(0xFF5C);  // quantisation: none, two guard bits, the band's 8-bit range
  out.u16(4);
  // The guard bits sit in the top three bits: 2 << 5 is 0x40. The next byte keeps its exponent of
  // 8 in the top five.
  out.u8(0x40);
  out.u8(8 << 3);
  // One tile part holding the tile's only packet, empty: every coefficient is 0, mid grey.
  constexpr uint32_t kTilePartBytes = 12 + 2 + 1;
  out.u16(0xFF90);
  out.u16(10);
  out.u16(0);  // tile 0
  // The length runs from the first byte of the tile part's marker to the end of its data: 12 for
  // this segment, 2 for the start-of-data marker and 1 for the packet, 15 in all.
  out.u32(kTilePartBytes);
  out.u8(0);  // part 0 of 1
  out.u8(1);
  out.u16(0xFF93);  // start of data
  out.u8(0);        // an empty packet
  out.u16(0xFFD9);  // end of codestream
  return out.bytes();
}

std::vector<uint8_t> large_flat_bmp(uint32_t width, uint32_t height) {
  constexpr uint32_t kRunMax = 255;
  Bytes runs;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; x += kRunMax) {
      // A run is a count and then an index, so a row of 600 pixels takes runs of 255, 255 and 90.
      // The count cannot be 0, which RLE8 keeps for escapes such as the row end below.
      runs.push_back(static_cast<uint8_t>(std::min(kRunMax, width - x)));
      runs.push_back(0);  // palette index
    }
    runs.push_back(0);
    runs.push_back(y + 1 == height ? 1 : 0);  // end of bitmap, else end of row
  }
  constexpr uint32_t kPixelOffset = 14 + 40 + 4;  // headers and one palette entry
  Bytes file = {'B', 'M'};
  le(file, kPixelOffset + runs.size(), 4);
  le(file, 0, 4);
  le(file, kPixelOffset, 4);
  le(file, 40, 4);
  le(file, width, 4);
  le(file, height, 4);
  le(file, 1, 2);  // planes
  le(file, 8, 2);  // bits
  le(file, 1, 4);  // RLE8
  le(file, runs.size(), 4);
  le(file, 2835, 4);  // 72 dots per inch
  le(file, 2835, 4);
  le(file, 1, 4);  // colours used
  le(file, 0, 4);
  // The palette entry is stored blue, green, red and a reserved 0.
  for (uint8_t value : {kGrey, kGrey, kGrey, uint8_t{0}}) file.push_back(value);
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

std::vector<uint8_t> large_flat_psd(uint32_t width, uint32_t height) {
  constexpr uint32_t kRunMax = 128, kChannels = 3;
  Bytes row;
  for (uint32_t x = 0; x < width; x += kRunMax) {
    // PackBits codes a repeat of n bytes as 257 - n: a row of 300 takes 128, 128 and 44, coded
    // 129, 129 and 213. A leftover of 1 gives 256, which wraps to 0, the code for one literal
    // byte, and still reads correctly.
    row.push_back(static_cast<uint8_t>(257 - std::min(kRunMax, width - x)));
    row.push_back(kGrey);
  }
  BigEndianBytes out;
  out.text("8BPS");
  out.u16(1);
  out.zeros(6);
  out.u16(kChannels);
  out.u32(height);
  out.u32(width);
  out.u16(8);
  out.u16(3);                                                // RGB
  for (int section = 0; section < 3; ++section) out.u32(0);  // colour data, resources, layers
  out.u16(1);                                                // PackBits
  // The byte counts of all rows come before any row data, channel after channel. All rows are
  // alike, so one count and one coded row are repeated 3 * height times; the coded row must fit a
  // 16-bit count.
  for (uint64_t r = 0; r < uint64_t{kChannels} * height; ++r)
    out.u16(static_cast<uint16_t>(row.size()));
  for (uint64_t r = 0; r < uint64_t{kChannels} * height; ++r) out.append(row);
  return out.bytes();
}

std::vector<uint8_t> large_flat_radiance(uint32_t width, uint32_t height) {
  constexpr uint32_t kRunMax = 127;
  // The last byte is an exponent biased by 128, so each component is 128 / 256 * 2^(127 - 128) =
  // 0.25.
  constexpr uint8_t kPixel[4] = {128, 128, 128, 127};  // 0.25 in each component
  BigEndianBytes out;
  out.text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
           std::to_string(width) + "\n");
  for (uint32_t y = 0; y < height; ++y) {
    // Two bytes of 2 followed by the width announce the adaptive coding, which exists only for
    // widths from 8 to 32767.
    out.u8(2);
    out.u8(2);
    out.u16(static_cast<uint16_t>(width));
    // Within a row the components are coded one after another, not pixel by pixel. A count above
    // 128 marks a run, so 300 pixels give 255, 255 and 174 for runs of 127, 127 and 46.
    for (uint8_t value : kPixel) {
      for (uint32_t x = 0; x < width; x += kRunMax) {
        out.u8(static_cast<uint8_t>(128 + std::min(kRunMax, width - x)));
        out.u8(value);
      }
    }
  }
  return out.bytes();
}

void write_large_flat_exr(const std::filesystem::path& path, uint32_t width, uint32_t height) {
  Imf::Header header(static_cast<int>(width), static_cast<int>(height));
  header.compression() = Imf::RLE_COMPRESSION;
  Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA);
  // One line read for every line: a line step of 0.
  const std::vector<Imf::Rgba> line(width, Imf::Rgba(0.25f, 0.25f, 0.25f, 1.0f));
  // OpenEXR finds a pixel at base + x * 1 + y * 0, so each scan line reads the same vector, which
  // has to outlive writePixels.
  file.setFrameBuffer(line.data(), 1, 0);
  file.writePixels(static_cast<int>(height));
}

}  // namespace test_support
