// Writes the dng_toolkit fuzz seeds into the folder named: small kit-made DNGs of each
// compression and opcode lists (prefixed with the byte that picks them) of each opcode.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/temp_file.h"

namespace {

using dng_test::ByteOrder;
using dng_test::Image;
using dng_test::RawIfd;

// Codes a one-plane tile as two interleaved components, so each MCU takes two neighbouring
// columns. The column count must be even for the sample count to match: a 16x16 tile becomes 16
// lines of 8 MCUs, 256 samples.
std::vector<uint8_t> ljpeg(const Image& tile) {
  test_support::LosslessJpegOptions o;
  o.precision = 16;
  o.mcus_per_line = static_cast<int>(tile.cols / 2);
  o.lines = static_cast<int>(tile.rows);
  o.components = {test_support::JpegComponent{1, 1, 1, 0}, test_support::JpegComponent{2, 1, 1, 0}};
  return test_support::encode_lossless_jpeg(
      o, std::vector<uint16_t>(tile.samples.begin(), tile.samples.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test_support::write_file_bytes(folder / name, bytes);
  };

  const Image cfa = dng_test::pattern_image(20, 24, 1, 16, 1);
  // The last argument is the TIFF compression code; the later images pass 8 for deflate, 7 for
  // JPEG, 34892 for lossy JPEG and 52546 for JPEG XL.
  RawIfd plain = dng_test::raw_ifd_for(cfa, 16, 1);
  plain.pieces = {dng_test::pack_samples(cfa, 16, ByteOrder::little)};
  write("uncompressed.dng", dng_test::make_dng(plain));

  const Image packed = dng_test::pattern_image(20, 24, 1, 12, 2);
  RawIfd tiles = dng_test::raw_ifd_for(packed, 12, 1);
  // The file's byte order and the order the samples are packed in below must agree.
  tiles.order = ByteOrder::big;
  tiles.tile_width = 16;
  tiles.tile_length = 16;
  for (const Image& t : dng_test::cut_tiles(packed, 16, 16, 0)) {
    tiles.pieces.push_back(dng_test::pack_samples(t, 12, ByteOrder::big));
  }
  write("packed_tiles.dng", dng_test::make_dng(tiles));

  RawIfd deflate = dng_test::raw_ifd_for(cfa, 16, 8);
  deflate.pieces = {dng_test::deflate_bytes(dng_test::pack_samples(cfa, 16, ByteOrder::little))};
  write("deflate.dng", dng_test::make_dng(deflate));

  RawIfd floats;
  floats.width = 4;
  floats.height = 2;
  floats.bits = 16;
  floats.sample_format = 3;
  floats.compression = 8;
  floats.predictor = 3;
  // Four by two 16-bit floats take 16 bytes. Predictor 3 stores byte differences along a row, so
  // these equal bytes decode to a rising run (0x3C, 0x78, 0xB4 and so on), not to a constant.
  floats.pieces = {dng_test::deflate_bytes(std::vector<uint8_t>(16, 0x3C))};
  write("deflate_float.dng", dng_test::make_dng(floats));

  RawIfd lossless = dng_test::raw_ifd_for(cfa, 16, 7);
  // An even tile width, as ljpeg needs for its column pairs.
  lossless.tile_width = 16;
  lossless.tile_length = 16;
  for (const Image& t : dng_test::cut_tiles(cfa, 16, 16, 0)) lossless.pieces.push_back(ljpeg(t));
  write("lossless_jpeg.dng", dng_test::make_dng(lossless));

  const Image rgb = dng_test::pattern_image(16, 16, 3, 8, 3);
  RawIfd lossy = dng_test::raw_ifd_for(rgb, 8, 34892);
  lossy.pieces = {dng_test::encode_jpeg(rgb)};
  write("lossy_jpeg.dng", dng_test::make_dng(lossy));

  RawIfd jxl = dng_test::raw_ifd_for(cfa, 16, 52546);
  jxl.pieces = {dng_test::encode_jxl(cfa, 16)};
  write("jpeg_xl.dng", dng_test::make_dng(jxl));

  auto write_list = [&](const std::string& name, const dng_test::OpcodeListWriter& w) {
    // The odd first byte sends the input to the opcode path. The target then computes black as 16
    // * 64 = 1024 and white as 65535 - 4 * 64 = 65279. The DNG seeds need no such prefix, as their
    // byte order mark already selects the DNG reader.
    std::vector<uint8_t> bytes{1, 16, 4};  // opcode mode, black and white bytes
    const std::vector<uint8_t> list = w.bytes();
    bytes.insert(bytes.end(), list.begin(), list.end());
    write(name, bytes);
  };
  dng_test::OpcodeListWriter maps;
  // MapTable: the count 3 must match the three 16-bit entries after it.
  maps.begin(7).put_area(0, 0, 20, 30, 0, 1, 2, 1).put_u32(3).put_u16(9).put_u16(900).put_u16(9000);
  // MapPolynomial: degree 2 is followed by three coefficients, constant term first. They add up to
  // 1, so full scale maps to itself.
  maps.begin(8).put_area(0, 0, 20, 30).put_u32(2).put_f64(0.1).put_f64(0.8).put_f64(0.1);
  write_list("maps.opcodes", maps);
  dng_test::OpcodeListWriter lines;
  // DeltaPerRow over four rows, then ScalePerColumn over four columns and three planes. Each needs
  // one float per row or column of its area, hence the count of 4.
  lines.begin(10).put_area(0, 0, 4, 4).put_u32(4);
  for (int i = 0; i < 4; ++i) lines.put_f32(0.01f * i);
  lines.begin(13).put_area(0, 0, 4, 4, 0, 3).put_u32(4);
  for (int i = 0; i < 4; ++i) lines.put_f32(1.0f + 0.1f * i);
  write_list("per_line.opcodes", lines);
  dng_test::OpcodeListWriter gain;
  // GainMap over the full 24x32 CFA buffer of the target. Its 2x2 points in one plane call for
  // exactly four gains, written after the spacing, the origin and the plane count.
  gain.begin(9).put_area(0, 0, 24, 32).put_u32(2).put_u32(2);
  gain.put_f64(1.0).put_f64(1.0).put_f64(0.0).put_f64(0.0).put_u32(1);
  for (float g : {1.0f, 1.5f, 2.0f, 1.2f}) gain.put_f32(g);
  write_list("gain_map.opcodes", gain);
  dng_test::OpcodeListWriter bad;
  bad.begin(4).put_u32(0).put_u32(1);
  // FixBadPixelsList with one point and one rectangle: the point is (3, 3), and the rectangle
  // spans rows 0 to 24 of column 5 alone.
  bad.begin(5).put_u32(0).put_u32(1).put_u32(1).put_u32(3).put_u32(3);
  bad.put_u32(0).put_u32(5).put_u32(24).put_u32(6);
  // TrimBounds, cutting to rows and columns 1 up to 20.
  bad.begin(6, 1).put_u32(1).put_u32(1).put_u32(20).put_u32(20);
  write_list("bad_pixels.opcodes", bad);
  return 0;
}
