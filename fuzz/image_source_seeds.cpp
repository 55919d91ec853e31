// Writes the image_source fuzz seeds into the folder named: small TIFF (strips and tiles,
// grey, CMYK, float, palette, 1-bit, min-is-white, YCbCr JPEG, CIELAB, BigTIFF), JPEG (one
// progressive with restart markers), PNG, HEIF (HEIC, AVIF and a grid), JPEG XL (a codestream
// and a container), OpenEXR (scan lines, tiles, mipmap and ripmap levels, two parts, deep scan
// lines and deep tiles), Photoshop, Radiance, GIF (one with a profile), WebP (one in a VP8X
// canvas), BMP and JPEG 2000 files (two in four tiles: a bare codestream and a JP2 file).
#include <string>
#include <utility>

#include "fuzz/seed_folder.h"
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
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
  write_png(*folder / "rgba16.png", image(4, 16));
  write_heif(*folder / "two.heic", {image(3, 8), image(3, 8)}, 1);
  write_heif(*folder / "photo.avif", {image(3, 8)}, 0, HeifCoding::kAv1);
  write_file_bytes(*folder / "grid.heic", flat_heif_grid({600, 500, 1, 2}));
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
  write_jpeg2000(*folder / "rgb.jp2", image(3, 8));
  constexpr uint32_t kJpeg2000TileSide = 6;
  write_file_bytes(*folder / "tiles.j2c",
                   tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kCodestream));
  write_file_bytes(*folder / "tiles.jp2",
                   tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kJp2));
  PsdOptions lab_psd;
  lab_psd.mode = 9;
  write_file_bytes(*folder / "lab.psd", psd_bytes(image(3, 8), lab_psd));
  return 0;
}
