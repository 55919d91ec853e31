// Writes the image_source fuzz seeds into the folder named: small TIFF (strips and tiles,
// grey, CMYK, float, palette, 1-bit, min-is-white, YCbCr JPEG, CIELAB, BigTIFF, and strips or
// tiles placed in the header or the directory), JPEG (one progressive with restart markers, one
// with zeroed coded data), PNG, HEIF (HEIC, AVIF, grids of both and files whose 'ispe' lies),
// JPEG XL (a codestream and a container), OpenEXR (scan lines, tiles, mipmap and ripmap levels,
// two parts, deep scan lines and deep tiles), Photoshop, Radiance, GIF (one with a profile), WebP
// (one in a VP8X canvas), BMP and JPEG 2000 files (in tiles: a bare codestream, one listing its
// tile-part lengths and a JP2 file; cut before the codestream box, inside the SIZ segment and in
// the tile-parts).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/heif_grid_files.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/support/temp_file.h"

// libx265, which writes the HEIF seed, keeps blocks until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  using namespace test_support;
  const auto image = [](uint32_t components, uint32_t bits, bool floating = false) {
    return make_sample_image(
        12, 9, components, bits, floating, [=](uint32_t x, uint32_t y, uint32_t c) {
          return floating ? (x + y + c) / 16.0 : (x * 20 + y * 7 + c * 30) % 255;
        });
  };
  write_tiff(*folder / "rgb8.tif", image(3, 8));
  TiffOptions tiled;
  tiled.tiled = true;
  write_tiff(*folder / "tiled16.tif", image(3, 16), tiled);
  TiffOptions grey;
  grey.photometric = 1;
  write_tiff(*folder / "grey.tif", image(1, 8), grey);
  TiffOptions cmyk;
  cmyk.photometric = 5;
  write_tiff(*folder / "cmyk.tif", image(4, 8), cmyk);
  write_tiff(*folder / "float.tif", image(3, 32, true));
  write_jpeg(*folder / "rgb.jpg", image(3, 8));
  write_jpeg(*folder / "cmyk.jpg", image(4, 8));
  JpegOptions progressive;
  progressive.progressive = true;
  progressive.restart_interval = 1;
  progressive.comment = {0xFF, 0xD9};
  write_jpeg(*folder / "progressive.jpg", image(3, 8), progressive);
  write_file_bytes(*folder / "zeroed.jpg", zero_jpeg_data(smooth_jpeg(), 0.5, 300));
  write_png(*folder / "rgba16.png", image(4, 16));
  write_heif(*folder / "two.heic", {image(3, 8), image(3, 8)}, 1);
  write_heif(*folder / "photo.avif", {image(3, 8)}, 0, HeifCoding::kAv1);
  write_file_bytes(*folder / "grid.heic", flat_heif_grid({600, 500, 1, 2}));
  // An AVIF grid whose tiles fill their cells; a HEIC grid whose 'ispe' declares cells larger
  // than its 64 x 48 tiles' pictures.
  const auto coded_tile = [&](const SampleImage& tile, HeifCoding coding) {
    write_heif(*folder / "tile.heif", {tile}, 0, coding);
    const std::vector<uint8_t> bytes = read_file_bytes(*folder / "tile.heif");
    std::filesystem::remove(*folder / "tile.heif");
    return bytes;
  };
  write_file_bytes(*folder / "grid.avif",
                   heif_grid({24, 18, 2, 2}, {{coded_tile(image(3, 8), HeifCoding::kAv1), 12, 9}},
                             {0, 0, 0, 0}));
  const SampleImage tile =
      make_sample_image(64, 48, 3, 8, false,
                        [](uint32_t x, uint32_t y, uint32_t c) { return (x * 3 + y + c) % 255; });
  write_file_bytes(
      *folder / "gaps.heic",
      heif_grid({160, 120, 2, 2}, {{coded_tile(tile, HeifCoding::kHevc), 80, 60}}, {0, 0, 0, 0}));
  std::vector<uint8_t> narrow = coded_tile(tile, HeifCoding::kHevc);
  declare_heif_frame_size(narrow, tile, 32, 24);
  write_file_bytes(*folder / "narrow.heic", narrow);
  write_jxl(*folder / "float.jxl", image(3, 32, true));
  write_file_bytes(*folder / "boxed.jxl",
                   jxl_in_container(read_file_bytes(*folder / "float.jxl")));
  const auto scene = [](int x, int y, int c) { return (x + y + c) / 8.0f; };
  write_exr(*folder / "scene.exr", 12, 9, scene);
  ExrOptions tiled_exr;
  tiled_exr.tile_side = 4;
  write_exr(*folder / "tiled.exr", 12, 9, scene, tiled_exr);
  for (const auto& [name, layout] : {std::pair{"mipmap.exr", ExrFileLayout::kMipmap},
                                     std::pair{"ripmap.exr", ExrFileLayout::kRipmap},
                                     std::pair{"parts.exr", ExrFileLayout::kTwoParts},
                                     std::pair{"deep.exr", ExrFileLayout::kDeepScanLines},
                                     std::pair{"deep_tiles.exr", ExrFileLayout::kDeepTiles}})
    write_exr_layout(*folder / name, layout, 20, 18);
  PsdOptions packed;
  packed.packbits = true;
  packed.dpi = 300;
  write_file_bytes(*folder / "rgb16.psd", psd_bytes(image(3, 16), packed));
  PsdOptions cmyk_psd;
  cmyk_psd.mode = 4;
  write_file_bytes(*folder / "cmyk.psd", psd_bytes(image(4, 8), cmyk_psd));
  const auto radiance = [](int x, int y, int c) { return (x + y + c) / 8.0f; };
  write_file_bytes(*folder / "coded.hdr", radiance_bytes(12, 9, radiance));
  RadianceOptions flat;
  flat.run_length = false;
  flat.header_lines.push_back("PRIMARIES= 0.7347 0.2653 0.1596 0.8404 0.0366 0.0001 0.3457 0.3585");
  write_file_bytes(*folder / "flat.hdr", radiance_bytes(12, 9, radiance, flat));
  TiffOptions palette;
  palette.photometric = 3;
  palette.packed_bits = 4;
  palette.colormap.assign(48, 40000);
  write_tiff(*folder / "palette4.tif", image(1, 8), palette);
  TiffOptions bilevel;
  bilevel.photometric = 0;
  bilevel.packed_bits = 1;
  write_tiff(*folder / "bilevel.tif",
             make_sample_image(12, 9, 1, 8, false,
                               [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2; }),
             bilevel);
  TiffOptions ycbcr;
  ycbcr.photometric = 6;
  ycbcr.compression = 7;
  write_tiff(*folder / "ycbcr.tif", image(3, 8), ycbcr);
  TiffOptions lab;
  lab.photometric = 8;
  lab.big = true;
  write_tiff(*folder / "lab16.tif", image(3, 16), lab);
  // Blocks moved into the header (classic and BigTIFF) and into the first directory.
  std::vector<uint8_t> tile_at_0 = read_file_bytes(*folder / "tiled16.tif");
  std::vector<uint8_t> strip_in_header = read_file_bytes(*folder / "lab16.tif");
  std::vector<uint8_t> strip_in_directory = read_file_bytes(*folder / "rgb8.tif");
  if (!place_tiff_block(tile_at_0, 0, 0) || !place_tiff_block(strip_in_header, 0, 8) ||
      !place_tiff_block(strip_in_directory, 1, tiff_first_directory(strip_in_directory) + 2))
    return 1;
  write_file_bytes(*folder / "tile_at_0.tif", tile_at_0);
  write_file_bytes(*folder / "strip_in_header.btf", strip_in_header);
  write_file_bytes(*folder / "strip_in_directory.tif", strip_in_directory);
  const auto few = make_sample_image(12, 9, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) {
    return ((x / 3 + y / 3) % 4) * 60 + c * 10;
  });
  write_gif(*folder / "frames.gif", few, true, 2);
  write_gif(*folder / "tagged.gif", few, false, 1, srgb_profile_bytes());
  write_webp(*folder / "lossless.webp", few);
  write_webp(*folder / "lossy.webp", few, 80);
  write_file_bytes(*folder / "canvas.webp",
                   webp_in_canvas(read_file_bytes(*folder / "lossy.webp"), few.width, few.height));
  BmpOptions rle;
  rle.bits = 4;
  rle.rle = true;
  write_file_bytes(*folder / "rle4.bmp", bmp_bytes(few, rle));
  BmpOptions fields;
  fields.bits = 32;
  fields.v5 = true;
  fields.icc = srgb_profile_bytes();
  write_file_bytes(*folder / "fields.bmp", bmp_bytes(few, fields));
  // Moves and ends of rows up to the frame's edges, a short palette, an OS/2 header.
  BmpOptions moves;
  moves.bits = 8;
  moves.rle = true;
  moves.colours = 3;
  moves.rle_codes = {4, 1, 0, 2, 8, 1, 0, 0, 0, 4, 1, 2, 0, 0, 8, 2, 0, 1};
  write_file_bytes(*folder / "moves.bmp", bmp_bytes(few, moves));
  BmpOptions os2;
  os2.bits = 8;
  os2.header_bytes = 64;
  os2.colours = 4;
  write_file_bytes(*folder / "os2.bmp", bmp_bytes(few, os2));
  write_file_bytes(*folder / "coded.gif", coded_gif_bytes(4, 2, 2, {0, 1, 1, 0, 1, 0, 0, 1}));
  write_palette_png(*folder / "palette.png", 4, 3, {0, 1, 2, 1, 2, 0, 0, 1});
  write_jpeg2000(*folder / "rgb.jp2", image(3, 8));
  constexpr uint32_t kJpeg2000TileSide = 6;
  write_file_bytes(*folder / "tiles.j2c",
                   tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kCodestream));
  const std::vector<uint8_t> tiles_jp2 =
      tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kJp2);
  write_file_bytes(*folder / "tiles.jp2", tiles_jp2);
  const std::vector<uint8_t> listed = tiled_jpeg2000(
      image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kCodestream, Jpeg2000TileLengths::kListed);
  write_file_bytes(*folder / "listed.j2c", listed);
  // Cut before the codestream box, inside the SIZ segment, and in the tile-parts.
  const auto first = [](const std::vector<uint8_t>& bytes, size_t count) {
    return std::span<const uint8_t>(bytes.data(), std::min(count, bytes.size()));
  };
  write_file_bytes(*folder / "no_codestream.jp2",
                   first(tiles_jp2, jp2_box_extent(tiles_jp2, "jp2c").start));
  constexpr size_t kInsideSizeSegment = 40;
  write_file_bytes(*folder / "size_cut.j2c", first(listed, kInsideSizeSegment));
  write_file_bytes(*folder / "tiles_cut.j2c", first(listed, listed.size() * 7 / 10));
  PsdOptions lab_psd;
  lab_psd.mode = 9;
  write_file_bytes(*folder / "lab.psd", psd_bytes(image(3, 8), lab_psd));
  return 0;
}
